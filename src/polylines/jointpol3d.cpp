/*
 * Joins 3D polylines end to end, one polyline per answer. Ajoute appends vertices to one shared
 * array; Suivante advances the cursor, files the ends in the grid when it is out of date, loads
 * the polyline into the chain and extends it as long as NextMeeting finds a later one to absorb.
 * The absorbed_ flags link the calls: a polyline handed out or absorbed is not a candidate again.
 */
#include "polylines/jointpol3d.h"

#include <algorithm>
#include <utility>

#include "platform/engine_error.h"

namespace vx::polylines {

using geometry::SameXY;
using geometry::SameXYZ;

ModeJonction ModeDepuisIndex(std::int32_t itemIndex) {
  if (itemIndex == 0) return ModeJonction::PlusHaut;
  if (itemIndex == 1) return ModeJonction::PlusBas;
  return ModeJonction::Segment;
}

void TJonctionPol3D::Chain::Reset(const TUnPoint3D* first, const TUnPoint3D* last) {
  front.clear();
  back.assign(first, last);
  frontLow = backLow = 0;
  flipped = false;
}

// The last vertex sits at the growing end of front when flipped, of back otherwise. Once that
// vector has no live vertex left, the last one is the oldest of the other vector, so its low mark
// moves up and nothing is shifted.
void TJonctionPol3D::Chain::RemoveLast() {
  if (flipped) {
    if (FrontPart()) front.pop_back();
    else if (BackPart()) ++backLow;
  } else {
    if (BackPart()) back.pop_back();
    else if (FrontPart()) ++frontLow;
  }
}

TPointList TJonctionPol3D::Chain::List() const {
  std::vector<TUnPoint3D> v;
  v.reserve(front.size() - frontLow + back.size() - backLow);
  // front grows outwards, so its newest vertex comes first.
  for (std::size_t i = front.size(); i > frontLow; --i) v.push_back(front[i - 1]);
  v.insert(v.end(), back.begin() + static_cast<std::ptrdiff_t>(backLow), back.end());
  if (flipped) std::reverse(v.begin(), v.end());
  TPointList out;
  out.AddPoints(v);
  return out;
}

TJonctionPol3D::TJonctionPol3D(double tolerance, ModeJonction mode) : tolerance_(tolerance), mode_(mode) {}

void TJonctionPol3D::Ajoute(std::string HD, const TPointList& points) {
  // Prepare and the chain read first and last vertices unchecked, so an empty polyline must be
  // stopped here.
  if (points.Count() == 0) throw EngineError("3D polyline joining: a polyline needs at least one vertex");
  handles_.push_back(std::move(HD));
  points_.insert(points_.end(), points.Points().begin(), points.Points().end());
  start_.push_back(points_.size());
  absorbed_.push_back(0);
  // A polyline added after the handing out began joins the grid.
  prepared_ = false;
}

void TJonctionPol3D::Prepare() {
  const std::size_t n = handles_.size();
  // Entry 2k: the first vertex of polyline k, 2k + 1: its last.
  std::vector<double> endX(2 * n), endY(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    // Handed out or absorbed polylines are never candidates; their ends
    // are filed all the same.
    const TUnPoint3D& first = points_[start_[k]];
    const TUnPoint3D& last = points_[start_[k + 1] - 1];
    endX[2 * k] = first.x;
    endY[2 * k] = first.y;
    endX[2 * k + 1] = last.x;
    endY[2 * k + 1] = last.y;
  }
  // Only the grid's reach is raised to 0; the exact test in NextMeeting still uses a negative
  // tolerance as given.
  grid_.Build(endX, endY, tolerance_ < 0 ? 0.0 : tolerance_);
  prepared_ = true;
}

std::int32_t TJonctionPol3D::NextMeeting(std::int32_t after, const TUnPoint3D& first, const TUnPoint3D& last) const {
  std::int32_t best = -1;
  // After polyline 4 the search starts at id 10, the first vertex of polyline 5.
  const std::uint32_t firstId = 2 * static_cast<std::uint32_t>(after + 1);
  const auto look = [&](const TUnPoint3D& end) {
    grid_.ForEachCell(end.x, end.y, [&](std::span<const detail::PlanGrid::Entry> entries) {
      auto it = std::lower_bound(entries.begin(), entries.end(), firstId,
                                 [](const detail::PlanGrid::Entry& e, std::uint32_t id) { return e.id < id; });
      for (; it != entries.end(); ++it) {
        const std::int32_t k = static_cast<std::int32_t>(it->id / 2);
        // Ids ascend within a cell, so nothing further on can beat the best: with best 7, id 14
        // ends this cell.
        if (best >= 0 && k >= best) break;
        if (absorbed_[static_cast<std::size_t>(k)]) continue;
        TUnPoint3D p;
        p.x = it->x;
        p.y = it->y;
        if (SameXY(end, p, tolerance_)) {
          best = k;
          break;
        }
      }
      // Cells are not ordered among themselves by id, so the query goes on after a hit: another
      // cell may hold an earlier polyline.
      return true;
    });
  };
  look(first);
  look(last);
  return best;
}

TReponseJonction TJonctionPol3D::Suivante() {
  ++cursor_;
  TReponseJonction r;
  const std::int32_t n = Count();
  if (cursor_ >= n) {
    r.resultat = kJonctionFin;
    return r;
  }
  const std::size_t a = static_cast<std::size_t>(cursor_);
  if (absorbed_[a]) {
    r.resultat = kJonctionAbsorbee;
    return r;
  }
  if (!prepared_) Prepare();
  r.HD = handles_[a];
  Chain& A = chain_;
  A.Reset(points_.data() + start_[a], points_.data() + start_[a + 1]);
  // The cursor never comes back: the polyline counts as handed out.
  absorbed_[a] = 1;
  bool changed = false;
  // The search resumes after the last polyline absorbed; one passed over is not tried again for
  // this chain, even if a new end now reaches it, and waits for its own turn. A one-vertex
  // polyline counts as closed, so it absorbs nothing but can be absorbed.
  std::int32_t pos = cursor_;
  // A closed polyline takes nothing more; the check stands before every
  // later polyline, so it only matters when there is one.
  while (pos + 1 < n && !SameXYZ(A.First(), A.Last(), 1e-6)) {
    const std::int32_t j = NextMeeting(pos, A.First(), A.Last());
    if (j < 0) break;
    const TUnPoint3D* B = points_.data() + start_[static_cast<std::size_t>(j)];
    const std::size_t bCount = start_[static_cast<std::size_t>(j) + 1] - start_[static_cast<std::size_t>(j)];
    const TUnPoint3D bFirst = B[0];
    const TUnPoint3D bLast = B[bCount - 1];
    bool reverseB = false;
    // Each case turns the pieces so that A's last vertex meets B's first; the first match wins. If
    // A's first meets B's last, both are reversed. The final branch is last against last, the one
    // meeting left once NextMeeting has found B.
    if (SameXY(A.First(), bFirst, tolerance_)) {
      A.Reverse();
    } else if (SameXY(A.Last(), bFirst, tolerance_)) {
    } else if (SameXY(A.First(), bLast, tolerance_)) {
      A.Reverse();
      reverseB = true;
    } else {
      reverseB = true;
    }
    // B's vertices in the order they join A.
    const auto bAt = [&](std::size_t i) -> const TUnPoint3D& { return reverseB ? B[bCount - 1 - i] : B[i]; };
    bool dropBFirst = false;
    const double za = A.Last().z;
    const double zb = bAt(0).z;
    // With za 12 and zb 10, PlusHaut skips B's vertex and PlusBas removes A's. At equal heights
    // neither comparison holds, so A's vertex goes and B's stays.
    switch (mode_) {
      case ModeJonction::PlusHaut: dropBFirst = za > zb; break;
      case ModeJonction::PlusBas: dropBFirst = za < zb; break;
      case ModeJonction::Segment: break;
    }
    // This must come before the appending, or it would remove a vertex of B. A one-vertex chain
    // may become empty here, but then all of B is appended, so First and Last stay valid.
    if (mode_ != ModeJonction::Segment && !dropBFirst) A.RemoveLast();
    for (std::size_t i = dropBFirst ? 1 : 0; i < bCount; ++i) A.Append(bAt(i));
    absorbed_[static_cast<std::size_t>(j)] = 1;
    changed = true;
    pos = j;
  }
  if (changed) {
    r.resultat = kJonctionEtendue;
    r.Points = A.List();
  } else {
    r.resultat = kJonctionInchangee;
  }
  return r;
}

}  // namespace vx::polylines
