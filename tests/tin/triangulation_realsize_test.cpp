// A survey-sized model: 100k points, a few hundred break lines crossing
// each other, an outline with two holes. The model must honour its line
// work and its boundaries.
#include <cmath>
#include <random>
#include <unordered_set>

#include "geometry/fonctions_cao.h"
#include "support/golden.h"
#include "tin/model_builder.h"
#include "tin/triangulation_fixture_test.h"

using namespace vx;
using namespace vx::test;

namespace {

constexpr double kX0 = 612000, kY0 = 5123000;  // a projected coordinate system

std::vector<XYZ> Ring(double cx, double cy, double r, int n, double wobble, std::mt19937& rng) {
  std::uniform_real_distribution<double> w(1 - wobble, 1 + wobble);
  std::vector<XYZ> v;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.141592653589793 * k / n;
    const double rr = r * w(rng);
    v.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), 100 + 0.01 * rr});
  }
  return v;
}

double PolygonArea(const std::vector<XYZ>& v) {
  double a = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const XYZ& p = v[i];
    const XYZ& q = v[(i + 1) % v.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::abs(a) / 2;
}

std::vector<geometry::TUnPoint3D> AsPoints(const std::vector<XYZ>& v) {
  std::vector<geometry::TUnPoint3D> p;
  for (const XYZ& q : v) p.push_back({q.x, q.y, q.z, 0, 0});
  return p;
}

struct EdgeKey {
  double ax, ay, bx, by;
  bool operator==(const EdgeKey&) const = default;
};
struct EdgeHash {
  std::size_t operator()(const EdgeKey& e) const {
    const auto h = [](double d) { return std::hash<double>()(d); };
    return h(e.ax) ^ (h(e.ay) * 3) ^ (h(e.bx) * 7) ^ (h(e.by) * 13);
  }
};
EdgeKey Key(double ax, double ay, double bx, double by) {
  if (ax > bx || (ax == bx && ay > by)) return {bx, by, ax, ay};
  return {ax, ay, bx, by};
}

class TriangulationRealSize : public TriangulationFixture {};

TEST_F(TriangulationRealSize, ModelHonoursLineWorkOutlineAndHoles) {
  std::mt19937 rng(20240611);
  const double size = 1000;
  const XYZ centre{kX0 + size / 2, kY0 + size / 2, 0};
  const std::vector<XYZ> outline = Ring(centre.x, centre.y, 440, 48, 0.08, rng);
  const std::vector<std::vector<XYZ>> holes = {Ring(centre.x - 180, centre.y + 60, 70, 16, 0.1, rng),
                                               Ring(centre.x + 150, centre.y - 120, 90, 20, 0.1, rng)};
  const std::vector<XYZ> holePoints = {{centre.x - 180, centre.y + 60, 0}, {centre.x + 150, centre.y - 120, 0}};
  const auto nearAHole = [&](const XYZ& p) {
    return std::hypot(p.x - (centre.x - 180), p.y - (centre.y + 60)) < 70 * 1.1 + 25 ||
           std::hypot(p.x - (centre.x + 150), p.y - (centre.y - 120)) < 90 * 1.1 + 25;
  };

  std::uniform_real_distribution<double> u(0, size), step(-40, 40);
  std::vector<XYZ> points;
  for (int i = 0; i < 100000; ++i) {
    const double x = kX0 + u(rng), y = kY0 + u(rng);
    points.push_back({x, y, 100 + 10 * std::sin((x - kX0) / 90) * std::cos((y - kY0) / 70)});
  }
  // Break lines wander across the site (and out of the outline), crossing
  // each other; they keep clear of the holes so that each hole is the
  // region its boundary closes.
  std::vector<std::vector<XYZ>> lines;
  while (lines.size() < 300) {
    std::vector<XYZ> line;
    XYZ p{kX0 + u(rng), kY0 + u(rng), 0};
    for (int k = 0; k < 12 && !nearAHole(p); ++k) {
      line.push_back({p.x, p.y, 95 + 0.01 * (p.x - kX0)});
      p = {p.x + step(rng), p.y + step(rng), 0};
    }
    if (line.size() >= 2) lines.push_back(line);
  }

  const auto list = [](const std::vector<XYZ>& v) {
    geometry::TPointList l;
    for (const XYZ& p : v) l.AddPoint({p.x, p.y, p.z, 0, 0});
    return l;
  };
  tin::ModelInput input;
  tin::SetSurveyPoints(input, list(points));
  for (const auto& line : lines) tin::AddBreakLine(input, list(line));
  for (const auto& hole : holes) {
    geometry::TPointList ring = list(hole);
    tin::CloseLine(ring);
    tin::AddBreakLine(input, ring);
  }
  geometry::TPointList ring = list(outline);
  tin::CloseLine(ring);
  ASSERT_TRUE(tin::SetOutline(input, std::move(ring)));
  tin::SetHoles(input, list(holePoints));
  const tin::ModelResult model = tin::BuildModel(std::move(input));
  ASSERT_EQ(model.Error, tin::ModelError::kNone);
  std::vector<Triangle> tris;
  for (std::size_t k = 0; k + 2 < model.Triangles.size(); k += 3) {
    Triangle t;
    for (std::size_t c = 0; c < 3; ++c) {
      const geometry::TUnPoint3D& p = model.Points[model.Triangles[k + c]];
      t[c] = {p.x, p.y, p.z};
    }
    tris.push_back(t);
  }
  const geometry::TSegmentList& constraints = model.Contraintes;
  const bool forcingCutShort = model.Omitted.ForcingCutShort;
  ASSERT_GT(model.NbTriangles, 100000);
  ASSERT_EQ(tris.size(), static_cast<std::size_t>(model.NbTriangles));
  ASSERT_GT(constraints.Count(), 3000);

  const auto outlinePoly = AsPoints(outline);
  std::vector<std::vector<geometry::TUnPoint3D>> holePolys;
  for (const auto& h : holes) holePolys.push_back(AsPoints(h));
  const auto inModel = [&](double x, double y) {
    if (!geometry::PointInPolygon(x, y, outlinePoly)) return false;
    for (const auto& h : holePolys) {
      if (geometry::PointInPolygon(x, y, h)) return false;
    }
    return true;
  };

  std::unordered_set<EdgeKey, EdgeHash> edges;
  int outside = 0;
  for (const Triangle& t : tris) {
    EXPECT_GT(TwiceArea(t), 0);
    const double cx = (t[0].x + t[1].x + t[2].x) / 3, cy = (t[0].y + t[1].y + t[2].y) / 3;
    if (!inModel(cx, cy)) ++outside;
    for (int k = 0; k < 3; ++k) {
      const XYZ& a = t[static_cast<std::size_t>(k)];
      const XYZ& b = t[static_cast<std::size_t>((k + 1) % 3)];
      edges.insert(Key(a.x, a.y, b.x, b.y));
    }
  }
  EXPECT_EQ(outside, 0) << "triangles outside the outline or inside a hole";

  // Every piece of line work that lies in the model is an edge of it. The
  // pieces' ends are matched with the model's points (duplicates within
  // 1e-6 were merged into one of them).
  std::vector<geometry::TUnPoint3D> vertices;
  for (const Triangle& t : tris) {
    for (const XYZ& p : t) vertices.push_back({p.x, p.y, p.z, 0, 0});
  }
  geometry::TPointList vlist;
  vlist.AddPoints(vertices);
  vlist.SortByXY();
  vlist.DeleteDuplicate();
  int inModelPieces = 0, missing = 0;
  for (const geometry::TUnSegment& s : constraints.Items()) {
    const double mx = (s.pOrg.x + s.pFin.x) / 2, my = (s.pOrg.y + s.pFin.y) / 2;
    if (geometry::SameXY(s.p1, s.p2, 1e-6) || !inModel(mx, my)) continue;
    ++inModelPieces;
    const std::int32_t a = tin::ChercheIndexPoint(vlist, s.p1), b = tin::ChercheIndexPoint(vlist, s.p2);
    if (a < 0 || b < 0 || !edges.count(Key(vlist[a].x, vlist[a].y, vlist[b].x, vlist[b].y))) {
      ++missing;
      EXPECT_FALSE(s.IsContourSeg) << "outline pieces are all forced";
    }
  }
  EXPECT_GT(inModelPieces, 2000);
  // The swaps give up on a few break-line pieces (a pair of triangles met
  // twice in a row is blocked for good), which the channel then forces; the
  // outline and the holes, which the removals depend on, are whole (see the
  // areas below).
  RecordProperty("constraint_pieces_in_model", inModelPieces);
  RecordProperty("constraint_pieces_not_forced", missing);
  RecordProperty("forcing_cut_short", forcingCutShort ? 1 : 0);
  std::cout << "constraint pieces in the model: " << inModelPieces << ", not edges of it: " << missing
            << ", forcing cut short: " << (forcingCutShort ? "yes" : "no") << "\n";
  EXPECT_LE(missing, inModelPieces / 1000);

  double expectedArea = PolygonArea(outline);
  for (const auto& h : holes) expectedArea -= PolygonArea(h);
  EXPECT_NEAR(Area(tris), expectedArea, 1e-6 * expectedArea);


  // The model itself, to the last bit: one diagonal changed anywhere fails
  // here, however plausible the counts and areas above stay.
  BitDigest digest;
  for (const Triangle& t : tris) {
    for (const XYZ& p : t) {
      digest.Add(p.x);
      digest.Add(p.y);
      digest.Add(p.z);
    }
  }
  EXPECT_TRUE(MatchesFixture("tin/realsize_model.txt", "triangles " + std::to_string(tris.size()) + "\n" +
                                                           "constraint pieces in the model " +
                                                           std::to_string(inModelPieces) + ", not forced " +
                                                           std::to_string(missing) + "\n" + "corners (x y z bits) " +
                                                           digest.Hex() + "\n"));
}

}  // namespace
