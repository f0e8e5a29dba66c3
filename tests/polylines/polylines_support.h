/*
 * Gives the polyline tests a plain point type, conversions between it and the forms the engine
 * exchanges, and a fixture that runs commands by their code. Points go into the session's AXPoints
 * as a flat array and come back as a list that can be compared whole. The session, the thinning
 * tolerance, the reposition data and open joining runs outlast a test, so the fixture clears them
 * both before and after each one. A dialog's script has to be in place before its command starts,
 * which is why Run installs it first.
 */
#pragma once
// What the polyline tools' tests share: an installed engine with a scripted
// user, the exchange arrays as point lists, and random line work.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "polylines/epurerpol_steps.h"
#include "polylines/jointpol3d_steps.h"
#include "polylines/repositionne_steps.h"
#include "support/dialog_env.h"

namespace vx::polylines::fixtures {

// The defaulted comparison is exact, with no tolerance, so expected coordinates must match to the
// last bit.
struct XYZ {
  double x, y, z;
  bool operator==(const XYZ&) const = default;
};
using Pts = std::vector<XYZ>;

inline std::ostream& operator<<(std::ostream& os, const XYZ& p) {
  return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

inline platform::Variant Flat(const Pts& pts) {
  std::vector<double> v;
  // Three doubles per point, in order: two points give an array of six.
  for (const XYZ& p : pts) v.insert(v.end(), {p.x, p.y, p.z});
  return platform::MakeDoubleArray(std::move(v));
}

inline Pts FromVariant(const platform::Variant& v) {
  geometry::TPointList l;
  l.LoadFromVar(v);
  Pts out;
  for (const auto& p : l.Points()) out.push_back({p.x, p.y, p.z});
  return out;
}

inline geometry::TPointList List(const Pts& pts) {
  geometry::TPointList l;
  for (const XYZ& p : pts) l.AddPoint({p.x, p.y, p.z, 0.0, 0});
  return l;
}

inline Pts FromList(const geometry::TPointList& l) {
  Pts out;
  for (const auto& p : l.Points()) out.push_back({p.x, p.y, p.z});
  return out;
}

class PolylinesEngine : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Reset();
    Install(test::Languages::FrenchAndEnglish);
    // Layers come in threes: name, colour, frozen flag. Gelé is the only frozen one here.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "POL3D", 7, 0, "Gelé", 7, 1});
    UseBatch();
  }
  void TearDown() override {
    use_.reset();
    Reset();
    host::ResetSession();
  }
  static void Reset() {
    FixeToleranceEpure(0.0);
    repos_Libere();
    // A joining run left open by a test ends with the process state.
    while (JonctionEnCours()) host::lance("53");
  }
  platform::registry::Store& Reg() { return store_.Store(); }
  std::string Key(const std::string& section) { return "Software\\Brenlow\\vexmont6\\" + section; }
  std::string Value(const std::string& section, const std::string& name) {
    // The marker tells a value that was never written from one saved as empty text.
    return Reg().ReadString(Key(section), name).value_or("<none>");
  }
  void SetValue(const std::string& section, const std::string& name, const std::string& value) {
    Reg().WriteString(Key(section), name, value);
  }
  std::string Snapshot() { return platform::registry::ExportText(Reg(), "Software\\Brenlow\\vexmont6"); }
  void SetLanguage(const std::string& langue) { Reg().WriteString("Software\\Brenlow\\vexmont6", "langue", langue); }
  void Run(platform::script::Script s, const std::string& code) {
    Use(std::move(s));
    host::lance(code);
  }
};

}  // namespace vx::polylines::fixtures
