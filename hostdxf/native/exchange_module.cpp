// The host's readers and writer of exchange files at survey scale: a
// LandXML surface or a point file of millions of lines goes through here in
// one pass, with no Python object per element. Every irregular input is
// either refused with a message the Python side completes with the file's
// name, or (for point files) handed back as "not mine" so that the Python
// reader, which knows every spelling a controller may use, reports it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Strip(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole field as a finite number, or nothing.
std::optional<double> Number(std::string_view s) {
  s = Strip(s);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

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
    if (len == 0 || i + len > n) return false;
    std::uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

py::array_t<double> Matrix(const std::vector<double>& v, std::size_t cols) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size() / cols), static_cast<py::ssize_t>(cols)});
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
  return a;
}

// --- point files -----------------------------------------------------------

// The fields of a point file from `start` on: `format` names the columns
// (P N E Z D X Y), `delim` is the separator or -1 for runs of blanks. The
// result is (xyz, names, descriptions, lines) or None where any line is not
// plainly of the format, so the caller can say which and why.
py::object ReadPoints(py::bytes data, const std::string& format, int delim, std::size_t start, int firstLine,
                      const std::string& encodingArg) {
  std::string_view text = data;
  const std::size_t ncols = format.size();
  const bool rest = !format.empty() && format.back() == 'D';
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
  std::vector<double> xyz;
  std::vector<std::int64_t> lines;
  std::vector<std::string_view> names, descs;
  std::vector<std::string_view> f(ncols);
  {
    const std::size_t expected = static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(std::min(start, text.size())), text.end(), '\n')) + 1;
    xyz.reserve(3 * expected);
    lines.reserve(expected);
    if (colP >= 0) names.reserve(expected);
    if (colD >= 0) descs.reserve(expected);
  }
  int lineNo = firstLine;
  std::size_t pos = start;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    const int here = lineNo++;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Strip(line).empty()) continue;
    std::size_t got = 0, p = 0;
    while (got < ncols) {
      if (delim < 0) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size()) break;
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
          p = line.size() + 1;
          break;
        }
        f[got++] = line.substr(p, q - p);
        p = q + 1;
      }
    }
    if (got == ncols - 1 && rest) f[got++] = std::string_view();
    if (got != ncols) return py::none();
    if (!rest && delim >= 0 && p <= line.size()) return py::none();  // more fields than columns
    if (!rest && delim < 0) {
      while (p < line.size() && IsBlank(line[p])) ++p;
      if (p < line.size()) return py::none();
    }
    auto e = Number(f[colE]), n = Number(f[colN]), z = Number(f[colZ]);
    if (!e || !n || !z) return py::none();
    xyz.push_back(*e);
    xyz.push_back(*n);
    xyz.push_back(*z);
    lines.push_back(here);
    if (colP >= 0) names.push_back(Strip(f[colP]));
    if (colD >= 0) descs.push_back(Strip(f[colD]));
  }
  // The texts are UTF-8 when all of them are; a file with one text that is
  // not was written in the controller's code page.
  std::string encoding = encodingArg;
  if (encoding == "auto") {
    encoding = "utf-8";
    for (const auto* list : {&names, &descs}) {
      for (std::string_view t : *list) {
        if (!ValidUtf8(t)) {
          encoding = "cp1252";
          break;
        }
      }
    }
  }
  // Descriptions are mostly a few codes repeated ("GROUND", "TREE"): each
  // distinct one becomes one string, shared (a bounded number of them).
  auto strings = [&encoding](const std::vector<std::string_view>& v, bool shared) {
    py::list out(v.size());
    std::unordered_map<std::string_view, py::object> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (shared) {
        auto it = seen.find(v[i]);
        if (it != seen.end()) {
          out[i] = it->second;
          continue;
        }
      }
      PyObject* s = PyUnicode_Decode(v[i].data(), static_cast<Py_ssize_t>(v[i].size()), encoding.c_str(), "replace");
      if (!s) throw py::error_already_set();
      auto str = py::reinterpret_steal<py::object>(s);
      if (shared && seen.size() < 65536) seen.emplace(v[i], str);
      out[i] = std::move(str);
    }
    return out;
  };
  // Point numbers are short and plain: a fixed-width text array holds a
  // million of them without a million string objects.
  auto shortTexts = [&strings](const std::vector<std::string_view>& v) -> py::object {
    std::size_t width = 1;
    for (std::string_view t : v) {
      width = std::max(width, t.size());
      for (char ch : t)
        if (static_cast<unsigned char>(ch) >= 0x80) return strings(v, false);
    }
    if (width > 64) return strings(v, false);
    py::array out(py::dtype("<U" + std::to_string(width)), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
    auto* cells = static_cast<std::uint32_t*>(out.mutable_data());
    std::memset(cells, 0, v.size() * width * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < v.size(); ++i)
      for (std::size_t k = 0; k < v[i].size(); ++k) cells[i * width + k] = static_cast<unsigned char>(v[i][k]);
    return out;
  };
  py::array_t<std::int64_t> lineArr(static_cast<py::ssize_t>(lines.size()));
  if (!lines.empty()) std::memcpy(lineArr.mutable_data(), lines.data(), lines.size() * sizeof(std::int64_t));
  return py::make_tuple(Matrix(xyz, 3), colP >= 0 ? shortTexts(names) : py::object(py::none()),
                        colD >= 0 ? py::object(strings(descs, true)) : py::object(py::none()), lineArr);
}

// --- LandXML ---------------------------------------------------------------

struct Surface {
  std::string name;
  std::vector<double> nez;
  std::vector<std::string> ids;
  std::vector<std::int64_t> faces;  // width 3 or 4, -1 pads a triangle
  std::vector<int> faceWidth;
  std::vector<std::string> faceText;
  int invisible = 0;
  std::vector<std::pair<std::string, double>> stated;  // built without the interpreter's lock
};

struct Reader {
  XML_Parser parser = nullptr;
  std::vector<Surface> surfaces;
  std::optional<Surface> current;
  std::string unit;
  std::string root;
  std::string error;
  bool inPnts = false, inFaces = false;
  bool inP = false, inF = false, fInvisible = false;
  std::string text, pid;

  static std::string_view Local(const XML_Char* name) {
    std::string_view s(name);
    auto sp = s.rfind(' ');
    return sp == std::string_view::npos ? s : s.substr(sp + 1);
  }
  static const char* Attr(const XML_Char** attrs, const char* key) {
    for (int i = 0; attrs[i]; i += 2)
      if (std::strcmp(attrs[i], key) == 0) return attrs[i + 1];
    return nullptr;
  }
  std::string Where() const { return ", line " + std::to_string(XML_GetCurrentLineNumber(parser)); }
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
      current->name = nm.empty() ? "surface " + std::to_string(surfaces.size() + 1) : std::string(nm);
    } else if (local == "Definition" && current) {
      for (const char* key : {"area2DSurf", "area3DSurf", "elevMin", "elevMax"}) {
        if (const char* v = Attr(attrs, key)) {
          if (auto d = Number(v)) current->stated.emplace_back(key, *d);
        }
      }
    } else if (local == "Pnts" && current) {
      inPnts = true;
    } else if (local == "Faces" && current) {
      inFaces = true;
    } else if ((local == "Metric" || local == "Imperial") && unit.empty()) {
      const char* u = Attr(attrs, "linearUnit");
      unit = u ? u : (local == "Metric" ? "meter" : "foot");
      static const char* known[] = {"meter", "millimeter", "centimeter", "kilometer", "foot", "USSurveyFoot", "inch", "mile"};
      bool ok = false;
      for (const char* k : known) ok = ok || unit == k;
      if (!ok) return Fail(Where() + ": unknown linear unit '" + unit + "'");
    }
  }

  std::string Quoted(std::string_view s) const { return "'" + std::string(s) + "'"; }

  void End(const XML_Char* name) {
    std::string_view local = Local(name);
    if (local == "P" && inP) {
      inP = false;
      Surface& s = *current;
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
        if (k < 3) v[k] = d;
        ++k;
        p = q;
      }
      const std::string where = ": surface " + Quoted(s.name) + ": point " + std::to_string(s.ids.size() + 1);
      if (!numeric) return Fail(where + " is not numeric: " + Quoted(Strip(t)));
      if (k != 3) return Fail(where + " has " + std::to_string(k) + " numbers instead of 3");
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return Fail(": surface " + Quoted(s.name) + ": point " + Quoted(pid) + " has a coordinate that is not a number");
      s.nez.insert(s.nez.end(), v, v + 3);
      s.ids.push_back(pid);
    } else if (local == "F" && inF) {
      inF = false;
      Surface& s = *current;
      if (fInvisible) {
        ++s.invisible;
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
      if (!Finish(*current)) {
        XML_StopParser(parser, XML_FALSE);
        return;
      }
      surfaces.push_back(std::move(*current));
      current.reset();
    }
  }

  bool Finish(Surface& s) {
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
    for (int w : s.faceWidth) quads = quads || w == 4;
    const int width = quads ? 4 : 3;
    s.faces.assign(s.faceText.size() * width, -1);
    for (std::size_t f = 0; f < s.faceText.size(); ++f) {
      std::string_view t = s.faceText[f];
      int k = 0;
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
        s.faces[f * width + k++] = it->second;
        p = q;
      }
    }
    s.faceText.clear();
    s.faceText.shrink_to_fit();
    s.faceWidth.push_back(width);  // the last entry carries the width
    return true;
  }
};

void XMLCALL OnStart(void* r, const XML_Char* name, const XML_Char** attrs) { static_cast<Reader*>(r)->Start(name, attrs); }
void XMLCALL OnEnd(void* r, const XML_Char* name) { static_cast<Reader*>(r)->End(name); }
void XMLCALL OnText(void* p, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(p);
  if (r->inP || r->inF) r->text.append(s, static_cast<std::size_t>(len));
}

// Reads a LandXML file; returns (linear unit or None, [surface tuples]).
// A fault raises ValueError whose text follows the file's name.
py::object ReadLandXML(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error(std::string(" cannot be read: ") + std::strerror(errno));
  Reader r;
  r.parser = XML_ParserCreateNS(nullptr, ' ');
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(r.parser, OnText);
  std::vector<char> buf(1 << 20);
  bool failed = false;
  std::string message;
  {
    py::gil_scoped_release unlocked;
    while (true) {
      std::size_t n = std::fread(buf.data(), 1, buf.size(), file);
      bool last = n < buf.size();
      if (std::ferror(file)) {
        failed = true;
        message = std::string(" cannot be read: ") + std::strerror(errno);
        break;
      }
      if (XML_Parse(r.parser, buf.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
        failed = true;
        if (!r.error.empty()) {
          message = r.error;
        } else {
          message = std::string(" is damaged and cannot be read: ") + XML_ErrorString(XML_GetErrorCode(r.parser)) +
                    ", line " + std::to_string(XML_GetCurrentLineNumber(r.parser)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(r.parser) + 1);
        }
        break;
      }
      if (last) break;
    }
  }
  std::fclose(file);
  XML_ParserFree(r.parser);
  if (failed) throw std::invalid_argument(message);
  if (r.root.empty()) throw std::invalid_argument(" is empty");
  py::list out;
  for (Surface& s : r.surfaces) {
    const int width = s.faceWidth.empty() ? 3 : s.faceWidth.back();
    std::vector<double> xyz(s.nez.size());
    for (std::size_t i = 0; i < s.nez.size(); i += 3) {
      xyz[i] = s.nez[i + 1];
      xyz[i + 1] = s.nez[i];
      xyz[i + 2] = s.nez[i + 2];
    }
    py::array_t<std::int64_t> faces({static_cast<py::ssize_t>(s.faces.size() / width), static_cast<py::ssize_t>(width)});
    if (!s.faces.empty()) std::memcpy(faces.mutable_data(), s.faces.data(), s.faces.size() * sizeof(std::int64_t));
    py::list ids(s.ids.size());
    for (std::size_t i = 0; i < s.ids.size(); ++i) ids[i] = py::str(s.ids[i]);
    py::dict stated;
    for (const auto& [key, value] : s.stated) stated[py::str(key)] = value;
    out.append(py::make_tuple(s.name, Matrix(xyz, 3), ids, faces, s.invisible, stated));
  }
  return py::make_tuple(r.unit.empty() ? py::object(py::none()) : py::object(py::str(r.unit)), out);
}

// --- writing ---------------------------------------------------------------

void Put(std::string& out, double v) {
  char b[400];
  auto [end, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  if (ec != std::errc()) throw std::runtime_error("a coordinate cannot be written");
  out.append(b, end);
}

// The <Pnts> and <Faces> blocks of one surface: points (n, 3) x y z are
// written N E Z, ids from 1; faces (m, 3) are indices into the points.
void WriteBlocks(const std::string& path, py::array_t<double, py::array::c_style | py::array::forcecast> points,
                 py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> faces) {
  if (points.ndim() != 2 || points.shape(1) != 3 || faces.ndim() != 2 || faces.shape(1) != 3)
    throw std::invalid_argument("points and faces are (n, 3) arrays");
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) throw std::runtime_error(std::strerror(errno));
  const double* p = points.data();
  const std::int64_t* f = faces.data();
  const auto np = static_cast<std::size_t>(points.shape(0));
  const auto nf = static_cast<std::size_t>(faces.shape(0));
  bool ok = true;
  {
    py::gil_scoped_release unlocked;
    std::string out;
    out.reserve(1 << 21);
    auto flush = [&](bool force) {
      if (out.size() >= (1 << 20) || force) {
        ok = ok && std::fwrite(out.data(), 1, out.size(), file) == out.size();
        out.clear();
      }
    };
    out += "        <Pnts>\n";
    for (std::size_t i = 0; i < np; ++i) {
      out += "          <P id=\"";
      out += std::to_string(i + 1);
      out += "\">";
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
      out += std::to_string(f[3 * i] + 1);
      out += ' ';
      out += std::to_string(f[3 * i + 1] + 1);
      out += ' ';
      out += std::to_string(f[3 * i + 2] + 1);
      out += "</F>\n";
      flush(false);
    }
    out += "        </Faces>\n";
    flush(true);
  }
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) throw std::runtime_error("the file could not be written whole (disk full?)");
}

// Shared points of triangles (m, 3, 3): the same rule as the Python form.
// Equal corners are one point; then points at the same altitude within
// `tol` of each other in plan are joined, transitively, each group keeping
// the point met first. Returns (points (n, 3), faces (m, 3)).
py::tuple MergeVertices(py::array_t<double, py::array::c_style | py::array::forcecast> corners, double tol) {
  if (corners.ndim() != 3 || corners.shape(1) != 3 || corners.shape(2) != 3)
    throw std::invalid_argument("corners are an (m, 3, 3) array");
  const auto m = static_cast<std::size_t>(corners.shape(0));
  const double* c = corners.data();
  std::vector<double> pts;
  std::vector<std::int64_t> idx(3 * m);
  {
    py::gil_scoped_release unlocked;
    struct Key {
      std::uint64_t x, y, z;
      bool operator==(const Key&) const = default;
    };
    struct KeyHash {
      std::size_t operator()(const Key& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h ^= (k.y + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
        h ^= (k.z + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2));
        return static_cast<std::size_t>(h ^ (h >> 31));
      }
    };
    auto bits = [](double v) {
      if (v == 0.0) v = 0.0;  // -0 and +0 are one place
      std::uint64_t b;
      std::memcpy(&b, &v, sizeof b);
      return b;
    };
    std::unordered_map<Key, std::int64_t, KeyHash> exact;
    exact.reserve(3 * m / 2 + 16);
    for (std::size_t i = 0; i < 3 * m; ++i) {
      const double* p = c + 3 * i;
      auto [it, fresh] = exact.emplace(Key{bits(p[0]), bits(p[1]), bits(p[2])}, static_cast<std::int64_t>(pts.size() / 3));
      if (fresh) pts.insert(pts.end(), p, p + 3);
      idx[i] = it->second;
    }
    const std::size_t n = pts.size() / 3;
    std::vector<std::int64_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::int64_t>(i);
    auto find = [&parent](std::int64_t i) {
      while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
      }
      return i;
    };
    if (tol > 0 && n > 1) {
      struct Cell {
        std::int64_t x, y;
        bool operator==(const Cell&) const = default;
      };
      struct CellHash {
        std::size_t operator()(const Cell& k) const {
          std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
          h ^= static_cast<std::uint64_t>(k.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
          return static_cast<std::size_t>(h ^ (h >> 29));
        }
      };
      auto cellOf = [tol](double v) {
        double q = std::floor(v / tol);
        q = std::max(-4.0e18, std::min(4.0e18, q));
        return static_cast<std::int64_t>(q);
      };
      std::unordered_map<Cell, std::vector<std::int64_t>, CellHash> grid;
      grid.reserve(n + 16);
      for (std::size_t i = 0; i < n; ++i) grid[Cell{cellOf(pts[3 * i]), cellOf(pts[3 * i + 1])}].push_back(static_cast<std::int64_t>(i));
      for (std::size_t i = 0; i < n; ++i) {
        const double x = pts[3 * i], y = pts[3 * i + 1], z = pts[3 * i + 2];
        const std::int64_t cx = cellOf(x), cy = cellOf(y);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          for (std::int64_t dy = -1; dy <= 1; ++dy) {
            auto it = grid.find(Cell{cx + dx, cy + dy});
            if (it == grid.end()) continue;
            for (std::int64_t j : it->second) {
              if (j <= static_cast<std::int64_t>(i) || pts[3 * j + 2] != z) continue;
              if (std::hypot(pts[3 * j] - x, pts[3 * j + 1] - y) > tol) continue;
              std::int64_t a = find(static_cast<std::int64_t>(i)), b = find(j);
              if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
          }
        }
      }
    }
    // Roots in the order they were met, numbered anew.
    std::vector<std::int64_t> label(n, -1);
    std::vector<double> kept;
    kept.reserve(pts.size());
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t r = find(static_cast<std::int64_t>(i));
      if (label[r] < 0) {
        label[r] = static_cast<std::int64_t>(kept.size() / 3);
        kept.insert(kept.end(), pts.begin() + 3 * r, pts.begin() + 3 * r + 3);
      }
      label[i] = label[r];
    }
    for (auto& v : idx) v = label[v];
    pts.swap(kept);
  }
  py::array_t<std::int64_t> faces({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(3)});
  if (m) std::memcpy(faces.mutable_data(), idx.data(), idx.size() * sizeof(std::int64_t));
  return py::make_tuple(Matrix(pts, 3), faces);
}

}  // namespace

void RegisterDxfScan(py::module_& m);

PYBIND11_MODULE(_vexmont_exchange, m) {
  m.doc() = "Readers and writer of terrain exchange files for the vexmont host";
  m.def("read_points", &ReadPoints, py::arg("data"), py::arg("format"), py::arg("delim"), py::arg("start"),
        py::arg("first_line"), py::arg("encoding"));
  m.def("read_landxml", &ReadLandXML, py::arg("path"));
  m.def("merge_vertices", &MergeVertices, py::arg("corners"), py::arg("tolerance"));
  m.def("write_landxml_blocks", &WriteBlocks, py::arg("path"), py::arg("points"), py::arg("faces"));
  RegisterDxfScan(m);
}
