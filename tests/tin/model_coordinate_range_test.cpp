// Coordinates the fixed tolerances of the model cannot serve are refused
// before any stage runs, wherever they come from, and step 116 says so; a
// survey at the edge of the range is built as usual.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tin/model_builder.h"
#include "tin/triangulation_fixture_test.h"

using namespace vx;
using geometry::TPointList;
using geometry::TUnPoint3D;

namespace {

TPointList Pts(std::initializer_list<TUnPoint3D> pts) {
  TPointList l;
  for (const TUnPoint3D& p : pts) l.AddPoint(p);
  return l;
}

// A square survey offset by (e, n), with a break line across it and,
// through `far`, one position moved to (x, y).
tin::ModelInput Survey(double e, double n, const std::function<void(tin::ModelInput&)>& far) {
  tin::ModelInput in;
  tin::SetSurveyPoints(in, Pts({{e, n, 1}, {e + 10, n, 2}, {e + 10, n + 10, 3}, {e, n + 10, 4}, {e + 5, n + 4, 5}}));
  tin::AddBreakLine(in, Pts({{e + 1, n + 1, 1}, {e + 9, n + 8, 2}}));
  far(in);
  return in;
}

TEST(ModelCoordinateRange, FarPositionsAreRefusedWhereverTheyComeFrom) {
  const double big = 2.5e255;
  const struct {
    const char* what;
    std::function<void(tin::ModelInput&)> far;
  } cases[] = {
      {"a survey point", [&](tin::ModelInput& in) { in.Points.AddPoint({3, -big, 0}); }},
      {"a break-line vertex",
       [&](tin::ModelInput& in) { tin::AddBreakLine(in, Pts({{2, 2, 0}, {-2.5e9, 3, 0}})); }},
      // Survey points given after the line replace its vertices: the
      // segment alone still holds the far end.
      {"a break-line end the survey points replaced",
       [&](tin::ModelInput& in) {
         tin::AddBreakLine(in, Pts({{2, 2, 0}, {3, 1.1e9, 0}}));
         tin::SetSurveyPoints(in, Pts({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}}));
       }},
      {"an outline vertex",
       [&](tin::ModelInput& in) { tin::SetOutline(in, Pts({{-1, -1, 0}, {11, -1, 0}, {11, 2e9, 0}, {-1, -1, 0}})); }},
      {"a hole point", [&](tin::ModelInput& in) { tin::SetHoles(in, Pts({{5, -big, 0}})); }},
      // Two crossing lines with altitudes at the ends of the range of
      // doubles: the crossing's altitude would overflow.
      {"an altitude", [&](tin::ModelInput& in) { tin::AddBreakLine(in, Pts({{1, 9, 1.7e308}, {9, 1, -1.7e308}})); }},
  };
  for (const auto& c : cases) {
    const tin::ModelResult r = tin::BuildModel(Survey(0, 0, c.far));
    EXPECT_EQ(r.Error, tin::ModelError::kCoordinateRange) << c.what;
    EXPECT_TRUE(r.Triangles.empty()) << c.what;
  }
}

TEST(ModelCoordinateRange, SurveysUpToTheLimitAreBuilt) {
  for (const double offset : {0.0, 5e6, 9.9999999e8, -9.9999999e8}) {
    const tin::ModelResult r = tin::BuildModel(Survey(offset, offset, [](tin::ModelInput&) {}));
    EXPECT_EQ(r.Error, tin::ModelError::kNone) << offset;
    EXPECT_GE(r.NbTriangles, 4) << offset;
  }
}

class ModelCoordinateRangeSteps : public test::TriangulationFixture {};

TEST_F(ModelCoordinateRangeSteps, Step116RefusesWithItsMessage) {
  UseScript(platform::script::Script());
  Start();
  Points({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}});
  BreakLine({{1, 1, 0}, {-2.5e255, -2.4e253, 0}});
  const auto tris = Compute();
  EXPECT_EQ(host::Session().resultat, -1);
  EXPECT_TRUE(tris.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(716)});
  EXPECT_EQ(tin::CurrentTriangulation(), nullptr) << "the run is released";
  EXPECT_FALSE(ui::ProgressIsOpen());
}

}  // namespace
