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

// A polyline being extended, in its current orientation: reversing flips
// the flag, and either end grows in constant time.
struct TJonctionPol3D::Chain {
  std::deque<TUnPoint3D> d;
  bool flipped = false;

  const TUnPoint3D& First() const { return flipped ? d.back() : d.front(); }
  const TUnPoint3D& Last() const { return flipped ? d.front() : d.back(); }
  void Reverse() { flipped = !flipped; }
  void RemoveLast() {
    if (d.empty()) return;
    flipped ? d.pop_front() : d.pop_back();
  }
  void Append(const TUnPoint3D& p) { flipped ? d.push_front(p) : d.push_back(p); }
  TPointList List() const {
    std::vector<TUnPoint3D> v(d.begin(), d.end());
    if (flipped) std::reverse(v.begin(), v.end());
    TPointList out;
    out.AddPoints(v);
    return out;
  }
};

TJonctionPol3D::TJonctionPol3D(double tolerance, ModeJonction mode) : tolerance_(tolerance), mode_(mode) {}

void TJonctionPol3D::Ajoute(std::string HD, const TPointList& points) {
  if (points.Count() == 0) throw EngineError("3D polyline joining: a polyline needs at least one vertex");
  handles_.push_back(std::move(HD));
  polys_.emplace_back(points.Points().begin(), points.Points().end());
  absorbed_.push_back(0);
  // A polyline added after the handing out began joins the grid.
  prepared_ = false;
}

void TJonctionPol3D::Prepare() {
  const std::size_t n = polys_.size();
  endX_.assign(2 * n, 0.0);
  endY_.assign(2 * n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    if (polys_[k].empty()) {
      // Handed out or absorbed: never a candidate, so any position will do.
      continue;
    }
    endX_[2 * k] = polys_[k].front().x;
    endY_[2 * k] = polys_[k].front().y;
    endX_[2 * k + 1] = polys_[k].back().x;
    endY_[2 * k + 1] = polys_[k].back().y;
  }
  grid_.Build(endX_, endY_, tolerance_ < 0 ? 0.0 : tolerance_);
  prepared_ = true;
}

std::int32_t TJonctionPol3D::NextMeeting(std::int32_t after, const TUnPoint3D& first, const TUnPoint3D& last) const {
  std::int32_t best = -1;
  const std::uint32_t firstId = 2 * static_cast<std::uint32_t>(after + 1);
  const auto look = [&](const TUnPoint3D& end) {
    grid_.ForEachCell(end.x, end.y, [&](std::span<const std::uint32_t> ids) {
      auto it = std::lower_bound(ids.begin(), ids.end(), firstId);
      for (; it != ids.end(); ++it) {
        const std::int32_t k = static_cast<std::int32_t>(*it / 2);
        if (best >= 0 && k >= best) break;
        if (absorbed_[static_cast<std::size_t>(k)]) continue;
        TUnPoint3D p;
        p.x = endX_[*it];
        p.y = endY_[*it];
        if (SameXY(end, p, tolerance_)) {
          best = k;
          break;
        }
      }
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
  Chain A;
  A.d.assign(polys_[a].begin(), polys_[a].end());
  std::vector<TUnPoint3D>().swap(polys_[a]);
  bool changed = false;
  std::int32_t pos = cursor_;
  // A closed polyline takes nothing more; the check stands before every
  // later polyline, so it only matters when there is one.
  while (pos + 1 < n && !SameXYZ(A.First(), A.Last(), 1e-6)) {
    const std::int32_t j = NextMeeting(pos, A.First(), A.Last());
    if (j < 0) break;
    std::vector<TUnPoint3D>& B = polys_[static_cast<std::size_t>(j)];
    const TUnPoint3D bFirst = B.front();
    const TUnPoint3D bLast = B.back();
    bool reverseB = false;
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
    const auto bAt = [&](std::size_t i) -> const TUnPoint3D& { return reverseB ? B[B.size() - 1 - i] : B[i]; };
    bool dropBFirst = false;
    const double za = A.Last().z;
    const double zb = bAt(0).z;
    switch (mode_) {
      case ModeJonction::PlusHaut: dropBFirst = za > zb; break;
      case ModeJonction::PlusBas: dropBFirst = za < zb; break;
      case ModeJonction::Segment: break;
    }
    if (mode_ != ModeJonction::Segment && !dropBFirst) A.RemoveLast();
    for (std::size_t i = dropBFirst ? 1 : 0; i < B.size(); ++i) A.Append(bAt(i));
    std::vector<TUnPoint3D>().swap(B);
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
