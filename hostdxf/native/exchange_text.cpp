// The host's readers and writer of exchange files at survey scale: a
// LandXML surface or a point file of millions of lines goes through here in
// one pass. Every irregular input is either refused with a message the
// caller completes with the file's name, or (for point files) handed back
// as "not mine" so that the Python reader, which knows every spelling a
// controller may use, reports it.

#include "exchange_text.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace vx::exchange {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the same bytes, so it is valid only as long as the caller's text. A
// field of nothing but blanks comes back empty.
std::string_view Strip(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole field as a finite number, or nothing.
std::optional<double> Number(std::string_view s) {
  // Blanks around the field are allowed, blanks inside it are not: " 12.5 " gives 12.5, while "12
  // 5" stops at the space and is refused below.
  s = Strip(s);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Three separate refusals: no number or one out of range (1e999), characters left over after the
  // number ("12.5m"), and the words "inf" and "nan", which from_chars reads as values. A leading
  // '+' is refused too, since from_chars does not take it.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A control character that the Python reader takes as a line break or a
// blank (\r alone, \v, \f, \x1c to \x1f): a line holding one is left to it.
bool OddControl(std::string_view line) {
  // ReadPoints takes one '\r' off the line's end before it calls this, so ordinary CRLF files pass
  // and only a '\r' elsewhere in the line counts.
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1F)) return true;
  }
  return false;
}

// A blank outside ASCII (no-break space, NEL, the spaces and separators of
// U+2000 on): the Python reader splits and strips at them.
bool UnicodeBlank(std::string_view t, bool utf8) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    // Outside UTF-8 each byte is a character of its own, and 0xA0 is the no-break space.
    if (!utf8) {
      if (c == 0xA0) return true;
      continue;
    }
    // Gives 0 past the end of the text, so a sequence cut short matches none of the patterns below
    // and nothing is read out of bounds.
    const auto at = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u; };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return true;
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return true;
    if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
      return true;
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return true;
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return true;
  }
  return false;
}

}  // namespace

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // The length is checked before the following bytes are read, so a character cut off by the end
    // of the text is invalid and not an overrun.
    if (len == 0 || i + len > n) return false;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // E2 82 AC starts as 2, becomes 0x82 and then 0x20AC.
    std::uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses characters spelled longer than needed (E0 80 80 would be 0), the surrogates, and
    // values above U+10FFFF. Two-byte forms need no test here, because a lead byte of C0 or C1
    // already got length 0.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// --- point files -------------------------------------------------------------

std::optional<PointRows> ReadPoints(std::string_view text, std::string_view format, int delim, std::size_t start,
                                    int firstLine) {
  const std::size_t ncols = format.size();
  // A description in the last column takes the rest of the line, separators included. With format
  // PNEZD and blanks as separator, "7 100 200 5 IRON PIN" gives the description "IRON PIN".
  const bool rest = !format.empty() && format.back() == 'D';
  // Column positions by meaning, -1 where the format has none. E and X share one, as do N and Y;
  // if a letter comes twice, the later column counts.
  int colE = -1, colN = -1, colZ = -1, colP = -1, colD = -1;
  for (std::size_t i = 0; i < ncols; ++i) {
    switch (format[i]) {
      case 'E': case 'X': colE = static_cast<int>(i); break;
      case 'N': case 'Y': colN = static_cast<int>(i); break;
      case 'Z': colZ = static_cast<int>(i); break;
      case 'P': colP = static_cast<int>(i); break;
      case 'D': colD = static_cast<int>(i); break;
      default: throw std::invalid_argument("unknown column letter in the format");
    }
  }
  if (colE < 0 || colN < 0 || colZ < 0) throw std::invalid_argument("the format lacks a coordinate");
  PointRows out;
  out.hasNames = colP >= 0;
  out.hasDescs = colD >= 0;
  std::vector<std::string_view> f(ncols);
  {
    const auto from = text.begin() + static_cast<std::ptrdiff_t>(std::min(start, text.size()));
    // Newlines plus one is an upper bound on the rows, so the push_backs below never have to move
    // the arrays. Blank lines only make it too large.
    const std::size_t expected = static_cast<std::size_t>(std::count(from, text.end(), '\n')) + 1;
    out.xyz.reserve(3 * expected);
    out.lines.reserve(expected);
    if (colP >= 0) out.names.reserve(expected);
    if (colD >= 0) out.descs.reserve(expected);
  }
  std::int64_t lineNo = firstLine;
  std::size_t pos = start;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Counted before any line is skipped, so the numbers in `lines` are those of the file even
    // after blank lines.
    const std::int64_t here = lineNo++;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (OddControl(line)) return std::nullopt;
    if (Strip(line).empty()) continue;
    std::size_t got = 0, p = 0;
    while (got < ncols) {
      if (delim < 0) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size()) break;
        // The last column of a format ending in D is taken whole, before the search for the next
        // blank could cut it.
        if (rest && got + 1 == ncols) {
          f[got++] = line.substr(p);
          break;
        }
        std::size_t q = p;
        while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
        f[got++] = line.substr(p, q - p);
        p = q;
      } else {
        if (rest && got + 1 == ncols) {
          f[got++] = line.substr(p);
          break;
        }
        std::size_t q = line.find(static_cast<char>(delim), p);
        if (q == std::string_view::npos) {
          f[got++] = line.substr(p);
          // One past the end marks that no separator followed this field. The check for surplus
          // fields relies on it: p <= line.size() there means that a separator was found after the
          // last column.
          p = line.size() + 1;
          break;
        }
        f[got++] = line.substr(p, q - p);
        p = q + 1;
      }
    }
    // A line may end before its description: "1,2,3" with format NEZD gives an empty one. Any
    // other shortfall refuses the whole file.
    if (got == ncols - 1 && rest) f[got++] = std::string_view();
    if (got != ncols) return std::nullopt;
    // With format NEZ, "1,2,3" leaves p at 6, past its 5 characters, and passes; "1,2,3," also
    // leaves p at 6 but has 6 characters, so it is refused as having a fourth, empty field.
    if (!rest && delim >= 0 && p <= line.size()) return std::nullopt;  // more fields than columns
    // With blanks as separator, trailing blanks are no extra field; anything else after the last
    // column is.
    if (!rest && delim < 0) {
      while (p < line.size() && IsBlank(line[p])) ++p;
      if (p < line.size()) return std::nullopt;
    }
    auto e = Number(f[colE]), n = Number(f[colN]), z = Number(f[colZ]);
    if (!e || !n || !z) return std::nullopt;
    // Stored as E, N, Z whatever the order of the columns, so each row reads x, y, z.
    out.xyz.push_back(*e);
    out.xyz.push_back(*n);
    out.xyz.push_back(*z);
    out.lines.push_back(here);
    // Names and descriptions are views into `text`, not copies: the caller must keep the data
    // alive as long as the rows.
    if (colP >= 0) out.names.push_back(Strip(f[colP]));
    if (colD >= 0) out.descs.push_back(Strip(f[colD]));
  }
  // One text that is not UTF-8 decides for the whole file, so all names and descriptions are later
  // decoded the same way.
  for (const auto* list : {&out.names, &out.descs}) {
    for (std::string_view t : *list) {
      if (!ValidUtf8(t)) {
        out.utf8 = false;
        break;
      }
    }
  }
  // Needs a second pass, because what a byte means depends on the final answer above: 0xA0 is the
  // second half of "à" in UTF-8 (C3 A0) but a blank of its own in a single-byte code page.
  for (const auto* list : {&out.names, &out.descs}) {
    for (std::string_view t : *list) {
      if (UnicodeBlank(t, out.utf8)) return std::nullopt;
    }
  }
  return out;
}

// --- LandXML -----------------------------------------------------------------

namespace {

// A surface still being read. Its faces are kept as text, with the number of points each names at
// the same index in faceWidth, and are turned into indices only by Close, once every point id is
// known.
struct Surface {
  LandXmlSurface s;
  std::vector<int> faceWidth;
  std::vector<std::string> faceText;
};

// The state behind the Expat callbacks. `current` exists from a Surface tag to its end tag; inPnts
// and inFaces make P and F count only inside their blocks; `text` gathers the characters of the
// open P or F until End reads them.
struct Reader {
  XML_Parser parser = nullptr;
  LandXmlDocument doc;
  std::optional<Surface> current;
  std::string root;
  std::string error;
  bool inPnts = false, inFaces = false;
  bool inP = false, inF = false, fInvisible = false;
  std::string text, pid;

  // The parser is created with a space between namespace and element name, so the part after the
  // last space is the plain name, whatever LandXML namespace the file declares.
  static std::string_view Local(const XML_Char* name) {
    std::string_view s(name);
    auto sp = s.rfind(' ');
    return sp == std::string_view::npos ? s : s.substr(sp + 1);
  }
  // Expat passes names and values in turn, closed by a null pointer. The value belongs to Expat
  // and must be copied if it is needed after the callback.
  static const char* Attr(const XML_Char** attrs, const char* key) {
    for (int i = 0; attrs[i]; i += 2)
      if (std::strcmp(attrs[i], key) == 0) return attrs[i + 1];
    return nullptr;
  }
  std::string Where() const { return ", line " + std::to_string(XML_GetCurrentLineNumber(parser)); }
  // Stops the parse for good, which makes XML_Parse report an error and Feed throw this message.
  // Expat may still deliver a callback after the stop, so the first message is kept.
  void Fail(std::string msg) {
    if (error.empty()) error = std::move(msg);
    XML_StopParser(parser, XML_FALSE);
  }

  void Start(const XML_Char* name, const XML_Char** attrs) {
    std::string_view local = Local(name);
    if (root.empty()) {
      root = std::string(local);
      if (local != "LandXML") return Fail(" is an XML file but not LandXML (its root is <" + root + ">)");
    }
    if (local == "P" && inPnts) {
      const char* id = Attr(attrs, "id");
      if (!id) return Fail(Where() + ": a point without its id");
      inP = true;
      pid = id;
      text.clear();
    } else if (local == "F" && inFaces) {
      const char* i = Attr(attrs, "i");
      fInvisible = i && Strip(i) == "1";
      inF = true;
      text.clear();
    } else if (local == "Surface") {
      if (current) return Fail(Where() + ": a surface inside a surface");
      current.emplace();
      const char* n = Attr(attrs, "name");
      std::string_view nm = n ? Strip(n) : std::string_view();
      // A surface with no name, or a blank one, is called by its place: the first in the file
      // becomes "surface 1".
      current->s.name = nm.empty() ? "surface " + std::to_string(doc.surfaces.size() + 1) : std::string(nm);
    } else if (local == "Definition" && current) {
      for (const char* key : {"area2DSurf", "area3DSurf", "elevMin", "elevMax"}) {
        if (const char* v = Attr(attrs, key)) {
          // A stated value that is not a number is passed over rather than refused.
          if (auto d = Number(v)) current->s.stated.emplace_back(key, *d);
        }
      }
    } else if (local == "Pnts" && current) {
      inPnts = true;
    } else if (local == "Faces" && current) {
      inFaces = true;
    } else if ((local == "Metric" || local == "Imperial") && doc.unit.empty()) {
      // The first Metric or Imperial element sets the unit, and later ones are ignored. Without a
      // linearUnit it is meter or foot.
      const char* u = Attr(attrs, "linearUnit");
      doc.unit = u ? u : (local == "Metric" ? "meter" : "foot");
      static const char* known[] = {"meter", "millimeter", "centimeter", "kilometer", "foot", "USSurveyFoot", "inch", "mile"};
      bool ok = false;
      for (const char* k : known) ok = ok || doc.unit == k;
      if (!ok) return Fail(Where() + ": unknown linear unit '" + doc.unit + "'");
    }
  }

  static std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

  void End(const XML_Char* name) {
    std::string_view local = Local(name);
    if (local == "P" && inP) {
      inP = false;
      LandXmlSurface& s = current->s;
      double v[3];
      int k = 0;
      std::string_view t = text;
      std::size_t p = 0;
      bool numeric = true;
      while (true) {
        while (p < t.size() && IsBlank(t[p])) ++p;
        if (p >= t.size()) break;
        std::size_t q = p;
        while (q < t.size() && !IsBlank(t[q])) ++q;
        double d = 0;
        auto [end, ec] = std::from_chars(t.data() + p, t.data() + q, d);
        if (ec != std::errc() || end != t.data() + q) {
          // from_chars takes no sign '+'; anything else is not a number.
          if (t[p] == '+' && q > p + 1) {
            auto r = std::from_chars(t.data() + p + 1, t.data() + q, d);
            if (r.ec != std::errc() || r.ptr != t.data() + q) numeric = false;
          } else {
            numeric = false;
          }
        }
        // Counts every number but stores only three, so a point with too many cannot overrun `v`
        // and the message can still say how many there were.
        if (k < 3) v[k] = d;
        ++k;
        p = q;
      }
      const std::string where = ": surface " + Quoted(s.name) + ": point " + std::to_string(s.ids.size() + 1);
      if (!numeric) return Fail(where + " is not numeric: " + Quoted(Strip(t)));
      // Must come before the test for finite values: with fewer than three numbers, part of `v`
      // was never set.
      if (k != 3) return Fail(where + " has " + std::to_string(k) + " numbers instead of 3");
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return Fail(": surface " + Quoted(s.name) + ": point " + Quoted(pid) + " has a coordinate that is not a number");
      // Kept in the file's order, northing first; ReadLandXML swaps the first two to make x y z.
      s.nez.insert(s.nez.end(), v, v + 3);
      s.ids.push_back(pid);
    } else if (local == "F" && inF) {
      inF = false;
      Surface& s = *current;
      // An invisible face is only counted; its point ids are neither checked nor kept.
      if (fInvisible) {
        ++s.s.invisible;
        return;
      }
      int n = 0;
      std::string_view t = text;
      for (std::size_t p = 0; p < t.size();) {
        while (p < t.size() && IsBlank(t[p])) ++p;
        if (p >= t.size()) break;
        ++n;
        while (p < t.size() && !IsBlank(t[p])) ++p;
      }
      if (n != 3 && n != 4) return Fail(Where() + ": a face names " + std::to_string(n) + " points; a face has 3 or 4");
      s.faceText.emplace_back(text);
      s.faceWidth.push_back(n);
    } else if (local == "Pnts") {
      inPnts = false;
    } else if (local == "Faces") {
      inFaces = false;
    } else if (local == "Surface" && current) {
      if (!Close(*current)) {
        XML_StopParser(parser, XML_FALSE);
        return;
      }
      doc.surfaces.push_back(std::move(current->s));
      // Without the reset the next Surface tag would be refused as a surface inside a surface.
      current.reset();
    }
  }

  bool Close(Surface& surface) {
    LandXmlSurface& s = surface.s;
    // The keys are views into s.ids, so the ids must not change while the index is in use. They
    // are stripped, so " 7" and "7" are the same id and clash.
    std::unordered_map<std::string_view, std::int64_t> index;
    index.reserve(s.ids.size() * 2);
    for (std::size_t i = 0; i < s.ids.size(); ++i) {
      std::string_view key = Strip(s.ids[i]);
      if (!index.emplace(key, static_cast<std::int64_t>(i)).second) {
        error = ": surface " + Quoted(s.name) + ": two points have the id " + Quoted(key);
        return false;
      }
    }
    bool quads = false;
    for (int w : surface.faceWidth) quads = quads || w == 4;
    s.width = quads ? 4 : 3;
    const auto width = static_cast<std::size_t>(s.width);
    // One face of four points makes every row four wide, and a triangle keeps -1 in its last cell.
    // With ids 1 to 4, the faces "1 2 3" and "1 2 3 4" become 0 1 2 -1 and 0 1 2 3.
    s.faces.assign(surface.faceText.size() * width, -1);
    for (std::size_t f = 0; f < surface.faceText.size(); ++f) {
      std::string_view t = surface.faceText[f];
      std::size_t k = 0;
      for (std::size_t p = 0; p < t.size();) {
        while (p < t.size() && IsBlank(t[p])) ++p;
        if (p >= t.size()) break;
        std::size_t q = p;
        while (q < t.size() && !IsBlank(t[q])) ++q;
        auto it = index.find(t.substr(p, q - p));
        if (it == index.end()) {
          error = ": surface " + Quoted(s.name) + ": face " + std::to_string(f + 1) + " (" + std::string(Strip(t)) +
                  ") names the point " + Quoted(t.substr(p, q - p)) + ", which the surface does not have";
          return false;
        }
        // k stays below the width: End lets through only faces of 3 or 4 points, and the width is
        // 4 as soon as one has 4.
        s.faces[f * width + k++] = it->second;
        p = q;
      }
    }
    return true;
  }
};

void XMLCALL OnStart(void* r, const XML_Char* name, const XML_Char** attrs) { static_cast<Reader*>(r)->Start(name, attrs); }
void XMLCALL OnEnd(void* r, const XML_Char* name) { static_cast<Reader*>(r)->End(name); }
void XMLCALL OnText(void* p, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(p);
  // Appended, not assigned, because Expat may deliver one run of text in several calls, for
  // instance where a buffer ends in the middle of a number.
  if (r->inP || r->inF) r->text.append(s, static_cast<std::size_t>(len));
}

}  // namespace

struct LandXmlReader::State {
  Reader r;
  bool done = false;
};

LandXmlReader::LandXmlReader() : state_(std::make_unique<State>()) {
  Reader& r = state_->r;
  r.parser = XML_ParserCreateNS(nullptr, ' ');
  if (!r.parser) throw std::runtime_error(" cannot be read: no memory for the XML parser");
  // Expat keeps this address for the callbacks. The Reader sits in the separately allocated State,
  // so the address holds for as long as that State does.
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(r.parser, OnText);
}

LandXmlReader::~LandXmlReader() { XML_ParserFree(state_->r.parser); }

void LandXmlReader::Feed(const char* data, std::size_t size, bool last) {
  Reader& r = state_->r;
  if (state_->done) throw std::logic_error("the LandXML text was already read whole");
  // Expat takes pieces of at most INT_MAX bytes.
  constexpr std::size_t kPiece = 1 << 30;
  // Runs once even for size 0, because Expat must be told of the end. A file whose length is an
  // exact multiple of the caller's buffer ends with such an empty last call.
  do {
    const std::size_t n = std::min(size, kPiece);
    // Only the last piece of the last call is final; marking an earlier one would end the document
    // in its middle.
    const bool final = last && n == size;
    if (XML_Parse(r.parser, data, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      state_->done = true;
      // The reader's own message comes first, since after a deliberate stop Expat could only say
      // that parsing was aborted.
      if (!r.error.empty()) throw std::invalid_argument(r.error);
      throw std::invalid_argument(std::string(" is damaged and cannot be read: ") +
                                  XML_ErrorString(XML_GetErrorCode(r.parser)) + ", line " +
                                  std::to_string(XML_GetCurrentLineNumber(r.parser)) + ", column " +
                                  std::to_string(XML_GetCurrentColumnNumber(r.parser) + 1));
    }
    data += n;
    size -= n;
  } while (size > 0);
  if (last) state_->done = true;
}

// Moves the document out, so call it once, after the Feed call with `last` set.
LandXmlDocument LandXmlReader::Finish() {
  Reader& r = state_->r;
  if (r.root.empty()) throw std::invalid_argument(" is empty");
  return std::move(r.doc);
}

// --- writing -------------------------------------------------------------------

namespace {

void Put(std::string& out, double v) {
  // Fixed notation writes out every zero: the largest double has 309 digits before the point, and
  // the smallest need well over 300 after it. 400 characters hold both, with the sign.
  char b[400];
  // With no precision given, to_chars writes the fewest digits that read back as the same double:
  // 0.1 stays "0.1".
  auto [end, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  if (ec != std::errc()) throw std::runtime_error("a coordinate cannot be written");
  out.append(b, end);
}

}  // namespace

bool WriteBlocks(std::FILE* file, const double* p, std::size_t np, const std::int64_t* f, std::size_t nf) {
  // All points and faces are checked before the first byte is written, so refused input adds
  // nothing to the file.
  for (std::size_t i = 0; i < 3 * np; ++i) {
    if (!std::isfinite(p[i])) throw std::invalid_argument("a point is not a finite number");
  }
  for (std::size_t i = 0; i < 3 * nf; ++i) {
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // no points, any face is refused.
    if (f[i] < 0 || static_cast<std::uint64_t>(f[i]) >= np) throw std::invalid_argument("a face names no point");
  }
  bool ok = true;
  std::string out;
  out.reserve(1 << 21);
  auto flush = [&](bool force) {
    if (out.size() >= (1 << 20) || force) {
      // After one failed write `ok` stays false and no further write is tried; the loops run on
      // and only empty the buffer.
      ok = ok && std::fwrite(out.data(), 1, out.size(), file) == out.size();
      out.clear();
    }
  };
  out += "        <Pnts>\n";
  for (std::size_t i = 0; i < np; ++i) {
    out += "          <P id=\"";
    out += std::to_string(i + 1);
    out += "\">";
    // Points come as x y z and go out northing first: (10, 20, 5) is written "20 10 5".
    Put(out, p[3 * i + 1]);
    out += ' ';
    Put(out, p[3 * i]);
    out += ' ';
    Put(out, p[3 * i + 2]);
    out += "</P>\n";
    flush(false);
  }
  out += "        </Pnts>\n        <Faces>\n";
  for (std::size_t i = 0; i < nf; ++i) {
    out += "          <F>";
    // Ids are the point's index plus one, matching those written above: the face 0 1 2 becomes "1
    // 2 3".
    out += std::to_string(f[3 * i] + 1);
    out += ' ';
    out += std::to_string(f[3 * i + 1] + 1);
    out += ' ';
    out += std::to_string(f[3 * i + 2] + 1);
    out += "</F>\n";
    flush(false);
  }
  out += "        </Faces>\n";
  // Writes what is left below the 1 MB threshold. The C library may still hold some of it, so the
  // caller also has to check the result of fclose.
  flush(true);
  return ok;
}

}  // namespace vx::exchange
