#pragma once
// Joining 3D polylines whose ends meet in plan (steps 51 to 53). The
// polylines are handled in the order received; each one still present
// absorbs, in list order, every later polyline that touches one of its ends
// as they are after the previous absorptions, within the XY tolerance,
// reversing pieces as needed. The join mode decides which of the two
// meeting vertices survives.
//
// The later polylines that can touch an end are found through a grid of
// their (unchanging) ends, and a growing polyline grows at both ends with
// an orientation flag, so reversing it costs nothing: a run over n
// polylines costs about n, where a scan of every later polyline for each
// one costs n squared. The answers are those of that scan.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "polylines/plan_grid.h"

namespace vx::polylines {

using geometry::TPointList;
using geometry::TUnPoint3D;

// Which of the two meeting vertices stays. A stored mode outside 0..2 is
// read as ModeJonction::Segment.
enum class ModeJonction : std::int32_t { PlusHaut = 0, PlusBas = 1, Segment = 2 };
ModeJonction ModeDepuisIndex(std::int32_t itemIndex);

// The answers of step 53.
inline constexpr std::int32_t kJonctionAbsorbee = 0;
inline constexpr std::int32_t kJonctionEtendue = 1;
inline constexpr std::int32_t kJonctionFin = 2;
inline constexpr std::int32_t kJonctionInchangee = 3;

struct TReponseJonction {
  std::int32_t resultat = kJonctionFin;
  std::string HD;      // answers 1 and 3
  TPointList Points;   // answer 1: the new vertices
};

class TJonctionPol3D {
 public:
  TJonctionPol3D(double tolerance, ModeJonction mode);

  // Step 52. A polyline has at least one vertex.
  void Ajoute(std::string HD, const TPointList& points);
  std::int32_t Count() const { return static_cast<std::int32_t>(handles_.size()); }
  // The polyline of the last step 53 (-1 before the first).
  std::int32_t Curseur() const { return cursor_; }

  // Step 53: advances the cursor and handles that polyline.
  TReponseJonction Suivante();

 private:
  // A polyline being extended, in its current orientation: reversing
  // flips the flag, and either end grows or shrinks in constant time. Its
  // vertices are reverse(front[frontLow..]) then back[backLow..]; the two
  // vectors are kept from one polyline to the next.
  struct Chain {
    std::vector<TUnPoint3D> front, back;
    std::size_t frontLow = 0, backLow = 0;
    bool flipped = false;

    void Reset(const TUnPoint3D* first, const TUnPoint3D* last);
    bool FrontPart() const { return front.size() > frontLow; }
    bool BackPart() const { return back.size() > backLow; }
    const TUnPoint3D& PhysFirst() const { return FrontPart() ? front.back() : back[backLow]; }
    const TUnPoint3D& PhysLast() const { return BackPart() ? back.back() : front[frontLow]; }
    const TUnPoint3D& First() const { return flipped ? PhysLast() : PhysFirst(); }
    const TUnPoint3D& Last() const { return flipped ? PhysFirst() : PhysLast(); }
    void Reverse() { flipped = !flipped; }
    void RemoveLast();
    void Append(const TUnPoint3D& p) { flipped ? front.push_back(p) : back.push_back(p); }
    TPointList List() const;
  };
  void Prepare();
  // The first polyline after `after`, not absorbed, with an end meeting
  // one of (first, last); -1 when none.
  std::int32_t NextMeeting(std::int32_t after, const TUnPoint3D& first, const TUnPoint3D& last) const;

  double tolerance_;
  ModeJonction mode_;
  std::vector<std::string> handles_;
  // The vertices of every polyline, one after the other; polyline k holds
  // [start_[k], start_[k + 1]).
  platform::LargeVector<TUnPoint3D> points_;
  std::vector<std::size_t> start_{0};
  std::vector<char> absorbed_;
  Chain chain_;
  std::int32_t cursor_ = -1;
  bool prepared_ = false;
  detail::PlanGrid grid_;
};

}  // namespace vx::polylines
