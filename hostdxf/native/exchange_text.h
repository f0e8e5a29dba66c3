#pragma once
// The text side of the native exchange readers and writer (point files,
// LandXML), free of Python: the module wraps these, and the fuzz target
// calls them on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::exchange {

// --- point files -------------------------------------------------------------

struct PointRows {
  std::vector<double> xyz;                 // (n, 3)
  std::vector<std::int64_t> lines;         // (n,): the line each point was read from
  std::vector<std::string_view> names;     // (n,) when the format has P, into the text
  std::vector<std::string_view> descs;     // (n,) when the format has D, into the text
  bool hasNames = false, hasDescs = false;
  bool utf8 = true;                        // every name and description is UTF-8
};

// The rows of a point file from `start` on: `format` names the columns
// (P N E Z D X Y; a last D takes the rest of the line), `delim` is the
// separator or -1 for runs of blanks. Nothing where any line is not plainly
// of the format, so that the caller can say which and why, and where a
// line holds a character the Python reader takes as a line break or a
// blank and this one would not (\r alone, \f, a no-break space, ...):
// both readers then give the same points. Throws
// std::invalid_argument for a format that is no format.
std::optional<PointRows> ReadPoints(std::string_view text, std::string_view format, int delim, std::size_t start,
                                    int firstLine);

bool ValidUtf8(std::string_view s);

// --- LandXML -----------------------------------------------------------------

struct LandXmlSurface {
  std::string name;
  std::vector<double> nez;            // (n, 3) as the file has them: northing, easting, elevation
  std::vector<std::string> ids;       // (n,)
  std::vector<std::int64_t> faces;    // (m, width): indices into the points, -1 pads a triangle
  int width = 3;                      // 4 where one face is a quad
  int invisible = 0;                  // faces marked invisible, left out
  std::vector<std::pair<std::string, double>> stated;  // the figures of the definition
};

struct LandXmlDocument {
  std::string unit;  // empty where the file names none
  std::vector<LandXmlSurface> surfaces;
};

// Reads a LandXML text given in pieces, as it comes from the file. A fault
// throws std::invalid_argument with a text that follows the file's name
// (" is damaged and cannot be read: ..., line 3, column 7").
class LandXmlReader {
 public:
  LandXmlReader();
  ~LandXmlReader();
  LandXmlReader(const LandXmlReader&) = delete;
  LandXmlReader& operator=(const LandXmlReader&) = delete;
  void Feed(const char* data, std::size_t size, bool last);
  LandXmlDocument Finish();  // after the last piece

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the <Pnts> and <Faces> blocks of one surface: points (n, 3) x y z
// written N E Z with ids from 1, faces (m, 3) indices into the points.
// Throws std::invalid_argument, before writing anything, for a point that
// is not finite or a face that names no point; returns false where the file
// did not take all of it.
bool WriteBlocks(std::FILE* file, const double* points, std::size_t np, const std::int64_t* faces, std::size_t nf);

}  // namespace vx::exchange
