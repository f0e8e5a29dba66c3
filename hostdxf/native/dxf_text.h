#pragma once
// The text side of the native DXF scanner and writer, free of Python: the
// module wraps these, and the fuzz target calls them on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::dxf {

// The bulk entities found in the inside of an ENTITIES section, in the
// order they come: POINT (kind 1), 3DFACE (2) and, when asked, flat
// LWPOLYLINE (3).
struct ScanResult {
  std::vector<std::int8_t> kinds;
  std::vector<std::int64_t> spans;    // (n, 2): [start, end) of each entity's text
  std::vector<std::int32_t> layerOf;  // (n,): index into `layers`
  std::vector<std::string> layers;    // the layers of the entities found, each once
  std::vector<double> coords;         // (n, 12): corners x y z; a POINT fills the first three
  std::vector<std::int16_t> colours;  // (n,): 256 where the entity has none
  std::vector<std::string> used;      // every layer an entity names, in the order they first appear
  // The polylines, in the order they come: vertices vertexStart[k] to
  // vertexStart[k + 1] of xy (pairs), their flags, elevation, constant
  // width, lineweight (-1 BYLAYER) and handle (a view into the data).
  std::vector<std::int64_t> vertexStart{0};
  std::vector<double> xy;
  std::vector<std::int16_t> lineFlags, lineWeight;
  std::vector<double> lineElevation, lineWidth;
  std::vector<std::string_view> lineHandles;
};

// Scans data[start, end), which starts at a group code. Only entities of
// nothing but plain groups (no extension dictionary, no application data,
// every coordinate a finite number) are listed; the others are left to the
// full reader. With `polylines`, LWPOLYLINE entities drawn as plain lines
// are kept too (straight segments of one constant width, solid, in the
// world's plane, colour by index). A large section is scanned in `parts`
// ranges side by side (0: as many as the machine's cores, up to four,
// above 16 MB), with the result of one scan. Throws std::invalid_argument
// on a range outside the data or on a group code that is no number (with
// the line's offset).
ScanResult ScanEntities(std::string_view data, std::size_t start, std::size_t end, bool polylines = false,
                        std::size_t parts = 1);

// Layer and owner names go into the drawing as one line each: a line break
// (or another control character) would make the groups after it part of
// the next entity. Throws std::invalid_argument for such a name.
void CheckName(std::string_view name, const char* what);

// The text of 3DFACE entities for the model space of an R2000+ drawing:
// corners n x 3 x 3, each triangle's third corner repeated as its fourth;
// handles from firstHandle on, in hexadecimal as DXF writes them. The
// colour tag is left out for BYLAYER (256), the lineweight tag for BYLAYER
// (-1), as a CAD program writes them. Throws std::invalid_argument on a
// corner that is not finite, a bad name, colour or lineweight.
std::string FormatFaces(const double* corners, std::size_t n, std::uint64_t firstHandle, std::string_view owner,
                        std::string_view layer, int colour, int lineweight = -1);

// The text of one LWPOLYLINE through the plan points xy (n x 2) at one
// elevation, of constant width (drawing units) and lineweight (hundredths
// of a millimetre).
std::string FormatPolyline(const double* xy, std::size_t n, std::uint64_t handle, std::string_view owner,
                           std::string_view layer, int colour, bool closed, double width, double elevation,
                           int lineweight = -1);

}  // namespace vx::dxf
