#include "tin/model_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/large_pages.h"

namespace vx::tin {

namespace {

using geometry::TUnPoint3D;
using geometry::TUnSegment;

struct PlanHash {
  std::size_t operator()(const std::pair<double, double>& p) const {
    return std::hash<double>()(p.first) * 1000003u ^ std::hash<double>()(p.second);
  }
};

// Forwards to the caller's observer, when there is one.
class Reporter {
 public:
  Reporter(ModelObserver* observer, const ModelState& state) : observer_(observer), state_(state) {}
  void Stage(const char* name) const {
    if (observer_) observer_->Stage(name, state_);
  }
  void Advance() const {
    if (observer_) observer_->Advance();
  }
  void SetPosition(std::int32_t position) const {
    if (observer_) observer_->SetPosition(position);
  }

 private:
  ModelObserver* observer_;
  const ModelState& state_;
};

// Points inside constraint segments go (SuppPointsSurSegments), except the
// ends of other segments: the tolerance of that test is on a cross product,
// not a distance, so on short pieces it reaches points well off the line,
// crossing points among them, and a segment whose end has gone cannot be
// forced at all (the whole model was then lost). Such an end stays where it
// stood in the list.
void KeepConstraintEnds(TPointList& points, const TSegmentList& segs) {
  std::unordered_set<std::pair<double, double>, PlanHash> ends;
  for (const TUnSegment& s : segs.Items()) {
    ends.emplace(s.p1.x, s.p1.y);
    ends.emplace(s.p2.x, s.p2.y);
  }
  TPointList original = points;
  SuppPointsSurSegments(points, segs);
  if (points.Count() == original.Count()) return;
  const auto kept = points.Points();
  std::vector<TUnPoint3D> merged;
  merged.reserve(static_cast<std::size_t>(original.Count()));
  std::size_t next = 0;
  bool restored = false;
  for (const TUnPoint3D& p : original.Points()) {
    if (next < kept.size() && geometry::IdenticalPoints(p, kept[next])) {
      merged.push_back(p);
      ++next;
    } else if (ends.count({p.x, p.y}) != 0) {
      merged.push_back(p);
      restored = true;
    }
  }
  if (!restored) return;
  TPointList result;
  result.SetCapacity(geometry::CapacityAfterAdds(static_cast<std::int32_t>(merged.size())));
  result.AddPoints(std::span<const TUnPoint3D>(merged.data(), merged.size()));
  points = std::move(result);
}

}  // namespace

namespace {

constexpr auto kByXY = [](const TUnPoint3D& l, const TUnPoint3D& r) { return geometry::ComparePointsXY(l, r); };

// One range of geometry::QuickSort, its large parts partitioned by more
// threads: the partitions are the sort's own, made the same way, and
// disjoint, so the order is the sort's as long as its budget of visits
// would not have run out. `visits` sums what every range spent; past
// `budget` the caller sorts again the plain way.
template <class T, class Compare>
void SortRange(T* items, std::ptrdiff_t lo, std::ptrdiff_t hi, int spawn, std::int64_t budget,
               std::atomic<std::int64_t>& visits, Compare compare) {
  constexpr std::ptrdiff_t kAlone = 1 << 15;
  std::vector<std::thread> helpers;
  while (lo < hi) {
    if (visits.load(std::memory_order_relaxed) > budget) break;
    if (spawn <= 0 || hi - lo < kAlone) {
      std::int64_t left = budget - visits.load(std::memory_order_relaxed);
      const std::int64_t start = left;
      geometry::sort_detail::QuickSort(items, lo, hi, compare, left);
      // A part that spent what was left has merged: the sum says so.
      visits.fetch_add(left < 0 ? budget + 1 : start - left, std::memory_order_relaxed);
      break;
    }
    visits.fetch_add(hi - lo + 1, std::memory_order_relaxed);
    const T pivot = items[lo + (hi - lo) / 2];
    std::ptrdiff_t i = lo;
    std::ptrdiff_t j = hi;
    do {
      while (i < hi && compare(items[i], pivot) == -1) ++i;
      while (j > lo && compare(items[j], pivot) == 1) --j;
      if (i <= j) {
        if (i != j) std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) {
      // The lower part goes to a thread of its own, with a share of the
      // threads still to start; this one goes on with the upper part.
      const int given = (spawn - 1) / 2;
      try {
        helpers.emplace_back(SortRange<T, Compare>, items, lo, j, given, budget, std::ref(visits), compare);
        spawn -= 1 + given;
      } catch (const std::system_error&) {
        spawn = 0;
        SortRange(items, lo, j, 0, budget, visits, compare);
      }
    }
    lo = i;
  }
  for (std::thread& h : helpers) h.join();
}

// geometry::QuickSort's order with four threads; false, and the items in
// some other order, where its budget would have run out.
template <class T, class Compare>
bool SortOnThreads(T* items, std::size_t n, Compare compare) {
  if (n < 2) return true;
  std::int64_t levels = 1;
  while ((std::int64_t{1} << levels) < static_cast<std::int64_t>(n)) ++levels;
  const std::int64_t budget = 3 * static_cast<std::int64_t>(n) * levels + 1024;
  std::atomic<std::int64_t> visits{0};
  SortRange(items, 0, static_cast<std::ptrdiff_t>(n) - 1, 3, budget, visits, compare);
  return visits.load() <= budget;
}

}  // namespace

void SortSurveyByXY(TPointList& points) {
  const std::span<TUnPoint3D> pts = points.Points();
  const std::size_t n = pts.size();
  if (n < (std::size_t{1} << 17)) {
    points.SortByXY();
    return;
  }
  platform::LargeVector<TUnPoint3D> original(pts.begin(), pts.end());
  if (!SortOnThreads(pts.data(), n, kByXY)) {
    // An order that defeats the pivots: the plain sort, merges and all.
    std::copy(original.begin(), original.end(), pts.begin());
    points.SortByXY();
  }
}

void SortPointsByXY(TPointList& points) {
  const std::span<TUnPoint3D> pts = points.Points();
  const std::size_t n = pts.size();
  if (n < 2) return;
  struct Key {
    double x, y;
    std::int32_t from;
  };
  platform::LargeVector<Key> keys(n);
  const auto makeKeys = [&] {
    for (std::size_t i = 0; i < n; ++i) keys[i] = {pts[i].x, pts[i].y, static_cast<std::int32_t>(i)};
  };
  const auto compare = [](const Key& l, const Key& r) {
    return geometry::ComparePointsXY(TUnPoint3D{l.x, l.y, 0, 0, 0}, TUnPoint3D{r.x, r.y, 0, 0, 0});
  };
  makeKeys();
  if (n < (std::size_t{1} << 17) || !SortOnThreads(keys.data(), n, compare)) {
    makeKeys();
    geometry::QuickSort(std::span<Key>(keys), compare);
  }
  // Slot i takes the point that stood at keys[i].from: the moves follow the
  // permutation's cycles, each point moving once, and a slot filled is
  // marked by pointing at itself.
  for (std::size_t start = 0; start < n; ++start) {
    if (keys[start].from == static_cast<std::int32_t>(start)) continue;
    const TUnPoint3D held = pts[start];
    std::size_t slot = start;
    for (;;) {
      const auto from = static_cast<std::size_t>(keys[slot].from);
      keys[slot].from = static_cast<std::int32_t>(slot);
      if (from == start) {
        pts[slot] = held;
        break;
      }
      pts[slot] = pts[from];
      slot = from;
    }
  }
}

namespace {

// Altitudes too: equal altitudes share the tolerance of coincident points,
// and the altitude of a crossing is interpolated from the ends' difference.
bool InRange(const TUnPoint3D& p) {
  return std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate;
}

// Every position the model is built from, the ends of the break lines
// included (the survey points may have replaced their vertices).
bool CoordinatesInRange(const ModelInput& in) {
  const auto segmentsIn = [](const TSegmentList& segs) {
    return std::all_of(segs.Items().begin(), segs.Items().end(),
                       [](const TUnSegment& s) { return InRange(s.p1) && InRange(s.p2); });
  };
  const auto pointsIn = [](const TPointList& pts) {
    return std::all_of(pts.Points().begin(), pts.Points().end(), InRange);
  };
  return pointsIn(in.Points) && pointsIn(in.Contour.Points) && pointsIn(in.Trous) && segmentsIn(in.Ruptures) &&
         segmentsIn(in.SegContour);
}

// The stages up to the triangles kept; Error tells where it stopped.
ModelError Build(ModelState& run, const Reporter& report) {
  if (!CoordinatesInRange(run)) return ModelError::kCoordinateRange;

  // Line work: overlaps out, then the outline's overlaps.
  if (run.FlagRuptures) {
    run.Ruptures.SortByXY();
    report.Advance();
    std::int32_t before = run.Ruptures.Count();
    SuppDoublonsRuptures(run.Ruptures);
    run.Omitted.DuplicateBreakLines = before - run.Ruptures.Count();
    report.Advance();
    report.Stage("SuppDoublonsRuptures");
    if (run.FlagContour) {
      before = run.Ruptures.Count();
      SuppRupturesSurContour(run.Ruptures, run.SegContour);
      run.Omitted.BreakLinesOnOutline = before - run.Ruptures.Count();
      report.Stage("SuppRupturesSurContour");
    }
    report.Advance();
  }
  report.SetPosition(4);

  // Split at the crossings, the outline joining in.
  const std::int32_t pointsBeforeSplit = run.Points.Count();
  bool splitEnded = true;
  run.Contraintes =
      DecoupeSegments(run.Ruptures, run.FlagContour ? &run.SegContour : nullptr, run.Points, &splitEnded);
  if (!splitEnded) return ModelError::kLineWorkUnbounded;
  run.Crossings = run.Points.Count() - pointsBeforeSplit;
  report.Advance();
  report.Stage("DecoupeSegments");

  if (run.FlagContour) {
    const std::int32_t before = run.Contraintes.Count();
    FiltreSegmentsContour(run.Contraintes, run.Contour);
    run.Omitted.PiecesOutside = before - run.Contraintes.Count();
    report.Stage("FiltreSegmentsContour");
  }
  report.Advance();

  if (run.Contraintes.Count() > 0) {
    const std::int32_t before = run.Points.Count();
    KeepConstraintEnds(run.Points, run.Contraintes);
    run.Omitted.PointsOnLines = before - run.Points.Count();
    report.Stage("SuppPointsSurSegments");
  }
  report.Advance();

  // The point set: the frame around an outline, sorted, without duplicates.
  if (run.FlagContour) {
    AjouteCadre(run.Points);
    report.Stage("AjouteCadre");
  }
  // Mostly sorted already (SetSurveyPoints sorts the survey): few points
  // move, so the sort runs on small keys.
  SortPointsByXY(run.Points);
  report.Advance();
  run.NbPointsAvant = run.Points.Count();
  run.Points.DeleteDuplicate();
  report.Advance();
  run.NbPointsApres = run.Points.Count();
  run.NbSegments = run.Contraintes.Count();
  run.Omitted.DuplicatePoints = run.NbPointsAvant - run.NbPointsApres;
  report.Advance();
  report.Stage("DeleteDuplicate");

  if (run.Points.Count() < 3 || PointsAlignes(run.Points)) return ModelError::kTooFewPoints;

  if (run.Contraintes.Count() > 0) {
    // Without every pair no model can be made.
    if (!IndexeSegments(run.Points, run.Contraintes, run.Paires)) return ModelError::kConstraintEndMissing;
    report.Stage("IndexeSegments");
  }
  report.Advance();

  // The engine works near the origin; the list keeps the drawing's
  // coordinates, which is what the result gives back.
  run.Points.FindMinMax();
  const double dx = run.Points.Xmin;
  const double dy = run.Points.Ymin;

  Delaunay2D& engine = run.Engine;
  const std::int32_t n = run.Points.Count();
  engine.AllocateArrays(n);
  {
    // The engine reads no z: the heights stay in the list.
    auto X = engine.X();
    auto Y = engine.Y();
    for (std::int32_t i = 0; i < n; ++i) {
      const TUnPoint3D& p = run.Points[i];
      X[static_cast<std::size_t>(i)] = p.x - dx;
      Y[static_cast<std::size_t>(i)] = p.y - dy;
    }
  }
  engine.Triangulate();
  if (engine.ErrorCode() > 0) return ModelError::kTriangulation;
  run.Omitted.PointsLeftOut = engine.PointsLeftOut();
  report.Advance();
  report.Stage("Triangulate");

  // Without any constraint, holes and the outline remove nothing.
  if (!run.Paires.empty()) {
    engine.ReorderNeighbours();
    engine.BuildVertexMap();
    const std::size_t pairCount = run.Paires.size() / 2;
    engine.SizeConstraints(static_cast<std::int32_t>(pairCount));
    for (std::size_t k = 0; k < pairCount; ++k) engine.InsertConstraint(run.Paires[2 * k], run.Paires[2 * k + 1]);
    engine.MarkConstraintEdges();
    report.Stage("InsertConstraint");
    // Links that no longer agree leave no sound model to cut holes in or to
    // return. (A constraint the forcing could not finish leaves a sound
    // model without that edge, and the build goes on.)
    if (engine.ErrorCode() == Delaunay2D::kErrorLinks) return ModelError::kLinks;
    run.Omitted.ForcingCutShort = engine.ErrorCode() == Delaunay2D::kErrorForcing;
    // The forcing also gives up without an error (on a flat triangle, or on
    // a pair it met twice); the model is then short of those constraints.
    for (std::size_t k = 0; k < pairCount; ++k) {
      if (!engine.ConstraintPresent(run.Paires[2 * k], run.Paires[2 * k + 1])) ++run.Omitted.ConstraintsMissing;
    }
    if (run.Omitted.ConstraintsMissing > 0) run.Omitted.ForcingCutShort = true;
    if (run.FlagTrous) {
      for (const TUnPoint3D& h : run.Trous.Points()) engine.RemoveHoleAt(h.x - dx, h.y - dy);
      report.Stage("RemoveHoleAt");
    }
    if (run.FlagContour) {
      engine.RemoveOutside();
      report.Stage("RemoveOutside");
    }
  }
  report.Advance();

  if (engine.T() < 0) return ModelError::kNoTriangle;

  std::int32_t kept = 0;
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (!engine.Removed(t)) ++kept;
  }
  run.NbTriangles = kept;
  report.Stage("CountTriangles");
  return ModelError::kNone;
}

}  // namespace

void CloseLine(TPointList& vertices) {
  if (vertices.Count() > 0 && !geometry::SameXYZ(vertices.FistPoint(), vertices.LastPoint(), 1e-6)) {
    vertices.AddPoint(vertices.FistPoint());
  }
}

void AddBreakLine(ModelInput& input, const TPointList& vertices) {
  AddLineSegments(vertices, false, input.Ruptures);
  input.Points.AddPoints2(vertices);
  input.FlagRuptures = true;
}

void SetSurveyPoints(ModelInput& input, TPointList points) {
  SortSurveyByXY(points);
  points.DeleteDuplicate();
  input.Points = std::move(points);
  input.FlagPoints = true;
}

bool SetOutline(ModelInput& input, TPointList vertices) {
  TSegmentList segs;
  AddLineSegments(vertices, true, segs);
  segs.SortByXY();
  input.Points.AddPoints2(vertices);
  input.Contour = TUnePolyligne();
  input.Contour.Points = std::move(vertices);
  input.SegContour = std::move(segs);
  input.FlagContour = !ContourSeCroise(input.SegContour);
  return input.FlagContour;
}

void SetHoles(ModelInput& input, TPointList points) {
  points.SortByXY();
  points.DeleteDuplicate();
  input.Trous = std::move(points);
  input.FlagTrous = true;
}

ModelResult BuildModel(ModelInput input, ModelObserver* observer) {
  ModelState run(std::move(input));
  const Reporter report(observer, run);
  ModelResult result;
  result.Error = Build(run, report);
  if (result.Error == ModelError::kNone) {
    const Delaunay2D& engine = run.Engine;
    result.Triangles.reserve(3 * static_cast<std::size_t>(run.NbTriangles));
    for (std::int32_t t = 0; t <= engine.T(); ++t) {
      if (engine.Removed(t)) continue;
      result.Triangles.push_back(engine.V1(t));
      result.Triangles.push_back(engine.V2(t));
      result.Triangles.push_back(engine.V3(t));
    }
  }
  run.Engine.FreeArrays();
  result.Points = std::move(run.Points);
  result.Contraintes = std::move(run.Contraintes);
  result.Crossings = run.Crossings;
  result.NbPointsAvant = run.NbPointsAvant;
  result.NbPointsApres = run.NbPointsApres;
  result.NbSegments = run.NbSegments;
  result.NbTriangles = run.NbTriangles;
  result.Omitted = run.Omitted;
  return result;
}

}  // namespace vx::tin
