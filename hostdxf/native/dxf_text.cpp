// The bulk entities of a DXF drawing's ENTITIES section (survey points,
// 3D faces and, when asked, flat polylines), found in one pass over the
// text: where each lies in the file, its layer and its coordinates; and
// the text of the faces and polylines the host writes.
#include "dxf_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vx::dxf {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool ParseInt(std::string_view s, int& out) {
  s = Trim(s);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

struct Entity {
  int kind = 0;  // 1 POINT, 2 3DFACE, 3 LWPOLYLINE, 0 anything else
  bool plain = true;
  std::size_t start = 0;
  std::string_view layer;
  int colour = 256;  // BYLAYER unless the entity says
  double xyz[12] = {};
  unsigned seen = 0;  // one bit per coordinate read
  // A polyline's own groups; its vertices go straight into the shared list
  // from `first_vertex` on.
  std::string_view handle;
  int flags = 0;
  int lineweight = -1;  // BYLAYER
  double elevation = 0.0;
  double width = 0.0;
  std::size_t first_vertex = 0;
  bool y_pending = false;  // a vertex's x read, its y not yet
};

bool IsZero(std::string_view value) {
  double v;
  return ParseDouble(value, v) && v == 0.0;
}

// Linetypes that draw a polyline as one unbroken line.
bool IsSolidLinetype(std::string_view name) {
  name = Trim(name);
  auto same = [&](const char* word) {
    const std::size_t n = std::strlen(word);
    if (name.size() != n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::toupper(static_cast<unsigned char>(name[k])) != word[k]) return false;
    }
    return true;
  };
  return same("BYLAYER") || same("CONTINUOUS");
}

constexpr int kMaxVertices = 50'000'000;  // a bound on what one scan keeps

// What one scan of a range of the section finds, in the order it comes.
struct Scan {
  std::vector<std::int8_t> kinds;
  std::vector<std::int64_t> spans;
  std::vector<std::int32_t> layer_of;
  std::vector<double> coords;
  std::vector<std::int16_t> colours;
  std::vector<std::string> names;
  std::unordered_map<std::string, std::int32_t> index;
  // Every layer an entity names, in the order they first appear.
  std::vector<std::string> used;
  std::unordered_set<std::string> used_set;
  std::vector<std::int64_t> vertex_start{0};
  std::vector<double> xy;
  std::vector<std::int16_t> line_flags, line_weight;
  std::vector<double> line_elevation, line_width;
  std::vector<std::string_view> line_handles;
  bool failed = false;
  std::size_t error_at = 0;
};

// Scans all[start, end), which starts at a group code; on a group code
// that is no number, stops with `failed` and the line's offset.
void ScanRange(std::string_view all, std::size_t start, std::size_t end, bool polylines, Scan& r) {
  auto& kinds = r.kinds;
  auto& spans = r.spans;
  auto& layer_of = r.layer_of;
  auto& coords = r.coords;
  auto& colours = r.colours;
  auto& names = r.names;
  auto& index = r.index;
  auto& used = r.used;
  auto& used_set = r.used_set;
  auto& vertex_start = r.vertex_start;
  auto& xy = r.xy;
  auto& line_flags = r.line_flags;
  auto& line_weight = r.line_weight;
  auto& line_elevation = r.line_elevation;
  auto& line_width = r.line_width;
  auto& line_handles = r.line_handles;
    Entity e;
    bool open = false;
    std::int32_t last_id = -1;
    auto close = [&](std::size_t at) {
      if (!open || e.kind == 0) return;
      if (e.kind == 3) {
        const std::size_t count = (xy.size() - e.first_vertex) / 2;
        if (!e.plain || e.y_pending || count == 0) {
          xy.resize(e.first_vertex);  // left to the full reader
          return;
        }
      } else {
        if (!e.plain) return;
        const unsigned need = e.kind == 1 ? 0x7u : 0xFFFu;
        if ((e.seen & need) != need) return;  // a corner missing: left to the full reader
      }
      // Entities come in runs on one layer: the last one is looked at first.
      std::int32_t id;
      if (last_id >= 0 && e.layer == names[static_cast<std::size_t>(last_id)]) {
        id = last_id;
      } else {
        auto it = index.find(std::string(e.layer));
        if (it == index.end()) {
          id = static_cast<std::int32_t>(names.size());
          names.emplace_back(e.layer);
          index.emplace(names.back(), id);
        } else {
          id = it->second;
        }
        last_id = id;
      }
      kinds.push_back(static_cast<std::int8_t>(e.kind));
      spans.push_back(static_cast<std::int64_t>(e.start));
      spans.push_back(static_cast<std::int64_t>(at));
      layer_of.push_back(id);
      colours.push_back(static_cast<std::int16_t>(e.colour));
      coords.insert(coords.end(), e.xyz, e.xyz + 12);
      if (e.kind == 3) {
        vertex_start.push_back(static_cast<std::int64_t>(xy.size() / 2));
        line_flags.push_back(static_cast<std::int16_t>(e.flags));
        line_weight.push_back(static_cast<std::int16_t>(e.lineweight));
        line_elevation.push_back(e.elevation);
        line_width.push_back(e.width);
        line_handles.push_back(e.handle);
      }
    };
    std::size_t pos = start;
    while (pos < end) {
      const std::size_t line_start = pos;
      std::size_t nl = all.find('\n', pos);
      if (nl == std::string_view::npos || nl >= end) break;
      std::string_view code_text = all.substr(pos, nl - pos);
      pos = nl + 1;
      std::size_t nl2 = all.find('\n', pos);
      if (nl2 == std::string_view::npos || nl2 > end) nl2 = end;
      std::string_view value = all.substr(pos, nl2 - pos);
      if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
      pos = nl2 + 1;
      int code;
      if (!ParseInt(code_text, code)) {
        r.failed = true;
        r.error_at = line_start;
        return;
      }
      if (code == 0) {
        close(line_start);
        e = Entity();
        open = true;
        e.start = line_start;
        const std::string_view type = Trim(value);
        e.kind = type == "POINT" ? 1 : type == "3DFACE" ? 2 : (polylines && type == "LWPOLYLINE") ? 3 : 0;
        e.first_vertex = xy.size();
        continue;
      }
      if (code == 8) {
        e.layer = value;  // as the full reader keeps it: blanks belong to the name
        if (used_set.insert(std::string(e.layer)).second) used.emplace_back(e.layer);
        continue;
      }
      if (e.kind == 0) continue;
      if (e.kind == 3) {
        if (!e.plain) continue;
        double v;
        int n;
        switch (code) {
          case 5:
            e.handle = Trim(value);
            break;
          case 62:
            if (ParseInt(value, n) && n >= -256 && n <= 257) e.colour = n;
            break;
          case 370:
            if (ParseInt(value, n) && n >= -3 && n <= 211) e.lineweight = n;
            else e.plain = false;
            break;
          case 70:
            if (ParseInt(value, n)) e.flags = n;
            else e.plain = false;
            break;
          case 43:
            if (ParseDouble(value, v) && v >= 0) e.width = v;
            else e.plain = false;
            break;
          case 38:
            if (ParseDouble(value, v)) e.elevation = v;
            else e.plain = false;
            break;
          case 10:
            if (e.y_pending || !ParseDouble(value, v) || xy.size() / 2 >= static_cast<std::size_t>(kMaxVertices)) {
              e.plain = false;
              break;
            }
            xy.push_back(v);
            xy.push_back(0.0);
            e.y_pending = true;
            break;
          case 20:
            if (!e.y_pending || !ParseDouble(value, v)) {
              e.plain = false;
              break;
            }
            xy.back() = v;
            e.y_pending = false;
            break;
          case 40:
          case 41:
          case 42:  // widths of its own or an arc: drawn by the full reader
          case 60:  // invisible
          case 210:
          case 220:
            if (!IsZero(value)) e.plain = false;
            break;
          case 230:
            if (!ParseDouble(value, v) || !(v > 0)) e.plain = false;
            break;
          case 6:
            if (!IsSolidLinetype(value)) e.plain = false;
            break;
          case 102:
          case 420:
          case 430:
          case 440:
            e.plain = false;
            break;
          default:
            break;
        }
        continue;
      }
      if (code == 62) {
        int c;
        if (ParseInt(value, c) && c >= -256 && c <= 257) e.colour = c;
      } else if (code >= 10 && code <= 33 && code % 10 <= 3) {
        const int axis = code / 10 - 1;
        const int corner = code % 10;
        if (e.kind == 1 && corner != 0) continue;  // a POINT has one location
        double v;
        if (!ParseDouble(value, v)) {
          e.plain = false;  // left to the full reader, which reports it
          continue;
        }
        e.xyz[corner * 3 + axis] = v;
        e.seen |= 1u << (corner * 3 + axis);
      } else if (code == 102) {
        // An extension dictionary lives in the objects, which point back at
        // the entity: such an entity stays with the full reader.
        e.plain = false;
      }
    }
    close(end);
}

// Where the section can be cut for scans side by side: at the start of an
// entity (a line "0" followed by a line that is no number: after a value
// comes a group code, and a group code 0's value is a type name), about
// `parts` equal ranges.
std::vector<std::size_t> Cuts(std::string_view all, std::size_t start, std::size_t end, std::size_t parts) {
  std::vector<std::size_t> cuts{start};
  for (std::size_t k = 1; k < parts; ++k) {
    std::size_t at = start + (end - start) / parts * k;
    if (at <= cuts.back()) continue;
    while (true) {
      const std::size_t nl = all.find('\n', at);
      if (nl == std::string_view::npos || nl + 1 >= end) {
        at = end;
        break;
      }
      const std::size_t line = nl + 1;
      const std::size_t line_end = all.find('\n', line);
      if (line_end == std::string_view::npos || line_end + 1 >= end) {
        at = end;
        break;
      }
      int code;
      if (Trim(all.substr(line, line_end - line)) == "0") {
        const std::size_t next_end = all.find('\n', line_end + 1);
        const std::size_t stop = next_end == std::string_view::npos ? end : std::min(next_end, end);
        if (!ParseInt(all.substr(line_end + 1, stop - line_end - 1), code)) {
          at = line;
          break;
        }
      }
      at = line;
    }
    if (at < end && at > cuts.back()) cuts.push_back(at);
  }
  cuts.push_back(end);
  return cuts;
}

// The scans of consecutive ranges joined into one, as one scan of the
// whole would have found it.
void Join(std::vector<Scan>& scans, Scan& whole) {
  for (auto& part : scans) {
    std::vector<std::int32_t> to(part.names.size());
    for (std::size_t k = 0; k < part.names.size(); ++k) {
      auto it = whole.index.find(part.names[k]);
      if (it == whole.index.end()) {
        const auto id = static_cast<std::int32_t>(whole.names.size());
        whole.names.push_back(part.names[k]);
        whole.index.emplace(part.names[k], id);
        to[k] = id;
      } else {
        to[k] = it->second;
      }
    }
    for (auto& name : part.used) {
      if (whole.used_set.insert(name).second) whole.used.push_back(name);
    }
    whole.kinds.insert(whole.kinds.end(), part.kinds.begin(), part.kinds.end());
    whole.spans.insert(whole.spans.end(), part.spans.begin(), part.spans.end());
    for (auto id : part.layer_of) whole.layer_of.push_back(to[static_cast<std::size_t>(id)]);
    whole.coords.insert(whole.coords.end(), part.coords.begin(), part.coords.end());
    whole.colours.insert(whole.colours.end(), part.colours.begin(), part.colours.end());
    const auto shift = static_cast<std::int64_t>(whole.xy.size() / 2);
    for (std::size_t k = 1; k < part.vertex_start.size(); ++k) whole.vertex_start.push_back(part.vertex_start[k] + shift);
    whole.xy.insert(whole.xy.end(), part.xy.begin(), part.xy.end());
    whole.line_flags.insert(whole.line_flags.end(), part.line_flags.begin(), part.line_flags.end());
    whole.line_weight.insert(whole.line_weight.end(), part.line_weight.begin(), part.line_weight.end());
    whole.line_elevation.insert(whole.line_elevation.end(), part.line_elevation.begin(), part.line_elevation.end());
    whole.line_width.insert(whole.line_width.end(), part.line_width.begin(), part.line_width.end());
    whole.line_handles.insert(whole.line_handles.end(), part.line_handles.begin(), part.line_handles.end());
    part = Scan();  // its memory back before the next one is copied
  }
}

// Sections smaller than this are scanned in one piece.
constexpr std::size_t kSplitAbove = 16u << 20;


void AppendNumber(std::string& out, double v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, p);
  out.push_back('\n');
}

void AppendLook(std::string& out, int colour, int lineweight) {
  if (colour != 256) out += " 62\n" + std::to_string(colour) + "\n";
  if (lineweight != -1) out += "370\n" + std::to_string(lineweight) + "\n";
}

void CheckLook(int colour, int lineweight) {
  if (colour < 0 || colour > 256) throw std::invalid_argument("the colour must be a colour index from 0 to 256");
  if (lineweight < -3 || lineweight > 211) throw std::invalid_argument("the lineweight must be from -3 to 211");
}

void AppendHandle(std::string& out, std::uint64_t handle) {
  char hex[24];
  auto [p, ec] = std::to_chars(hex, hex + sizeof hex, handle, 16);
  for (char* q = hex; q < p; ++q) *q = static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
  out.append(hex, p);
}

}  // namespace

ScanResult ScanEntities(std::string_view all, std::size_t start, std::size_t end, bool polylines, std::size_t parts) {
  if (end > all.size() || start > end) throw std::invalid_argument("the section lies outside the data");
  Scan r;
  {
    if (parts == 0) {
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      parts = end - start > kSplitAbove ? std::min<std::size_t>(4, cores) : 1;
    }
    const auto cuts = Cuts(all, start, end, std::min<std::size_t>(parts, 64));
    if (cuts.size() <= 2) {
      ScanRange(all, start, end, polylines, r);
    } else {
      // Ranges scanned side by side and joined in order give what one scan
      // gives (a malformed group code is the first one in the file).
      std::vector<Scan> scans(cuts.size() - 1);
      std::vector<std::thread> threads;
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        threads.emplace_back([&, k] { ScanRange(all, cuts[k], cuts[k + 1], polylines, scans[k]); });
      }
      for (auto& t : threads) t.join();
      for (const auto& part : scans) {
        if (part.failed) {
          r.failed = true;
          r.error_at = part.error_at;
          break;
        }
      }
      if (!r.failed) Join(scans, r);
      if (!r.failed && r.xy.size() / 2 > static_cast<std::size_t>(kMaxVertices)) {
        r = Scan();  // the bound on vertices is one scan's: the whole again, in one piece
        ScanRange(all, start, end, polylines, r);
      }
    }
  }
  if (r.failed) throw std::invalid_argument("a group code that is no number at offset " + std::to_string(r.error_at));
  ScanResult out;
  out.kinds = std::move(r.kinds);
  out.spans = std::move(r.spans);
  out.layerOf = std::move(r.layer_of);
  out.layers = std::move(r.names);
  out.coords = std::move(r.coords);
  out.colours = std::move(r.colours);
  out.used = std::move(r.used);
  out.vertexStart = std::move(r.vertex_start);
  out.xy = std::move(r.xy);
  out.lineFlags = std::move(r.line_flags);
  out.lineWeight = std::move(r.line_weight);
  out.lineElevation = std::move(r.line_elevation);
  out.lineWidth = std::move(r.line_width);
  out.lineHandles = std::move(r.line_handles);
  return out;
}

void CheckName(std::string_view name, const char* what) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw std::invalid_argument(std::string("the ") + what + " name holds a line break or a control character");
    }
  }
}

std::string FormatFaces(const double* c, std::size_t n, std::uint64_t firstHandle, std::string_view owner,
                        std::string_view layer, int colour, int lineweight) {
  CheckLook(colour, lineweight);
  CheckName(owner, "owner");
  CheckName(layer, "layer");
  std::string head = "330\n" + std::string(owner) + "\n100\nAcDbEntity\n  8\n" + std::string(layer) + "\n";
  AppendLook(head, colour, lineweight);
  head += "100\nAcDbFace\n";
  static const char* const kCodes[12] = {" 10\n", " 20\n", " 30\n", " 11\n", " 21\n", " 31\n",
                                         " 12\n", " 22\n", " 32\n", " 13\n", " 23\n", " 33\n"};
  std::string out;
  out.reserve(n * (head.size() + 300));
  for (std::size_t i = 0; i < n; ++i) {
    const double* f = c + 9 * i;
    for (int k = 0; k < 9; ++k) {
      if (!std::isfinite(f[k])) throw std::invalid_argument("a face corner is not a finite number");
    }
    out += "  0\n3DFACE\n  5\n";
    AppendHandle(out, firstHandle + i);
    out.push_back('\n');
    out += head;
    for (int k = 0; k < 12; ++k) {
      out += kCodes[k];
      AppendNumber(out, f[k < 9 ? k : k - 3]);
    }
  }
  return out;
}

std::string FormatPolyline(const double* p, std::size_t n, std::uint64_t handle, std::string_view owner,
                           std::string_view layer, int colour, bool closed, double width, double elevation,
                           int lineweight) {
  CheckLook(colour, lineweight);
  CheckName(owner, "owner");
  CheckName(layer, "layer");
  for (std::size_t k = 0; k < 2 * n; ++k) {
    if (!std::isfinite(p[k])) throw std::invalid_argument("a vertex is not a finite number");
  }
  if (!std::isfinite(width) || !std::isfinite(elevation)) {
    throw std::invalid_argument("the width or elevation is not finite");
  }
  std::string out;
  out.reserve(160 + layer.size() + n * 48);
  out += "  0\nLWPOLYLINE\n  5\n";
  AppendHandle(out, handle);
  out += "\n330\n" + std::string(owner) + "\n100\nAcDbEntity\n  8\n" + std::string(layer) + "\n";
  AppendLook(out, colour, lineweight);
  out += "100\nAcDbPolyline\n 90\n" + std::to_string(n) + "\n 70\n" + std::string(closed ? "1" : "0") + "\n";
  if (width != 0) {
    out += " 43\n";
    AppendNumber(out, width);
  }
  if (elevation != 0) {
    out += " 38\n";
    AppendNumber(out, elevation);
  }
  for (std::size_t k = 0; k < n; ++k) {
    out += " 10\n";
    AppendNumber(out, p[2 * k]);
    out += " 20\n";
    AppendNumber(out, p[2 * k + 1]);
  }
  return out;
}

}  // namespace vx::dxf
