/*
 * Cuts a triangle model along a straight line and turns the cut into figures, a preview and
 * drawing data. Profil does the cutting for both public entries, which differ in how triangles are
 * chosen. PrepareApercu needs the figures of ChiffresCoupe to scale the profile to pixels once;
 * DessineApercu can then paint it at different exaggerations. DonneesDessin works from the profile
 * itself, not from the preview.
 */
#include "queries/coupes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vx::queries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The ends get their altitude in two stages: first that of the first or last crossing, then, where
// a triangle lies under the end, the one ZInTriangle gives. An end off the model thus keeps the
// crossing's altitude, or the caller's if nothing is crossed. Where several triangles answer, the
// last in model order wins.
template <class Keep>
TProfil Profil(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin, Keep keepCrossing,
               Keep keepAltitude) {
  TProfil r;
  TUnPoint3D s = debut, e = fin;
  for (const auto& t : model.Items()) {
    if (!keepCrossing(t)) continue;
    r.Points.AddPoints2(geometry::SegmentTriangleCrossings(t, s, e));
  }
  r.Points.SortByDistFromPoint(s);
  r.Points.DeleteDuplicate();
  if (r.Points.Count() > 0) {
    s.z = r.Points.FistPoint().z;
    e.z = r.Points.LastPoint().z;
  }
  for (const auto& t : model.Items()) {
    if (!keepAltitude(t)) continue;
    const double zs = geometry::ZInTriangle(t, s);
    if (zs != kInf) {
      s.z = zs;
      r.DebutHors = false;
    }
    const double ze = geometry::ZInTriangle(t, e);
    if (ze != kInf) {
      e.z = ze;
      r.FinHors = false;
    }
  }
  // An end within 1e-6 of a crossing in plan is not added again. With no crossing the start goes
  // in first, so LastPoint has a point to return on the next line.
  if (r.Points.Count() == 0 || !geometry::SameXY(s, r.Points.FistPoint(), 1e-6)) r.Points.InsertPoint(s, 0);
  if (!geometry::SameXY(e, r.Points.LastPoint(), 1e-6)) r.Points.AddPoint(e);
  return r;
}

}  // namespace

// nearbyint rounds halves to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
std::int64_t Rnd(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

TProfil CalculeProfil(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin) {
  // A crossing lies on the line within the crossing test's 1e-7 of either
  // segment's length; ZInTriangle answers within 1e-6 of a vertex and a
  // little off long edges. Boxes widened by more than both are safe.
  double longest = 0.0, largest = 0.0;
  for (const auto& t : model.Items()) {
    longest = std::max({longest, t.Xmax - t.Xmin, t.Ymax - t.Ymin});
    largest = std::max({largest, std::fabs(t.Xmin), std::fabs(t.Xmax), std::fabs(t.Ymin), std::fabs(t.Ymax)});
  }
  const double span = std::max(std::fabs(fin.x - debut.x), std::fabs(fin.y - debut.y));
  const double slack = 64 * std::numeric_limits<double>::epsilon() * std::max(largest, span);
  // With a span of 1000 and a longest box side of 50, wLine is about 2.1e-4 and wPoint about
  // 6.3e-4, plus the slack for large coordinates.
  const double wLine = 2e-7 * (span + longest) + 1e-9 + slack;
  const double wPoint = 2e-6 + 2.0 * std::sqrt(2.0 * longest * 1e-9) + slack;
  const double x0 = std::min(debut.x, fin.x) - wLine, x1 = std::max(debut.x, fin.x) + wLine;
  const double y0 = std::min(debut.y, fin.y) - wLine, y1 = std::max(debut.y, fin.y) + wLine;
  const auto meetsLine = [&](const geometry::TUnTriangle& t) {
    return !(t.Xmax < x0 || t.Xmin > x1 || t.Ymax < y0 || t.Ymin > y1);
  };
  const auto nearEnd = [&](const geometry::TUnTriangle& t) {
    for (const TUnPoint3D* p : {&debut, &fin}) {
      if (!(t.Xmax < p->x - wPoint || t.Xmin > p->x + wPoint || t.Ymax < p->y - wPoint || t.Ymin > p->y + wPoint)) {
        return true;
      }
    }
    return false;
  };
  // The two lambdas differ in type while Profil takes one type for both, hence std::function.
  return Profil<std::function<bool(const geometry::TUnTriangle&)>>(model, debut, fin, meetsLine, nearEnd);
}

TProfil CalculeProfilOver(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin,
                          const TTriangleFilter& crossing, const TTriangleFilter& altitude) {
  return Profil<const TTriangleFilter&>(model, debut, fin, crossing, altitude);
}

TChiffresCoupe ChiffresCoupe(const TPointList& profil) {
  TChiffresCoupe c;
  if (profil.Count() == 0) return c;
  // The points lie along one line, so first to last is the whole plan length. L3D adds up the
  // segments instead: altitudes 10, 14, 10 at distances 0, 3, 6 give L2D = 6 and L3D = 5 + 5 = 10.
  c.L2D = geometry::Distance2D(profil.FistPoint(), profil.LastPoint());
  c.AltMin = c.AltMax = profil[0].z;
  for (std::int32_t i = 0; i < profil.Count(); ++i) {
    c.AltMin = std::min(c.AltMin, profil[i].z);
    c.AltMax = std::max(c.AltMax, profil[i].z);
    if (i > 0) c.L3D += geometry::Distance3D(profil[i - 1], profil[i]);
  }
  return c;
}

TApercu PrepareApercu(const TProfil& profil, const TChiffresCoupe& chiffres) {
  TApercu a;
  a.DebutHors = profil.DebutHors;
  a.FinHors = profil.FinHors;
  const TPointList& pts = profil.Points;
  if (pts.Count() == 0 || !(chiffres.L2D > 0)) return a;
  // The length fills 440 pixels from column 5. Over 880 units h is 0.5, and a point 10 above the
  // first gets Y = -500, five rows up, as rows count downwards.
  const double h = 440.0 / chiffres.L2D;
  const TUnPoint3D first = pts.FistPoint();
  for (const auto& p : pts.Points()) {
    a.X.push_back(Rnd(geometry::Distance2D(first, p) * h) + 5);
    a.Y.push_back(-Rnd((p.z - first.z) * h * 100));
  }
  const auto [lo, hi] = std::minmax_element(a.Y.begin(), a.Y.end());
  a.YMin = Rnd(static_cast<double>(*lo) / 100);
  a.YMax = Rnd(static_cast<double>(*hi) / 100);
  const double range = chiffres.AltMax - chiffres.AltMin;
  a.V = range > 0 ? (chiffres.L2D / 450) * (340 / range) : 1.0;
  // A slider of more steps than an int holds is of no use to anyone: a
  // profile that flat is shown at most at 2e7 times.
  const double v = std::min(a.V, 2e7);
  if (v < 1) {
    a.Resolution = 1000;
    a.Maximum = static_cast<int>(Rnd(v * 1000));
    a.Position = 10;
    a.Exageration = v;
  } else {
    a.Resolution = 100;
    a.Maximum = static_cast<int>(Rnd(v * 100));
    a.Exageration = 1;
    // The slider counts down from Maximum: for v = 2.5 that is 250, and position 150 stands for
    // (250 - 150) / 100 = 1.
    a.Position = a.Maximum - 100;
  }
  return a;
}

std::vector<TTraitApercu> DessineApercu(const TApercu& a, double f, bool centrer, platform::vcl::TBitmap& image) {
  using namespace platform::vcl;
  if (image.Width() != kApercuLargeur || image.Height() != kApercuHauteur) {
    image.BrushColor = clBlack;
    image.SetSize(kApercuLargeur, kApercuHauteur);
  }
  image.BrushColor = clBlack;
  image.FillRect({0, 0, kApercuLargeur, kApercuHauteur});
  std::vector<TTraitApercu> traits;
  const std::size_t n = a.X.size();
  if (n < 2) return traits;
  const double ymax = static_cast<double>(a.YMax) * f, ymin = static_cast<double>(a.YMin) * f;
  // Centred, the profile has equal room above and below between rows 5 and 348: with ymin = -103
  // and ymax = 40, c is 208 and the rows run from 105 to 248. Otherwise the lowest point sits on
  // row 343.
  const double c = centrer ? 348 - (ymax + (343 - (ymax - ymin)) * 0.5) : 343 - ymax;
  const auto y = [&](std::size_t i) {
    const double v = static_cast<double>(Rnd(static_cast<double>(a.Y[i]) / 100 * f)) + c;
    // Far outside the picture nothing is seen; the clamp only keeps the
    // pixel arithmetic in range at huge exaggerations.
    return static_cast<int>(Rnd(std::clamp(v, -1e6, 1e6)));
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const bool red = (i == 0 && a.DebutHors) || (i + 2 == n && a.FinHors);
    image.PenColor = red ? RGBColor(255, 0, 0) : clWhite;
    const TTraitApercu t{static_cast<int>(a.X[i]), y(i), static_cast<int>(a.X[i + 1]), y(i + 1), red};
    image.MoveTo(t.X0, t.Y0);
    image.LineTo(t.X1, t.Y1);
    // LineTo leaves the end pixel to the next segment; the last one needs it.
    if (i + 2 == n) image.SetPixel(t.X1, t.Y1, image.PenColor);
    traits.push_back(t);
  }
  return traits;
}

TDonneesDessin DonneesDessin(const TProfil& profil, double distMini, double pc0, double pc1, double pc2) {
  TDonneesDessin d;
  d.Data = {profil.DebutHors ? 1.0 : 0.0, profil.FinHors ? 1.0 : 0.0, pc0, pc1, pc2};
  const TPointList& pts = profil.Points;
  if (pts.Count() == 0) return d;
  const TUnPoint3D first = pts.FistPoint();
  TUnPoint3D last = first;
  for (std::int32_t i = 0; i < pts.Count(); ++i) {
    const TUnPoint3D& p = pts[i];
    // Measured from the last retained point, not the previous one: distances 0, 0.4, 1.0 and 1.3
    // with distMini 1 retain 0 and 1.0. Points gets scaled values, Data the unscaled altitude and
    // distance.
    if (i > 0 && !(geometry::Distance2D(p, last) >= distMini)) continue;
    last = p;
    const double dist = geometry::Distance2D(first, p);
    d.Points.insert(d.Points.end(), {dist * pc0, (p.z - pc2) * pc1, 0.0});
    d.Data.insert(d.Data.end(), {p.z, dist});
  }
  return d;
}

}  // namespace vx::queries
