// The host's readers and writer of exchange files at survey scale, as the
// host calls them: arrays in and out, one Python object per distinct text
// rather than per line (the reading itself is in exchange_text.cpp).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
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

#include "exchange_text.h"

namespace py = pybind11;

namespace {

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
  const std::string_view text = data;
  std::optional<vx::exchange::PointRows> found = vx::exchange::ReadPoints(text, format, delim, start, firstLine);
  if (!found) return py::none();
  const vx::exchange::PointRows& rows = *found;
  // The texts are UTF-8 when all of them are; a file with one text that is
  // not was written in the controller's code page.
  std::string encoding = encodingArg;
  if (encoding == "auto") encoding = rows.utf8 ? "utf-8" : "cp1252";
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
  py::array_t<std::int64_t> lineArr(static_cast<py::ssize_t>(rows.lines.size()));
  if (!rows.lines.empty()) {
    std::memcpy(lineArr.mutable_data(), rows.lines.data(), rows.lines.size() * sizeof(std::int64_t));
  }
  return py::make_tuple(Matrix(rows.xyz, 3), rows.hasNames ? shortTexts(rows.names) : py::object(py::none()),
                        rows.hasDescs ? py::object(strings(rows.descs, true)) : py::object(py::none()), lineArr);
}

// --- LandXML ---------------------------------------------------------------

// Reads a LandXML file; returns (linear unit or None, [surface tuples]).
// A fault raises ValueError whose text follows the file's name.
py::object ReadLandXML(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error(std::string(" cannot be read: ") + std::strerror(errno));
  vx::exchange::LandXmlDocument doc;
  {
    py::gil_scoped_release unlocked;
    try {
      vx::exchange::LandXmlReader reader;
      std::vector<char> buf(1 << 20);
      while (true) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), file);
        if (std::ferror(file)) throw std::runtime_error(std::string(" cannot be read: ") + std::strerror(errno));
        const bool last = n < buf.size();
        reader.Feed(buf.data(), n, last);
        if (last) break;
      }
      doc = reader.Finish();
    } catch (...) {
      std::fclose(file);
      throw;
    }
  }
  std::fclose(file);
  py::list out;
  for (vx::exchange::LandXmlSurface& s : doc.surfaces) {
    const auto width = static_cast<py::ssize_t>(s.width);
    std::vector<double> xyz(s.nez.size());
    for (std::size_t i = 0; i < s.nez.size(); i += 3) {
      xyz[i] = s.nez[i + 1];
      xyz[i + 1] = s.nez[i];
      xyz[i + 2] = s.nez[i + 2];
    }
    py::array_t<std::int64_t> faces({static_cast<py::ssize_t>(s.faces.size()) / width, width});
    if (!s.faces.empty()) std::memcpy(faces.mutable_data(), s.faces.data(), s.faces.size() * sizeof(std::int64_t));
    py::list ids(s.ids.size());
    for (std::size_t i = 0; i < s.ids.size(); ++i) ids[i] = py::str(s.ids[i]);
    py::dict stated;
    for (const auto& [key, value] : s.stated) stated[py::str(key)] = value;
    out.append(py::make_tuple(s.name, Matrix(xyz, 3), ids, faces, s.invisible, stated));
  }
  return py::make_tuple(doc.unit.empty() ? py::object(py::none()) : py::object(py::str(doc.unit)), out);
}

// --- writing ---------------------------------------------------------------

// The <Pnts> and <Faces> blocks of one surface: points (n, 3) x y z are
// written N E Z, ids from 1; faces (m, 3) are indices into the points.
void WriteBlocks(const std::string& path, py::array_t<double, py::array::c_style | py::array::forcecast> points,
                 py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> faces) {
  if (points.ndim() != 2 || points.shape(1) != 3 || faces.ndim() != 2 || faces.shape(1) != 3)
    throw std::invalid_argument("points and faces are (n, 3) arrays");
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) throw std::runtime_error(std::strerror(errno));
  bool ok = false;
  try {
    py::gil_scoped_release unlocked;
    ok = vx::exchange::WriteBlocks(file, points.data(), static_cast<std::size_t>(points.shape(0)), faces.data(),
                                   static_cast<std::size_t>(faces.shape(0)));
  } catch (...) {
    std::fclose(file);
    throw;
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
