// The bulk entities of a DXF drawing's ENTITIES section (survey points and
// 3D faces), found in one pass over the text: where each lies in the file,
// its layer and its coordinates; and the text of the faces and polylines
// the host adds, written the same way.

#include "dxf_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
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
  int kind = 0;  // 1 POINT, 2 3DFACE, 0 anything else
  bool plain = true;
  std::size_t start = 0;
  std::string_view layer;
  int colour = 256;  // BYLAYER unless the entity says
  double xyz[12] = {};
  unsigned seen = 0;  // one bit per coordinate read
};

void AppendNumber(std::string& out, double v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, p);
  out.push_back('\n');
}

void AppendHex(std::string& out, std::uint64_t v) {
  char hex[24];
  auto [p, ec] = std::to_chars(hex, hex + sizeof hex, v, 16);
  for (char* q = hex; q < p; ++q) *q = static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
  out.append(hex, p);
  out.push_back('\n');
}

}  // namespace

ScanResult ScanEntities(std::string_view all, std::size_t start, std::size_t end) {
  if (end > all.size() || start > end) throw std::invalid_argument("the section lies outside the data");
  ScanResult r;
  std::unordered_map<std::string, std::int32_t> index;
  std::unordered_set<std::string> usedSet;
  Entity e;
  bool open = false;
  std::int32_t lastId = -1;
  auto close = [&](std::size_t at) {
    if (!open || e.kind == 0 || !e.plain) return;
    const unsigned need = e.kind == 1 ? 0x7u : 0xFFFu;
    if ((e.seen & need) != need) return;  // a corner missing: left to the full reader
    // Entities come in runs on one layer: the last one is looked at first.
    std::int32_t id;
    if (lastId >= 0 && e.layer == r.layers[static_cast<std::size_t>(lastId)]) {
      id = lastId;
    } else {
      auto it = index.find(std::string(e.layer));
      if (it == index.end()) {
        id = static_cast<std::int32_t>(r.layers.size());
        r.layers.emplace_back(e.layer);
        index.emplace(r.layers.back(), id);
      } else {
        id = it->second;
      }
      lastId = id;
    }
    r.kinds.push_back(static_cast<std::int8_t>(e.kind));
    r.spans.push_back(static_cast<std::int64_t>(e.start));
    r.spans.push_back(static_cast<std::int64_t>(at));
    r.layerOf.push_back(id);
    r.colours.push_back(static_cast<std::int16_t>(e.colour));
    r.coords.insert(r.coords.end(), e.xyz, e.xyz + 12);
  };
  std::size_t pos = start;
  while (pos < end) {
    const std::size_t lineStart = pos;
    std::size_t nl = all.find('\n', pos);
    if (nl == std::string_view::npos || nl >= end) break;
    std::string_view codeText = all.substr(pos, nl - pos);
    pos = nl + 1;
    std::size_t nl2 = all.find('\n', pos);
    if (nl2 == std::string_view::npos || nl2 > end) nl2 = end;
    std::string_view value = all.substr(pos, nl2 - pos);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    pos = nl2 + 1;
    int code;
    if (!ParseInt(codeText, code)) {
      throw std::invalid_argument("a group code that is no number at offset " + std::to_string(lineStart));
    }
    if (code == 0) {
      close(lineStart);
      e = Entity();
      open = true;
      e.start = lineStart;
      const std::string_view type = Trim(value);
      e.kind = type == "POINT" ? 1 : type == "3DFACE" ? 2 : 0;
      continue;
    }
    if (code == 8) {
      // The name as the full reader takes it: blanks around it are part of it.
      e.layer = value;
      if (usedSet.insert(std::string(e.layer)).second) r.used.emplace_back(e.layer);
      continue;
    }
    if (e.kind == 0) continue;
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
  return r;
}

void CheckName(std::string_view name, const char* what) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw std::invalid_argument(std::string("the ") + what + " name holds a line break or a control character");
    }
  }
}

std::string FormatFaces(const double* c, std::size_t n, std::uint64_t firstHandle, std::string_view owner,
                        std::string_view layer, int colour) {
  CheckName(owner, "owner");
  CheckName(layer, "layer");
  std::string head = "330\n" + std::string(owner) + "\n100\nAcDbEntity\n  8\n" + std::string(layer) + "\n";
  if (colour != 256) head += " 62\n" + std::to_string(colour) + "\n";
  head += "100\nAcDbFace\n";
  static const char* const kCodes[12] = {" 10\n", " 20\n", " 30\n", " 11\n", " 21\n", " 31\n",
                                         " 12\n", " 22\n", " 32\n", " 13\n", " 23\n", " 33\n"};
  for (std::size_t k = 0; k < 9 * n; ++k) {
    if (!std::isfinite(c[k])) throw std::invalid_argument("a face corner is not a finite number");
  }
  std::string out;
  out.reserve(n * (head.size() + 300));
  for (std::size_t i = 0; i < n; ++i) {
    const double* f = c + 9 * i;
    out += "  0\n3DFACE\n  5\n";
    AppendHex(out, firstHandle + i);
    out += head;
    for (int k = 0; k < 12; ++k) {
      out += kCodes[k];
      AppendNumber(out, f[k < 9 ? k : k - 3]);
    }
  }
  return out;
}

std::string FormatPolyline(const double* p, std::size_t n, std::uint64_t handle, std::string_view owner,
                           std::string_view layer, int colour, bool closed, double width, double elevation) {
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
  AppendHex(out, handle);
  out += "330\n" + std::string(owner) + "\n100\nAcDbEntity\n  8\n" + std::string(layer) + "\n";
  if (colour != 256) out += " 62\n" + std::to_string(colour) + "\n";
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
