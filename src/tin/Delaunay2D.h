#pragma once
// Constrained Delaunay triangulation of plan points.
//
// One object holds one triangulation. The triangulation command drives it in
// a fixed order:
//
//   AllocateArrays(n)  -> caller fills X(), Y(), Z() for points 0..n-1
//   Triangulate()      -> T() and ErrorCode() tell the outcome
//   ReorderNeighbours(), BuildVertexMap(), SizeConstraints(count),
//   InsertConstraint(a, b) for each pair, MarkConstraintEdges(),
//   RemoveHoleAt(x, y) for each hole point, RemoveOutside()
//   -> caller reads triangles 0..T() whose Removed() flag is false
//   FreeArrays()
//
// Points must come sorted by x, then y, without two points within 1e-6 of
// each other in both x and y, and should be shifted near the origin: every
// predicate uses absolute tolerances. Fewer than 3 points, neighbours in that
// order that coincide, and coordinates that are not finite are refused with
// vx::EngineError; points on one line give no triangle (T() is -1).
//
// Storage is sized once from the point count with room for 2n triangles;
// insertion, legalisation and the swaps of constraint forcing allocate
// nothing (the channel forcing, for the few constraints the swaps give up,
// keeps scratch lists of its own). A triangle's corners and neighbours lie
// together (one cache line), and the
// points' x and y too, since the walk and the circle tests read them
// together; X() and Y() are views of that pairs array. Z() and the arrays
// that only the constraints and the removals use are allocated when first
// needed. Which triangle lies in neighbour
// slot k depends on the phase: during Triangulate() the one across the edge
// that ends at corner k, after ReorderNeighbours() the one across the edge
// that starts at corner k.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/large_pages.h"

namespace vx::tin {

// Large-page storage whose resize leaves new elements unwritten, for the
// working arrays the engine writes before it reads: the pages then come in
// as the triangulation reaches them instead of all at once, to be zeroed
// twice (by the system, then by the vector).
template <class T>
struct UnwrittenAllocator : platform::LargePageAllocator<T>, platform::LeavesElementsUnwritten {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() noexcept = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}  // NOLINT: converting like std::allocator
};
template <class T>
using WorkVector = std::vector<T, UnwrittenAllocator<T>>;

namespace test {
class Delaunay2DProbe;
}

class Delaunay2D {
 public:
  // Values of ErrorCode().
  static constexpr int32_t kNoError = 0;
  static constexpr int32_t kErrorLocate = 1;          // point location ran too long
  static constexpr int32_t kErrorSwapBudget = 2;      // edge legalisation ran out of budget
  static constexpr int32_t kErrorLinks = 3;           // a neighbour does not link back
  static constexpr int32_t kErrorForcing = 4;         // constraint forcing ran too long

  enum class Convention {
    kEdgeEndingAtCorner,    // while the triangulation is built
    kEdgeStartingAtCorner,  // from ReorderNeighbours() on
  };

  Delaunay2D() = default;
  Delaunay2D(const Delaunay2D&) = delete;
  Delaunay2D& operator=(const Delaunay2D&) = delete;

  // --- operations, in calling order ---------------------------------------
  void AllocateArrays(int32_t n);
  void Triangulate();
  void ReorderNeighbours();
  void BuildVertexMap();
  // Reserves room for the constraint pairs that will be inserted.
  void SizeConstraints(int32_t count);
  // Forces a-b by swapping the edges that cross it; where the swaps give
  // up, by retriangulating the channel of triangles the segment crosses.
  void InsertConstraint(int32_t a, int32_t b);
  // The channel forcing alone: from a towards b, takes out the triangles
  // the segment crosses (up to a vertex lying on it, from which it goes on)
  // and triangulates the two sides again. Refuses, leaving the triangles as
  // they were, where the segment crosses an edge of a constraint already
  // forced by InsertConstraint, or where what it would build is not a
  // sound triangulation. True when a-b is then present (see
  // ConstraintPresent).
  bool ForceByChannel(int32_t a, int32_t b);
  // How many times the swaps left a constraint out and the channel forcing
  // was called on it (by InsertConstraint, or by MarkConstraintEdges for a
  // constraint a later one took out again).
  int32_t ChannelForcings() const { return channelForcings_; }
  // First puts back, by the channel, any constraint that the swaps of a
  // later one took out again.
  void MarkConstraintEdges();
  bool SharesConstraint(int32_t t1, int32_t t2) const;
  // After the forcing: a-b is an edge, or a chain of edges through vertices
  // on the segment (within the flat-triangle tolerance of each step).
  bool ConstraintPresent(int32_t a, int32_t b) const;
  void RemoveFrom(int32_t t);
  void RemoveHoleAt(double x, double y);
  void RemoveOutside();
  void FreeArrays();

  // --- state --------------------------------------------------------------
  int32_t N() const { return n_; }
  int32_t T() const { return t_; }
  int32_t ErrorCode() const { return error_; }
  Convention NeighbourConvention() const { return convention_; }

  // Every second element of an array: x or y of the interleaved pairs.
  template <class T>
  class Strided {
   public:
    Strided() = default;
    Strided(T* first, size_t count) : first_(first), count_(count) {}
    T& operator[](size_t i) const { return first_[2 * i]; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

   private:
    T* first_ = nullptr;
    size_t count_ = 0;
  };

  Strided<double> X() { return {packedXY_.data(), PointCount()}; }
  Strided<double> Y() { return {packedXY_.data() + 1, PointCount()}; }
  Strided<const double> X() const { return {packedXY_.data(), PointCount()}; }
  Strided<const double> Y() const { return {packedXY_.data() + 1, PointCount()}; }
  // The engine does not read z; the array is made on the first call.
  std::span<double> Z();
  std::span<const double> Z() const { return z_; }

  // Hull vertices in hull order (HullCount() of them), then the other points
  // in insertion order.
  std::span<const int32_t> InsertOrder() const { return insertOrder_; }
  int32_t HullCount() const { return hullCount_; }

  int32_t V1(int32_t t) const { return Cor(t, 0); }
  int32_t V2(int32_t t) const { return Cor(t, 1); }
  int32_t V3(int32_t t) const { return Cor(t, 2); }
  int32_t E1(int32_t t) const { return Nb(t, 0); }
  int32_t E2(int32_t t) const { return Nb(t, 1); }
  int32_t E3(int32_t t) const { return Nb(t, 2); }
  int32_t Corner(int32_t t, int k) const { return Cor(t, k); }
  int32_t Neighbour(int32_t t, int k) const { return Nb(t, k); }
  bool Removed(int32_t t) const { return !removed_.empty() && removed_[t] != 0; }
  bool Blocked(int32_t t) const { return !blocked_.empty() && blocked_[t] != 0; }
  int32_t VertexTriangle(int32_t p) const { return vertexTriangle_.empty() ? -1 : vertexTriangle_[p]; }
  int32_t C1(int32_t t) const { return c_[0][t]; }
  int32_t C2(int32_t t) const { return c_[1][t]; }
  int32_t C3(int32_t t) const { return c_[2][t]; }
  const std::vector<std::pair<int32_t, int32_t>>& Constraints() const { return constraints_; }

  // Points that Triangulate() left out: outside the hull, or exactly on a
  // vertex already in place.
  int32_t PointsLeftOut() const { return leftOut_; }
  // True when legalisation was cut short somewhere (swap budget of the hull
  // fan, or nesting depth), so that some edges may not be locally Delaunay.
  bool LegalisationCutShort() const { return cutShort_; }

  // Empty when the structure is sound; otherwise a description of the first
  // broken invariant (links, orientation, vertex map).
  std::string CheckValidity() const;
  bool IsValid() const { return CheckValidity().empty(); }

  // --- predicates (plain double arithmetic, absolute tolerances) ----------
  static double TwiceArea(double x1, double y1, double x2, double y2, double x3, double y3) {
    return (x1 - x3) * (y2 - y3) - (y1 - y3) * (x2 - x3);
  }
  static bool IsFlat(double twiceArea) { return twiceArea < 1e-7 && twiceArea > -1e-7; }
  // True when S lies outside the circle through P, Q, R; a point on the
  // circle (within 1e-10 of the squared radius) and a degenerate circle both
  // count as not outside.
  static bool InCircle(double xP, double yP, double xQ, double yQ, double xR, double yR, double xS,
                       double yS) {
    const double a1 = 2 * (xQ - xP);
    const double b1 = 2 * (yQ - yP);
    const double c1 = yQ * yQ - yP * yP + xQ * xQ - xP * xP;
    const double a2 = 2 * (xR - xQ);
    const double b2 = 2 * (yR - yQ);
    const double c2 = yR * yR - yQ * yQ + xR * xR - xQ * xQ;
    const double det = a2 * b1 - b2 * a1;
    if (!(det * det > 0)) return false;
    const double cx = (c2 * b1 - c1 * b2) / det;
    const double cy = (a2 * c1 - c2 * a1) / det;
    const double r2 = (cx - xP) * (cx - xP) + (cy - yP) * (cy - yP);
    return (xS - cx) * (xS - cx) + (yS - cy) * (yS - cy) > r2 + 1e-10;
  }
  static bool PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3,
                              double xQ, double yQ);
  // A crossing strictly inside both segments A1-A2 and B1-B2.
  static bool EdgeCrossed(double xA1, double yA1, double xA2, double yA2, double xB1, double yB1,
                          double xB2, double yB2) {
    const double den = (yB2 - yB1) * (xA2 - xA1) - (xB2 - xB1) * (yA2 - yA1);
    if (den == 0) return false;
    const double tNum = (yB2 - yB1) * (xB1 - xA1) - (xB2 - xB1) * (yB1 - yA1);
    const double uNum = (yA2 - yA1) * (xB1 - xA1) - (xA2 - xA1) * (yB1 - yA1);
    // A quotient whose sign is not positive cannot exceed 1e-8: skip the
    // divisions for most of the edges met.
    if (!(den > 0 ? (tNum > 0 && uNum > 0) : (tNum < 0 && uNum < 0))) return false;
    const double t = tNum / den;
    const double u = uNum / den;
    return 1e-8 < t && t < 0.99999999 && 1e-8 < u && u < 0.99999999;
  }
  // Index (0 = A .. 3 = D) of the first corner, tested in the order B, C, D, A,
  // whose turn is not strictly convex; -1 when the quadrilateral is.
  static int ConvexQuad(double xA, double yA, double xB, double yB, double xC, double yC,
                        double xD, double yD);

 private:
  friend class test::Delaunay2DProbe;
  enum class Stage { kEmpty, kAllocated, kTriangulated, kReordered, kMapped, kMarked };

  void Require(Stage atLeast, const char* operation) const;
  // The stage and the two point numbers of a constraint being added.
  void CheckConstraint(int32_t a, int32_t b, const char* operation) const;
  void BindArrays();
  bool TriangleFlat(int32_t t) const;

  int HullTurn(int32_t i, int32_t j) const;
  void SortBins(WorkVector<uint64_t>& order);
  void BuildHull(const WorkVector<uint64_t>& order);
  void BuildFan();
  void InsertPoints();
  int32_t LocatePoint(double x, double y, int32_t c, int32_t& flag);
  int32_t JumpLocate(double x, double y, int32_t start) const;
  int32_t HintCell(double x, double y) const;
  int32_t HintBlock(int32_t cell) const;
  void LegaliseEdge(int32_t t, int32_t k);
  void SwapEdge(int32_t t, int32_t h, int32_t k, int32_t l);

  int32_t NextCW(int32_t v, int32_t t) const;
  int32_t NextCCW(int32_t v, int32_t t) const;
  int32_t FanStart(int32_t v, int32_t t) const;
  int32_t ForceEdgeFrom(int32_t v, int32_t b);
  int32_t SwapConstrained(int32_t t, int32_t n);
  int32_t TurnBound() const { return t_ + 2; }
  // One channel from v towards b (a-b the whole constraint, along the
  // progress of v on it); the vertex where it ended, or -1.
  int32_t ChannelPiece(int32_t v, int32_t b, int32_t a, double along);
  bool OnConstraint(int32_t v, int32_t w, int32_t a, int32_t b, double along, double& wAlong) const;
  // Calls edge(sink, u, w), where edge is given, for each edge of the chain
  // that ConstraintPresent follows from a to b; returns whether it reaches b.
  using EdgeSink = void (*)(void* sink, int32_t u, int32_t w);
  bool FollowConstraint(int32_t a, int32_t b, EdgeSink edge, void* sink) const;
  void NoteForcedEdges(int32_t a, int32_t b);
  void RestoreLostConstraints();
  static uint64_t EdgeKey(int32_t u, int32_t w) {
    if (u > w) std::swap(u, w);
    return (static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32) | static_cast<uint32_t>(w);
  }

  // Corner k of triangle t (V1, V2, V3) and its neighbour in slot k (E1, E2, E3).
  int32_t& Cor(int32_t t, int k) { return tri_[6 * static_cast<size_t>(t) + k]; }
  int32_t& Nb(int32_t t, int k) { return tri_[6 * static_cast<size_t>(t) + 3 + k]; }
  int32_t Cor(int32_t t, int k) const { return tri_[6 * static_cast<size_t>(t) + k]; }
  int32_t Nb(int32_t t, int k) const { return tri_[6 * static_cast<size_t>(t) + 3 + k]; }
  size_t PointCount() const { return packedXY_.size() / 2; }
  // The flags and the flood queue of the constraints and removals.
  void AllocateMarks();
  double Px(int32_t p) const { return xy_[2 * static_cast<size_t>(p)]; }
  double Py(int32_t p) const { return xy_[2 * static_cast<size_t>(p) + 1]; }
  void ReplaceFirstLink(int32_t tri, int32_t from, int32_t to);
  void ReplaceEveryLink(int32_t tri, int32_t from, int32_t to);

  Stage stage_ = Stage::kEmpty;
  Convention convention_ = Convention::kEdgeEndingAtCorner;
  int32_t n_ = 0;
  int32_t t_ = -1;
  int32_t error_ = 0;
  int32_t swapCounter_ = 0;
  int32_t depth_ = 0;
  int32_t hullCount_ = 0;
  int32_t leftOut_ = 0;
  bool cutShort_ = false;

  platform::LargeVector<double> z_;
  platform::LargeVector<double> packedXY_;  // x0, y0, x1, y1, ...
  WorkVector<int32_t> insertOrder_;
  // V1, V2, V3, E1, E2, E3 of each triangle in turn, room for 2n triangles.
  WorkVector<int32_t> triangleFields_;
  platform::LargeVector<int32_t> vertexTriangle_;
  platform::LargeVector<uint8_t> onHull_;
  platform::LargeVector<uint8_t> removed_, blocked_;
  platform::LargeVector<int32_t> floodQueue_;
  // Walk start hints: the latest triangle inserted into each cell of a fine grid.
  // Blocks of kHintBlock x kHintBlock cells answer when a cell has no hint yet.
  static constexpr int32_t kHintBlock = 8;
  platform::LargeVector<int32_t> hint_, blockHint_;
  int32_t hintCols_ = 1, hintRows_ = 1, blockCols_ = 1;
  double hintX0_ = 0, hintY0_ = 0, hintScaleX_ = 0, hintScaleY_ = 0;
  double robustMargin2_ = 0;
  std::vector<std::pair<int32_t, int32_t>> constraints_;
  size_t constraintCapacity_ = 0;
  platform::LargeVector<int32_t> edgeConstraint_[3];  // C1, C2, C3
  std::pair<int32_t, int32_t> lastSwapped_{-1, -1};
  std::array<int32_t, 1024> forcingStack_{};
  // The channel forcing, used only where the swaps give up: its scratch
  // lists, and the edges of the constraints forced so far (the first
  // notedConstraints_ of them), which it must not cross.
  std::vector<int32_t> channel_, rightChain_, leftChain_, sidePoly_, channelSorted_;
  std::vector<std::array<int32_t, 3>> newTriangles_;
  std::vector<std::array<int32_t, 3>> newLinks_;
  std::vector<std::pair<int32_t, int32_t>> sidePending_;
  std::unordered_set<uint64_t> forcedEdges_;
  size_t notedConstraints_ = 0;
  int32_t channelForcings_ = 0;
  bool swapsGaveUp_ = false;  // during one InsertConstraint
  // Some swaps followed a segment other than their constraint, or gave up.
  bool offLineSwaps_ = false;

  // Raw views of the arrays above for the hot loops; rebound on allocation.
  int32_t* tri_ = nullptr;
  const double* xy_ = nullptr;
  const int32_t* c_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace vx::tin
