// The native DXF scanner and writer as the host calls them: arrays in and
// out, without the interpreter's lock while the text is read or written
// (the work itself is in dxf_text.cpp).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf_text.h"

namespace py = pybind11;

namespace {

template <typename T>
void CopyInto(py::array_t<T>& a, const std::vector<T>& v) {
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
}

// Returns (kinds int8 (n,), spans int64 (n, 2), layer index int32 (n,),
// layer names, coordinates float64 (n, 12), colour int16 (n,): 256 where
// the entity has none, and the layers that entities name in the order they
// first appear); raises ValueError on a malformed group code, with the
// line's offset.
py::tuple ScanEntities(const py::bytes& blob, std::size_t start, std::size_t end) {
  const std::string_view all = blob;
  vx::dxf::ScanResult r;
  {
    py::gil_scoped_release release;
    r = vx::dxf::ScanEntities(all, start, end);
  }
  const auto n = static_cast<py::ssize_t>(r.kinds.size());
  py::array_t<std::int8_t> k(n);
  py::array_t<std::int64_t> s({n, static_cast<py::ssize_t>(2)});
  py::array_t<std::int32_t> l(n);
  py::array_t<double> c({n, static_cast<py::ssize_t>(12)});
  py::array_t<std::int16_t> colour(n);
  CopyInto(k, r.kinds);
  CopyInto(s, r.spans);
  CopyInto(l, r.layerOf);
  CopyInto(c, r.coords);
  CopyInto(colour, r.colours);
  return py::make_tuple(k, s, l, r.layers, c, colour, r.used);
}

py::bytes FormatFaces(const py::array_t<double, py::array::c_style | py::array::forcecast>& corners,
                      std::uint64_t first_handle, const std::string& owner, const std::string& layer, int colour) {
  if (corners.ndim() != 3 || corners.shape(1) != 3 || corners.shape(2) != 3) {
    throw py::value_error("the corners must be an array (n, 3, 3)");
  }
  const auto n = static_cast<std::size_t>(corners.shape(0));
  const double* c = corners.data();
  std::string out;
  {
    py::gil_scoped_release release;
    out = vx::dxf::FormatFaces(c, n, first_handle, owner, layer, colour);
  }
  return py::bytes(out);
}

py::bytes FormatPolyline(const py::array_t<double, py::array::c_style | py::array::forcecast>& xy, std::uint64_t handle,
                         const std::string& owner, const std::string& layer, int colour, bool closed, double width,
                         double elevation) {
  if (xy.ndim() != 2 || xy.shape(1) != 2) throw py::value_error("the vertices must be an array (n, 2)");
  return py::bytes(vx::dxf::FormatPolyline(xy.data(), static_cast<std::size_t>(xy.shape(0)), handle, owner, layer,
                                           colour, closed, width, elevation));
}

}  // namespace

void RegisterDxfScan(py::module_& m) {
  m.def("scan_dxf_entities", &ScanEntities, py::arg("data"), py::arg("start"), py::arg("end"));
  m.def("format_dxf_faces", &FormatFaces, py::arg("corners"), py::arg("first_handle"), py::arg("owner"),
        py::arg("layer"), py::arg("colour"));
  m.def("format_dxf_polyline", &FormatPolyline, py::arg("xy"), py::arg("handle"), py::arg("owner"), py::arg("layer"),
        py::arg("colour"), py::arg("closed"), py::arg("width"), py::arg("elevation"));
}
