#include "tin/channel_forcing.h"

namespace vx::tin {

bool StrictlyInCircle(const double* xy, int32_t a, int32_t b, int32_t c, int32_t d) {
  using L = long double;
  const auto x = [xy](int32_t p) { return static_cast<L>(xy[2 * static_cast<size_t>(p)]); };
  const auto y = [xy](int32_t p) { return static_cast<L>(xy[2 * static_cast<size_t>(p) + 1]); };
  const L adx = x(a) - x(d), ady = y(a) - y(d);
  const L bdx = x(b) - x(d), bdy = y(b) - y(d);
  const L cdx = x(c) - x(d), cdy = y(c) - y(d);
  const L det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det > 0;
}

bool TriangulateChannelSide(std::span<const int32_t> poly, const double* xy,
                            std::vector<std::array<int32_t, 3>>& out,
                            std::vector<std::pair<int32_t, int32_t>>& pending) {
  if (poly.size() < 2) return false;
  pending.clear();
  pending.emplace_back(0, static_cast<int32_t>(poly.size()) - 1);
  while (!pending.empty()) {
    const auto [i, j] = pending.back();
    pending.pop_back();
    if (j - i < 2) continue;
    // The circles through the base on this side nest: a vertex inside the
    // current one gives a smaller one, so one pass finds the empty circle.
    int32_t c = i + 1;
    for (int32_t k = i + 2; k < j; ++k) {
      if (StrictlyInCircle(xy, poly[i], poly[c], poly[j], poly[k])) c = k;
    }
    out.push_back({poly[i], poly[c], poly[j]});
    pending.emplace_back(i, c);
    pending.emplace_back(c, j);
  }
  return true;
}

}  // namespace vx::tin
