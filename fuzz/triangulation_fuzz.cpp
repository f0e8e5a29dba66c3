// The triangulation pipeline as a host drives it (steps 111 to 116 through
// the dispatcher) on adversarial input: points on a coarse grid (duplicates,
// collinear runs, exact ties) or anywhere, break lines crossing and
// overlapping, an outline and hole points, at scales from tiny to huge. A
// run either fails with an error or returns triangles: 9 finite doubles
// each, as many as resultat says.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/variant/variant.h"
#include "tin/triangulation.h"
#include "ui/progress_bar.h"

using namespace vx;
using namespace vx::platform;

namespace {

std::vector<double> Points(fuzz::Bytes& in, std::size_t maxCount, double scale) {
  const std::size_t n = in.Below(static_cast<std::uint32_t>(maxCount + 1));
  std::vector<double> xyz;
  xyz.reserve(3 * n);
  for (std::size_t i = 0; i < n && !in.Empty(); ++i) {
    xyz.push_back(in.Coordinate(scale));
    xyz.push_back(in.Coordinate(scale));
    xyz.push_back(in.Coordinate(1.0));
  }
  return xyz;
}

// VX_FUZZ_VERBOSE=1 shows how each step ended (to check that seeds reach
// the triangulation rather than stopping at the first step).
bool Step(const char* code) {
  static const bool verbose = std::getenv("VX_FUZZ_VERBOSE") != nullptr;
  try {
    host::lance(code);
    if (verbose) std::fprintf(stderr, "  %s: resultat %d\n", code, host::Session().resultat);
    return true;
  } catch (const std::exception& e) {
    if (verbose) std::fprintf(stderr, "  %s failed: %s\n", code, e.what());
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpProcess(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::ResetSession();
  ui::CloseProgress();
  tin::LibereTriangulation();
  fuzz::Bytes in(data, size);
  static const double kScales[] = {1.0, 1e-3, 0.1, 1000.0, 1e6};
  const double scale = kScales[in.Below(5)];
  auto& s = host::Session();
  bool ok = Step("111");
  s.AXPoints = MakeDoubleArray(Points(in, 300, scale));
  ok = Step("113") && ok;
  const std::size_t lines = in.Below(12);
  for (std::size_t i = 0; i < lines && !in.Empty(); ++i) {
    s.AXPoints = MakeDoubleArray(Points(in, 10, scale));
    s.AXData = MakeVarArray({Variant(static_cast<std::int32_t>(in.Flag() ? -1 : 0))});
    Step("112");
  }
  if (in.Flag()) {
    s.AXPoints = MakeDoubleArray(Points(in, 8, scale));
    s.AXData = MakeVarArray({Variant(static_cast<std::int32_t>(-1))});
    Step("114");
  }
  if (in.Flag()) {
    s.AXPoints = MakeDoubleArray(Points(in, 4, scale));
    Step("115");
  }
  s.AXData = MakeVarArray({Variant("plan")});
  if (Step("116") && s.resultat > 0) {
    const SafeArray* out = s.AXPoints.Array();
    fuzz::Check(out && out->Doubles(), "the triangles come back as doubles");
    const auto& d = *out->Doubles();
    fuzz::Check(d.size() == 9 * static_cast<std::size_t>(s.resultat), "9 doubles per triangle counted in resultat");
    for (const double v : d) fuzz::Check(std::isfinite(v), "triangle corners are finite");
  }
  (void)ok;
  ui::CloseProgress();
  tin::LibereTriangulation();
  host::ResetSession();
  return 0;
}
