// The host's native DXF scanner and writer, on any bytes. The scanner
// either refuses the text (exactly when some group code line is no whole
// number) or lists entities that a second, plain reading of the same lines
// confirms: each span starts at a POINT or 3DFACE group and ends where the
// next entity starts, with the layer, colour and coordinates those lines
// hold. What the writer makes, the scanner reads back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dxf_text.h"
#include "fuzz_support.h"

using namespace vx;

namespace {

// --- a second reading of the group pairs, kept deliberately simple --------

struct Pair {
  // Counted from the start of the whole text, not of the section, so that it can be compared
  // directly with the scanner's spans.
  std::size_t offset;  // of the code line
  // The code keeps its blanks until CodeOf strips them. The value has lost one carriage return but
  // no blanks, since a layer name is compared as it stands.
  std::string_view code, value;
};

// A view into the same bytes, so the text behind it must outlive the result. A carriage return is
// dropped at the end only, never at the front.
std::string_view Stripped(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// A group code as a number, or false: an optional minus, then digits that
// fit an int.
bool CodeOf(std::string_view s, long long& out) {
  s = Stripped(s);
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // An empty line, a line of blanks and a lone minus all end here.
  if (s.empty()) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Stopping here keeps v far from overflow. 2147483648 itself still passes, because with a
    // minus it is the smallest int; without one the last line refuses it.
    if (v > 2147483648LL) return false;
  }
  out = negative ? -v : v;
  return out >= -2147483648LL && out <= 2147483647LL;
}

// The lines of [start, end) taken two by two; a last code line without
// its line end is no pair.
std::vector<Pair> PairsOf(std::string_view all, std::size_t start, std::size_t end) {
  std::vector<std::size_t> lineStarts;
  std::vector<std::string_view> lines;
  std::vector<bool> ended;
  std::size_t a = start;
  for (std::size_t i = start; i < end; ++i) {
    if (all[i] == '\n') {
      lineStarts.push_back(a);
      lines.push_back(all.substr(a, i - a));
      ended.push_back(true);
      a = i + 1;
    }
  }
  // Text after the last line feed is a line too, but marked as not ended. A section that ends in a
  // line feed adds no empty line here.
  if (a < end) {
    lineStarts.push_back(a);
    lines.push_back(all.substr(a, end - a));
    ended.push_back(false);
  }
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    // Only the code line needs its line end; a value cut off by the end of the section still
    // counts.
    if (!ended[i]) break;
    // A code line that is ended but has nothing after it makes a pair with an empty value: "0\n"
    // alone is one pair.
    std::string_view value = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    pairs.push_back({lineStarts[i], lines[i], value});
  }
  return pairs;
}

// The copy gives strtod the terminating zero that a view lacks. Text that does not start with a
// number yields 0, and whatever follows a number is ignored.
double Value(std::string_view s) {
  std::string t(Stripped(s));
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  return std::strtod(t.c_str(), nullptr);
}

// Unlike ==, this tells 0.0 from -0.0, and a NaN equals itself when the bits agree.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads the pairs first and so knows whether the scanner must refuse, then runs the scanner and
// holds every entity it lists against those pairs.
void CheckScan(std::string_view all, std::size_t start, std::size_t end) {
  const std::vector<Pair> pairs = PairsOf(all, start, end);
  bool badCode = false;
  std::vector<long long> codes;
  for (const Pair& p : pairs) {
    long long c = 0;
    if (!CodeOf(p.code, c)) {
      badCode = true;
      // This leaves codes shorter than pairs. Nothing indexes it in that case, since the check
      // after the scan demands that badCode is false.
      break;
    }
    codes.push_back(c);
  }
  dxf::ScanResult r;
  try {
    r = dxf::ScanEntities(all, start, end);
  } catch (const std::invalid_argument&) {
    fuzz::Check(badCode, "the scanner refuses only a text with a group code that is no number");
    return;
  }
  fuzz::Check(!badCode, "a group code that is no number is refused");
  const std::size_t n = r.kinds.size();
  // Per entity there are two span ends, one layer index, one colour and twelve coordinates, the
  // room a four-cornered face needs.
  fuzz::Check(r.spans.size() == 2 * n && r.layerOf.size() == n && r.coords.size() == 12 * n && r.colours.size() == n,
              "the scan's arrays agree in length");
  // Entities by the offset of their first line, with the pairs they hold.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> entities;  // offset -> [first pair, end pair)
  std::size_t points = 0, faces = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Pairs before the first 0 group belong to no entity and are passed over.
    if (codes[i] != 0) continue;
    std::size_t j = i + 1;
    while (j < pairs.size() && codes[j] != 0) ++j;
    // The range is half open: an entity with nothing after its 0 group at pair i is {i, i + 1}.
    entities[pairs[i].offset] = {i, j};
    const std::string_view type = Stripped(pairs[i].value);
    points += type == "POINT";
    faces += type == "3DFACE";
  }
  std::size_t gotPoints = 0, gotFaces = 0;
  // Starting from the section's start also keeps the first span from beginning before it.
  std::int64_t previousEnd = static_cast<std::int64_t>(start);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t a = r.spans[2 * k], b = r.spans[2 * k + 1];
    // Gaps between spans are allowed, because entities of other types may lie between those
    // listed.
    fuzz::Check(a >= previousEnd && a < b && b <= static_cast<std::int64_t>(end), "spans are in order, inside the section");
    previousEnd = b;
    auto it = entities.find(static_cast<std::size_t>(a));
    fuzz::Check(it != entities.end(), "a span starts at an entity");
    const auto [first, last] = it->second;
    // The last entity reaches to the end of the section, so its span also takes in a trailing line
    // that made no pair.
    const std::size_t spanEnd = last < pairs.size() ? pairs[last].offset : end;
    fuzz::Check(static_cast<std::size_t>(b) == spanEnd, "a span ends where the next entity starts");
    const std::string_view type = Stripped(pairs[first].value);
    const int kind = r.kinds[k];
    fuzz::Check((kind == 1 && type == "POINT") || (kind == 2 && type == "3DFACE"), "the kind is the entity's type");
    gotPoints += kind == 1;
    gotFaces += kind == 2;
    std::string_view layer;
    // BYLAYER, which stands when the entity has no usable colour group.
    int colour = 256;
    double xyz[12] = {};
    for (std::size_t i = first + 1; i < last; ++i) {
      const long long c = codes[i];
      // The scanner must not list such an entity at all, so the reading below never has to tell
      // groups inside an application's block from the entity's own.
      fuzz::Check(c != 102, "an entity with application groups is left to the full reader");
      // Each further layer group overwrites the one before; with none the layer stays empty.
      if (c == 8) layer = pairs[i].value;
      if (c == 62) {
        long long v = 0;
        // A value that is no number or is out of range leaves the colour as it was: after 62/5, a
        // 62/300 still gives 5.
        if (CodeOf(pairs[i].value, v) && v >= -256 && v <= 257) colour = static_cast<int>(v);
      }
      // The units digit of the code is the corner and the tens digit the axis. Code 21 gives 1 * 3
      // + 2 - 1 = 4, the y of the second corner; codes 10 and 33 give the ends, 0 and 11. A point
      // takes only the first corner.
      if (c >= 10 && c <= 33 && c % 10 <= 3 && (kind == 2 || c % 10 == 0)) {
        xyz[(c % 10) * 3 + c / 10 - 1] = Value(pairs[i].value);
      }
    }
    const std::int32_t id = r.layerOf[k];
    fuzz::Check(id >= 0 && static_cast<std::size_t>(id) < r.layers.size(), "the layer index is in range");
    fuzz::Check(r.layers[static_cast<std::size_t>(id)] == layer, "the layer is the entity's last layer group");
    fuzz::Check(r.colours[k] == colour, "the colour is the entity's colour group");
    for (int c = 0; c < (kind == 1 ? 3 : 12); ++c) {
      const double v = r.coords[12 * k + static_cast<std::size_t>(c)];
      fuzz::Check(std::isfinite(v) && SameBits(v, xyz[c]), "a coordinate is the number its group holds");
    }
  }
  // Only an upper bound, as the scanner may leave out an entity, such as one with a 102 group.
  fuzz::Check(gotPoints <= points && gotFaces <= faces, "no more entities than the text holds");
  for (std::size_t i = 0; i < r.layers.size(); ++i) {
    for (std::size_t j = i + 1; j < r.layers.size(); ++j) fuzz::Check(r.layers[i] != r.layers[j], "layers are listed once");
  }
}

// --- writing and reading back ----------------------------------------------

bool Printable(std::string_view s) {
  // Refuses control bytes, tab and line breaks included. The cast matters: where char is signed,
  // bytes from 0x80 up would otherwise be negative and count as control bytes.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string HexText(fuzz::Bytes& in) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  const std::uint32_t n = 1 + in.Below(6);
  for (std::uint32_t i = 0; i < n; ++i) s += digits[in.Below(16)];
  return s;
}

// The colours the writers take: an index, 0 (BYBLOCK) to 256 (BYLAYER).
bool ColourIndex(int colour) { return colour >= 0 && colour <= 256; }

void CheckFaces(fuzz::Bytes& in) {
  const std::size_t n = in.Below(9);
  std::vector<double> corners(9 * n);
  // A power of two from 2^-20 to 2^43, so tiny and huge corners are both written.
  const double scale = std::ldexp(1.0, static_cast<int>(in.Below(64)) - 20);
  bool finite = true;
  for (double& v : corners) {
    v = in.Coordinate(scale);
    finite = finite && std::isfinite(v);
  }
  // Going through 32 unsigned bits keeps a negative draw from spreading its sign over the upper
  // half of the handle.
  const std::uint64_t handle = static_cast<std::uint32_t>(in.Int());
  const std::string owner = HexText(in);
  const std::string layer = in.Text(16);
  // From -300 to 299, so values on both sides of the accepted 0 to 256 occur.
  const int colour = static_cast<int>(in.Below(600)) - 300;
  std::string text;
  try {
    text = dxf::FormatFaces(corners.data(), n, handle, owner, layer, colour);
  } catch (const std::invalid_argument&) {
    fuzz::Check(!finite || !Printable(layer) || !ColourIndex(colour),
                "faces are refused only for a corner, a name or a colour");
    return;
  }
  fuzz::Check(finite && Printable(layer) && ColourIndex(colour),
              "a corner that is not finite, a name with a line break or a colour that is no index is refused");
  // The written text first passes the full comparison of the two readings; the second scan is then
  // held against the values that went in.
  CheckScan(text, 0, text.size());
  const dxf::ScanResult r = dxf::ScanEntities(text, 0, text.size());
  fuzz::Check(r.kinds.size() == n, "every face written is read back");
  const int expectColour = colour;
  for (std::size_t k = 0; k < n; ++k) {
    fuzz::Check(r.kinds[k] == 2 && r.colours[k] == expectColour, "a face comes back as a face of its colour");
    fuzz::Check(r.layers[static_cast<std::size_t>(r.layerOf[k])] == layer, "a face comes back on its layer");
    for (int c = 0; c < 12; ++c) {
      // A face is given as three corners but read back as four, the fourth repeating the third: c
      // = 9, 10 and 11 look up 6, 7 and 8.
      const double want = corners[9 * k + static_cast<std::size_t>(c < 9 ? c : c - 3)];
      fuzz::Check(SameBits(r.coords[12 * k + static_cast<std::size_t>(c)], want), "a corner comes back exactly");
    }
    // Each face begins exactly where the one before ended and the first at 0, so nothing is
    // written before or between them.
    fuzz::Check(r.spans[2 * k] == (k ? r.spans[2 * k - 1] : 0), "faces follow one another");
  }
}

// The scanner lists only points and 3D faces, so a polyline is read back through PairsOf alone.
void CheckPolyline(fuzz::Bytes& in) {
  const std::size_t n = in.Below(12);
  std::vector<double> xy(2 * n);
  bool finite = true;
  for (double& v : xy) {
    v = in.Coordinate(0.5);
    finite = finite && std::isfinite(v);
  }
  const double width = in.Flag() ? 0.0 : in.Coordinate(0.01);
  const double elevation = in.Flag() ? 0.0 : in.Coordinate(10.0);
  finite = finite && std::isfinite(width) && std::isfinite(elevation);
  const std::string owner = HexText(in);
  const std::string layer = in.Text(16);
  const bool closed = in.Flag();
  std::string text;
  try {
    // The colour is fixed at a valid index, which leaves numbers and the name as the only grounds
    // for refusal.
    text = dxf::FormatPolyline(xy.data(), n, static_cast<std::uint32_t>(in.Int()), owner, layer, 256, closed, width,
                               elevation);
  } catch (const std::invalid_argument&) {
    fuzz::Check(!finite || !Printable(layer), "a polyline is refused only for a number or a name");
    return;
  }
  fuzz::Check(finite && Printable(layer), "a number that is not finite or a name with a line break is refused");
  const std::vector<Pair> pairs = PairsOf(text, 0, text.size());
  std::size_t vertices = 0, ys = 0, entities = 0;
  for (const Pair& p : pairs) {
    long long c = 0;
    // The call also fills c, on which the tests below depend.
    fuzz::Check(CodeOf(p.code, c), "every group code written is a number");
    if (c == 0) ++entities;
    if (c == 8) fuzz::Check(p.value == layer, "the layer is written as given");
    if (c == 90) fuzz::Check(Value(p.value) == static_cast<double>(n), "the vertex count is written");
    // The bound is tested before the index is used, so a surplus vertex fails the check instead of
    // reading past xy. The count advances with each x; y values have their own count.
    if (c == 10) fuzz::Check(vertices < n && SameBits(Value(p.value), xy[2 * vertices++]), "an x comes back exactly");
    if (c == 20) fuzz::Check(ys < n && SameBits(Value(p.value), xy[2 * ys++ + 1]), "a y comes back exactly");
    if (c == 38) fuzz::Check(SameBits(Value(p.value), elevation), "the elevation comes back exactly");
    if (c == 43) fuzz::Check(SameBits(Value(p.value), width), "the width comes back exactly");
  }
  fuzz::Check(entities == 1 && vertices == n && ys == n, "one polyline of all its vertices");
}

}  // namespace

// The first byte picks the check: 200 of its 256 values go to the scanner, 28 to faces and 28 to
// polylines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::uint8_t mode = in.Byte();
  if (mode < 200) {
    // A drawing's text; now and then only a part of it.
    const std::string text(in.Rest());
    std::size_t start = 0, end = text.size();
    if (mode >= 150 && !text.empty()) {
      // Gives start < size and start <= end <= size. With mode 150 and 100 bytes, start is 50 and
      // end is 100 - 1050 % 51 = 70.
      start = mode % text.size();
      end = text.size() - (mode * 7u) % (text.size() - start + 1);
    }
    CheckScan(text, start, end);
    // A range outside the text is refused, not read.
    bool refused = false;
    // One byte too many is the smallest overrun, and it must be refused whatever the text holds.
    try {
      dxf::ScanEntities(text, 0, text.size() + 1);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    fuzz::Check(refused, "a range past the text is refused");
  } else if (mode < 228) {
    CheckFaces(in);
  } else {
    CheckPolyline(in);
  }
  return 0;
}
