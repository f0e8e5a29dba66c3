#include "polylines/epurerpol.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/large_pages.h"

namespace vx::polylines {

namespace {

std::uint32_t PlanHash(const geometry::TUnPoint3D& p) {
  // 0 and -0 are one position.
  std::uint64_t h = std::bit_cast<std::uint64_t>(p.x == 0 ? 0.0 : p.x) * 0x9E3779B97F4A7C15ull;
  h ^= std::bit_cast<std::uint64_t>(p.y == 0 ? 0.0 : p.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h >> 32);
}

struct Keyed {
  std::uint32_t hash;
  std::uint32_t index;
};

// Stable sort by hash, three passes of 11 bits.
void RadixSort(platform::LargeVector<Keyed>& keys) {
  platform::LargeVector<Keyed> other(keys.size());
  for (int shift = 0; shift < 33; shift += 11) {
    std::vector<std::size_t> count(2049, 0);
    for (const Keyed& k : keys) ++count[((k.hash >> shift) & 2047) + 1];
    for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    for (const Keyed& k : keys) other[count[(k.hash >> shift) & 2047]++] = k;
    keys.swap(other);
  }
}

// For every vertex after the first, the group of the vertices after the
// first that share its exact plan position (0 when it shares it with none).
// Only those vertices can fall onto a kept one, and they are few, so the
// thinning itself reads a small table; finding them is a few sequential
// passes rather than a lookup at a random place per vertex.
platform::LargeVector<std::uint32_t> SharedPositions(std::span<const geometry::TUnPoint3D> v, std::uint32_t& groups) {
  const std::size_t n = v.size();
  platform::LargeVector<std::uint32_t> group(n, 0);
  groups = 0;
  if (n < 3) return group;
  platform::LargeVector<Keyed> keys(n - 1);
  for (std::size_t k = 1; k < n; ++k) keys[k - 1] = {PlanHash(v[k]), static_cast<std::uint32_t>(k)};
  RadixSort(keys);
  std::vector<std::uint32_t> leaders;   // distinct positions of a run of equal hashes
  std::vector<std::uint32_t> leaderGroup;
  for (std::size_t a = 0; a < keys.size();) {
    std::size_t b = a + 1;
    while (b < keys.size() && keys[b].hash == keys[a].hash) ++b;
    if (b - a > 1) {
      leaders.clear();
      leaderGroup.clear();
      for (std::size_t i = a; i < b; ++i) {
        const geometry::TUnPoint3D& p = v[keys[i].index];
        std::size_t l = 0;
        while (l < leaders.size() && !(v[leaders[l]].x == p.x && v[leaders[l]].y == p.y)) ++l;
        if (l == leaders.size()) {
          leaders.push_back(keys[i].index);
          leaderGroup.push_back(0);
          continue;
        }
        if (leaderGroup[l] == 0) {
          leaderGroup[l] = ++groups;
          group[leaders[l]] = groups;
        }
        group[keys[i].index] = leaderGroup[l];
      }
    }
    a = b;
  }
  return group;
}

}  // namespace

TPointList EpurePolyligne(const TPointList& in, double tolerance) {
  TPointList out;
  const std::int32_t n = in.Count();
  if (n == 0) return out;
  std::uint32_t groups = 0;
  const platform::LargeVector<std::uint32_t> group = SharedPositions(in.Points(), groups);
  // Whether a vertex of the group has been kept.
  std::vector<char> keptGroup(groups + 1, 0);
  out.SetCapacity(n);
  out.AddPoint(in[0]);
  geometry::TUnPoint3D ref = in[0];
  for (std::int32_t k = 1; k < n; ++k) {
    const geometry::TUnPoint3D& p = in[k];
    if (geometry::EqualTol(p.x, ref.x, tolerance) && geometry::EqualTol(p.y, ref.y, tolerance)) continue;
    const std::uint32_t g = group[static_cast<std::size_t>(k)];
    if (g != 0) {
      if (keptGroup[g]) continue;
      keptGroup[g] = 1;
    }
    out.AddPoint(p);
    ref = p;
  }
  return out;
}

std::int32_t ResultatEpure(const TPointList& in, const TPointList& kept) {
  return kept.Count() != in.Count() ? kept.Count() : 0;
}

}  // namespace vx::polylines
