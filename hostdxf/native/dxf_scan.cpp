// The Python side of the native DXF scanner and writer (dxf_text.h): the
// results as numpy arrays, the text as bytes, the interpreter's lock
// released while the text is worked on.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf_text.h"
#include "line_raster.h"

namespace py = pybind11;

namespace {

template <class T>
py::array_t<T> ArrayOf(const std::vector<T>& v, py::ssize_t rows, py::ssize_t columns = 0) {
  py::array_t<T> a = columns ? py::array_t<T>({rows, columns}) : py::array_t<T>(rows);
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

// Returns (kinds int8 (n,), spans int64 (n, 2), layer index int32 (n,),
// layer names, coordinates float64 (n, 12), colour int16 (n,): 256 where
// the entity has none, and the layers that entities name in the order they
// first appear); with `polylines` an eighth item gives, for the polylines
// kept, (vertex offsets int64 (m + 1,), vertices float64 (v, 2), flags
// int16 (m,), elevation float64 (m,), constant width float64 (m,),
// lineweight int16 (m,), handles). Raises ValueError on a malformed group
// code, with the line's offset.
py::tuple ScanEntities(const py::bytes& blob, std::size_t start, std::size_t end, bool polylines, std::size_t parts) {
  const std::string_view all = blob;
  vx::dxf::ScanResult r;
  {
    py::gil_scoped_release release;
    r = vx::dxf::ScanEntities(all, start, end, polylines, parts);
  }
  const auto n = static_cast<py::ssize_t>(r.kinds.size());
  py::tuple head = py::make_tuple(ArrayOf(r.kinds, n), ArrayOf(r.spans, n, 2), ArrayOf(r.layerOf, n), r.layers,
                                  ArrayOf(r.coords, n, 12), ArrayOf(r.colours, n), r.used);
  if (!polylines) return head;
  const auto m = static_cast<py::ssize_t>(r.lineFlags.size());
  py::list handles;
  for (const auto& h : r.lineHandles) handles.append(py::str(h.data(), h.size()));
  return py::make_tuple(head[0], head[1], head[2], head[3], head[4], head[5], head[6],
                        py::make_tuple(ArrayOf(r.vertexStart, m + 1),
                                       ArrayOf(r.xy, static_cast<py::ssize_t>(r.xy.size() / 2), 2),
                                       ArrayOf(r.lineFlags, m), ArrayOf(r.lineElevation, m), ArrayOf(r.lineWidth, m),
                                       ArrayOf(r.lineWeight, m), handles));
}

py::bytes FormatFaces(const py::array_t<double, py::array::c_style | py::array::forcecast>& corners,
                      std::uint64_t first_handle, const std::string& owner, const std::string& layer, int colour,
                      int lineweight) {
  if (corners.ndim() != 3 || corners.shape(1) != 3 || corners.shape(2) != 3) {
    throw py::value_error("the corners must be an array (n, 3, 3)");
  }
  const auto n = static_cast<std::size_t>(corners.shape(0));
  std::string out;
  {
    py::gil_scoped_release release;
    out = vx::dxf::FormatFaces(corners.data(), n, first_handle, owner, layer, colour, lineweight);
  }
  return py::bytes(out);
}

py::bytes FormatPolyline(const py::array_t<double, py::array::c_style | py::array::forcecast>& xy, std::uint64_t handle,
                         const std::string& owner, const std::string& layer, int colour, bool closed, double width,
                         double elevation, int lineweight) {
  if (xy.ndim() != 2 || xy.shape(1) != 2) throw py::value_error("the vertices must be an array (n, 2)");
  return py::bytes(vx::dxf::FormatPolyline(xy.data(), static_cast<std::size_t>(xy.shape(0)), handle, owner, layer,
                                           colour, closed, width, elevation, lineweight));
}

// The coverage image (float32, rows x cols) of the polylines xy[starts[k]]
// to xy[starts[k + 1] - 1] stroked `width` pixels wide, through the affine
// map (a, b, c, d, e, f) from drawing units to pixels (row 0 at the top).
py::array_t<float> StrokeCoverage(const py::array_t<double, py::array::c_style | py::array::forcecast>& xy,
                                  const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& starts,
                                  const std::vector<double>& affine, double width, int rows, int cols) {
  if (xy.ndim() != 2 || xy.shape(1) != 2) throw py::value_error("the vertices must be an array (n, 2)");
  if (starts.ndim() != 1 || starts.shape(0) < 1) throw py::value_error("the line starts must be an array (m + 1,)");
  if (affine.size() != 6) throw py::value_error("the map to pixels takes six numbers");
  if (rows < 0 || cols < 0 || static_cast<double>(rows) * cols > 4.0e8) {
    throw py::value_error("the picture's size in pixels is out of range");
  }
  const auto lines = static_cast<std::size_t>(starts.shape(0) - 1);
  std::vector<float> out;
  {
    py::gil_scoped_release release;
    out = vx::raster::StrokeCoverage(xy.data(), static_cast<std::size_t>(xy.shape(0)), starts.data(), lines,
                                     affine.data(), width, vx::raster::Canvas{rows, cols});
  }
  return ArrayOf(out, rows, cols);
}

}  // namespace

void RegisterDxfScan(py::module_& m) {
  m.def("scan_dxf_entities", &ScanEntities, py::arg("data"), py::arg("start"), py::arg("end"),
        py::arg("polylines") = false, py::arg("parts") = 0);
  m.def("format_dxf_faces", &FormatFaces, py::arg("corners"), py::arg("first_handle"), py::arg("owner"),
        py::arg("layer"), py::arg("colour"), py::arg("lineweight") = -1);
  m.def("format_dxf_polyline", &FormatPolyline, py::arg("xy"), py::arg("handle"), py::arg("owner"), py::arg("layer"),
        py::arg("colour"), py::arg("closed"), py::arg("width"), py::arg("elevation"), py::arg("lineweight") = -1);
  m.def("stroke_coverage", &StrokeCoverage, py::arg("xy"), py::arg("starts"), py::arg("affine"), py::arg("width"),
        py::arg("rows"), py::arg("cols"));
}
