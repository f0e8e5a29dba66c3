// The host's native readers of point files and LandXML surfaces, on any
// bytes. A point file is either refused as a whole ("not plainly of the
// format", for the Python reader to explain) or gives one row per line that
// is not blank, each of finite numbers. A LandXML text either fails with
// one message or gives surfaces whose faces name their own points, and the
// same whether expat gets it whole or in pieces. What the writers make
// reads back unchanged.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange_text.h"
#include "fuzz_support.h"

using namespace vx;

namespace {

// Stricter than ==: a zero that changes its sign on the way counts as a difference.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An empty line is blank as well, since the loop then finds nothing to object to.
bool BlankLine(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  return true;
}

// One letter per column: E or X is the easting, N or Y the northing, Z the height, P the name and
// D the description.
const char* const kFormats[] = {"PNEZD", "PENZ", "ENZ", "NEZ", "PXYZD", "PENZD", "PYXZ", "ZEN"};
// -1 means a run of blanks. It must stay first, because CheckPointsWritten leaves it out by
// drawing from index 1.
const int kDelims[] = {-1, ',', ';', '\t', ' ', '|'};

// to_chars without a precision writes the shortest text that parses back to the same double; the
// exact comparisons after reading rest on that.
std::string Number(double v) {
  char b[64];
  auto [p, ec] = std::to_chars(b, b + sizeof b, v);
  return std::string(b, p);
}

// --- point files ---------------------------------------------------------------

void CheckPoints(fuzz::Bytes& in) {
  const std::string format = kFormats[in.Below(8)];
  const int delim = kDelims[in.Below(6)];
  // May lie beyond a very short text; the count below then finds no lines.
  const std::size_t start = in.Below(8);
  const int firstLine = static_cast<int>(in.Below(3));
  const std::string text(in.Rest());
  const auto found = exchange::ReadPoints(text, format, delim, start, firstLine);
  if (!found) return;
  const exchange::PointRows& rows = *found;
  std::size_t lines = 0;
  // The last line counts even without a line feed, and a final line feed adds no line: "1\n\n2"
  // gives 2.
  for (std::size_t pos = start; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    lines += !BlankLine(std::string_view(text).substr(pos, eol - pos));
    pos = eol + 1;
  }
  const std::size_t n = rows.lines.size();
  fuzz::Check(n == lines, "one row per line that is not blank");
  fuzz::Check(rows.xyz.size() == 3 * n, "three coordinates per row");
  fuzz::Check(rows.hasNames == (format.find('P') != std::string::npos) && rows.names.size() == (rows.hasNames ? n : 0),
              "a name per row where the format has names");
  fuzz::Check(rows.descs.size() == (rows.hasDescs ? n : 0), "a description per row where the format has them");
  for (double v : rows.xyz) fuzz::Check(std::isfinite(v), "coordinates are finite");
  for (std::size_t i = 0; i < n; ++i) {
    // Numbers begin at firstLine and must rise strictly, but may jump, because a blank line has a
    // number and no row.
    fuzz::Check(rows.lines[i] >= firstLine && (i == 0 || rows.lines[i] > rows.lines[i - 1]), "line numbers grow");
  }
  bool utf8 = true;
  for (std::string_view t : rows.names) utf8 = utf8 && exchange::ValidUtf8(t);
  for (std::string_view t : rows.descs) utf8 = utf8 && exchange::ValidUtf8(t);
  fuzz::Check(rows.utf8 == utf8, "the texts are called UTF-8 when they all are");
  // Names and descriptions are views into the text, not copies. An empty one may point anywhere,
  // so only the others are checked against the bounds.
  for (const auto* list : {&rows.names, &rows.descs}) {
    for (std::string_view t : *list) {
      fuzz::Check(t.empty() || (t.data() >= text.data() && t.data() + t.size() <= text.data() + text.size()),
                  "texts lie in the file");
    }
  }
}

void CheckPointsWritten(fuzz::Bytes& in) {
  const std::string format = kFormats[in.Below(8)];
  const int delim = kDelims[1 + in.Below(5)];  // a separator that is not a blank run
  const std::size_t n = in.Below(20);
  std::string text = "header line that is skipped\n";
  const std::size_t start = text.size();
  std::vector<double> want;
  std::vector<std::string> names, descs;
  for (std::size_t i = 0; i < n; ++i) {
    double e = in.Coordinate(0.125), nn = in.Coordinate(1000.0), z = in.Coordinate(0.5);
    // Non-finite values become 0 because this check demands that the file is accepted.
    if (!std::isfinite(e)) e = 0;
    if (!std::isfinite(nn)) nn = 0;
    if (!std::isfinite(z)) z = 0;
    // Always easting, northing, height, whatever order the format gives the columns, since that is
    // how the reader returns them.
    want.insert(want.end(), {e, nn, z});
    names.push_back("P" + std::to_string(in.Below(100000)));
    std::string d = in.Text(6);
    // Plain printable text: a description with a blank outside ASCII is
    // the Python reader's to read (see CheckPoints).
    for (char& c : d) {
      const auto u = static_cast<unsigned char>(c);
      // A separator inside the description would make an extra column, so it is replaced as well.
      if (c == static_cast<char>(delim) || u < 0x20 || u > 0x7E) c = 'x';
    }
    descs.push_back(d);
    std::string line;
    for (std::size_t k = 0; k < format.size(); ++k) {
      if (k) line += static_cast<char>(delim);
      switch (format[k]) {
        case 'E': case 'X': line += Number(e); break;
        case 'N': case 'Y': line += Number(nn); break;
        case 'Z': line += Number(z); break;
        case 'P': line += names.back(); break;
        default: line += d;
      }
    }
    // Both line ends may occur in one file.
    text += line + (in.Flag() ? "\r\n" : "\n");
  }
  const auto found = exchange::ReadPoints(text, format, delim, start, 2);
  fuzz::Check(found.has_value(), "a point file as written is read");
  fuzz::Check(found->lines.size() == n, "every point written is read");
  for (std::size_t i = 0; i < 3 * n; ++i) fuzz::Check(SameBits(found->xyz[i], want[i]), "a coordinate reads back exactly");
  for (std::size_t i = 0; i < n; ++i) {
    fuzz::Check(found->lines[i] == static_cast<std::int64_t>(i) + 2, "a row knows its line");
    if (found->hasNames) fuzz::Check(found->names[i] == names[i], "a name reads back");
  }
}

// --- LandXML ---------------------------------------------------------------------

struct Outcome {
  bool failed = false;
  std::string message;
  exchange::LandXmlDocument doc;
};

// Feeds the text in steps of at most piece bytes. piece must be at least 1, or the loop would
// never advance.
Outcome ReadXml(std::string_view text, std::size_t piece) {
  Outcome out;
  try {
    exchange::LandXmlReader reader;
    std::size_t pos = 0;
    // The body runs once even for an empty text, so the reader still gets its final call. Ten
    // bytes in pieces of 4 go as 4, 4 and 2, and only the last is marked final.
    do {
      const std::size_t n = std::min(piece, text.size() - pos);
      reader.Feed(text.data() + pos, n, pos + n == text.size());
      pos += n;
    } while (pos < text.size());
    out.doc = reader.Finish();
  } catch (const std::invalid_argument& e) {
    out.failed = true;
    out.message = e.what();
  }
  return out;
}

void CheckDocument(const exchange::LandXmlDocument& doc) {
  for (const exchange::LandXmlSurface& s : doc.surfaces) {
    const std::size_t n = s.ids.size();
    fuzz::Check(s.nez.size() == 3 * n, "three numbers per point");
    for (double v : s.nez) fuzz::Check(std::isfinite(v), "coordinates are finite");
    fuzz::Check(s.width == 3 || s.width == 4, "faces have 3 or 4 corners");
    const auto w = static_cast<std::size_t>(s.width);
    fuzz::Check(s.faces.size() % w == 0, "the faces fill their rows");
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
      const std::int64_t f = s.faces[i];
      // -1 is allowed only as the fourth corner of a four-wide row, where it marks a triangle
      // among quadrilaterals.
      const bool pad = f == -1 && w == 4 && i % w == 3;
      fuzz::Check(pad || (f >= 0 && static_cast<std::size_t>(f) < n), "a face names a point of its surface");
    }
    fuzz::Check(!s.name.empty(), "a surface has a name");
  }
}

bool SameDocument(const exchange::LandXmlDocument& a, const exchange::LandXmlDocument& b) {
  if (a.unit != b.unit || a.surfaces.size() != b.surfaces.size()) return false;
  for (std::size_t i = 0; i < a.surfaces.size(); ++i) {
    const auto &s = a.surfaces[i], &t = b.surfaces[i];
    // The sizes of nez are compared here so that the loop below can index both lists by the same
    // k.
    if (s.name != t.name || s.ids != t.ids || s.faces != t.faces || s.width != t.width || s.invisible != t.invisible ||
        s.nez.size() != t.nez.size() || s.stated.size() != t.stated.size())
      return false;
    for (std::size_t k = 0; k < s.nez.size(); ++k)
      if (!SameBits(s.nez[k], t.nez[k])) return false;
  }
  return true;
}

void CheckLandXml(fuzz::Bytes& in) {
  const std::size_t piece = 1 + in.Below(64);
  const std::string text(in.Rest());
  // One more than the size puts everything in a single piece and keeps the piece above 0 for an
  // empty text.
  const Outcome whole = ReadXml(text, text.size() + 1);
  const Outcome pieces = ReadXml(text, piece);
  // Only the fact of failure has to agree; the two messages are not compared.
  fuzz::Check(whole.failed == pieces.failed, "the text is read alike whole and in pieces");
  if (whole.failed) {
    fuzz::Check(!whole.message.empty(), "a failure says why");
    return;
  }
  CheckDocument(whole.doc);
  fuzz::Check(SameDocument(whole.doc, pieces.doc), "the surfaces are the same whole and in pieces");
}

void CheckLandXmlWritten(fuzz::Bytes& in) {
  const std::size_t np = in.Below(16);
  std::vector<double> xyz(3 * np);
  bool finite = true;
  for (double& v : xyz) {
    // The scale is drawn anew for each number, so one point can mix small and large coordinates.
    v = in.Coordinate(in.Flag() ? 0.001 : 1e5);
    finite = finite && std::isfinite(v);
  }
  const std::size_t nf = in.Below(12);
  std::vector<std::int64_t> faces(3 * nf);
  bool named = true;
  for (std::int64_t& f : faces) {
    // Runs from -1 to np + 1, while only 0 to np - 1 name a point. With np = 3, the values -1, 3
    // and 4 must make the writer refuse.
    f = static_cast<std::int64_t>(in.Below(static_cast<std::uint32_t>(np + 2))) - (in.Below(50) == 0 ? 1 : 0);
    named = named && f >= 0 && static_cast<std::size_t>(f) < np;
  }
  char* buffer = nullptr;
  std::size_t length = 0;
  // The stream allocates the buffer itself. buffer and length are reliable only after the flush
  // that fclose does, and the buffer must then be freed here.
  std::FILE* file = open_memstream(&buffer, &length);
  if (!file) return;
  std::fputs("<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n"
             "<Units><Metric linearUnit=\"meter\"/></Units><Surfaces><Surface name=\"ground\"><Definition>\n", file);
  bool refused = false;
  try {
    fuzz::Check(exchange::WriteBlocks(file, xyz.data(), np, faces.data(), nf), "the blocks are written whole");
  } catch (const std::invalid_argument&) {
    refused = true;
  }
  // Written after a refusal too, so that both outcomes share the same closing and freeing.
  std::fputs("</Definition></Surface></Surfaces></LandXML>\n", file);
  std::fclose(file);
  const std::string text(buffer, length);
  std::free(buffer);
  fuzz::Check(refused == !(finite && named), "blocks are refused exactly for a point not finite or a face naming none");
  if (refused) return;
  const Outcome read = ReadXml(text, text.size() + 1);
  fuzz::Check(!read.failed && read.doc.surfaces.size() == 1, "a written surface reads back");
  const exchange::LandXmlSurface& s = read.doc.surfaces[0];
  // Faces go in and come back as indexes from 0, although the points' ids in the file count from
  // 1.
  fuzz::Check(s.ids.size() == np && s.faces == faces && s.width == 3, "points and faces read back");
  for (std::size_t i = 0; i < np; ++i) {
    fuzz::Check(s.ids[i] == std::to_string(i + 1), "points are numbered from 1");
    // The writer takes easting, northing, height, but the surface holds northing first, hence the
    // crossed indexes 0 and 1.
    fuzz::Check(SameBits(s.nez[3 * i], xyz[3 * i + 1]) && SameBits(s.nez[3 * i + 1], xyz[3 * i]) &&
                    SameBits(s.nez[3 * i + 2], xyz[3 * i + 2]),
                "a point reads back exactly, northing first");
  }
  fuzz::Check(read.doc.unit == "meter", "the unit reads back");
}

}  // namespace

// Of the first byte's 256 values, 100 go to reading points, 30 to writing them, 100 to reading
// LandXML and 26 to writing it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::uint8_t mode = in.Byte();
  if (mode < 100) {
    CheckPoints(in);
  } else if (mode < 130) {
    CheckPointsWritten(in);
  } else if (mode < 230) {
    CheckLandXml(in);
  } else {
    CheckLandXmlWritten(in);
  }
  return 0;
}
