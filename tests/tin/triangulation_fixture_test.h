/*
 * Plays the host against the triangulation: each step helper puts its input in the session's
 * AXPoints and AXData, then runs the step's code through host::lance, and Compute reads the
 * triangles back from the same AXPoints. A run lives from Start until step 116 or a failure
 * releases it, so Start comes first, and Points comes before the line helpers because it replaces
 * the vertices gathered so far. SetUp and TearDown clear the session, the progress bar and the
 * run, so that no test sees another's state.
 */
#pragma once
// What the triangulation tests share: an installation folder with the
// French texts, a settings store with the "triangulation" section, a
// scripted user, and the host's side of the conversation (steps 111 to 116
// through the dispatcher).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/script/scripted_presenter.h"
#include "platform/textfile.h"
#include "platform/variant/variant.h"
#include "platform/vcl/presenter.h"
#include "support/temp_store.h"
#include "tin/triangulation.h"
#include "ui/progress_bar.h"

namespace vx::test {

struct XYZ {
  double x = 0, y = 0, z = 0;
};
using Triangle = std::array<XYZ, 3>;

class TriangulationFixture : public ::testing::Test {
 public:
  void SetUp() override {
    host::ResetSession();
    ui::CloseProgress();
    tin::LibereTriangulation();
    install_ = store_.Dir() / "install";
    std::filesystem::create_directories(install_);
    WriteLanguageFile();
    auto& s = store_.Store();
    s.WriteString("Software\\Brenlow\\vexmont6", "installpath", install_.string());
    s.WriteString("Software\\Brenlow\\vexmont6", "appname", "vexmont6");
    s.WriteString("Software\\Brenlow\\vexmont6", "langue", "fr");
    // These options start at 0 and a test turns on what it needs; with cbRapport at 1, for
    // example, step 116 opens a report form.
    for (const char* name : {"cbSelPoints", "cbSelRup", "cbUseCont", "cbUseTrous", "cbRapport"}) {
      Setting(name, "0");
    }
    Setting("edCalqTri", "MNT");
    UseScript(platform::script::Script());
    host::PrepareDialogContext();
    drawing_ = (store_.Dir() / "plan").string();
  }
  void TearDown() override {
    // The observer goes first because it may hold references to locals of a test body that has
    // already ended.
    tin::SetTriangulationObserver(nullptr);
    tin::LibereTriangulation();
    ui::CloseProgress();
    scope_.reset();
    host::ResetSession();
  }

  // The French texts of the installation, joined as the build joins them.
  void WriteLanguageFile() {
    std::vector<std::filesystem::path> fragments;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VX_SOURCE_DIR) / "data/lang/fr")) {
      if (e.path().extension() == ".lng") fragments.push_back(e.path());
    }
    // Directory order is unspecified, so the fragments are sorted by path to give the same file
    // everywhere.
    std::sort(fragments.begin(), fragments.end());
    std::ofstream out(install_ / "language.lng", std::ios::binary);
    for (const auto& f : fragments) {
      std::ifstream in(f, std::ios::binary);
      out << in.rdbuf() << "\n";
    }
  }

  void Setting(const std::string& name, const std::string& value) {
    store_.Store().WriteString("Software\\Brenlow\\vexmont6\\triangulation", name, value);
  }

  // A scripted user (messages answered in order, then with their first button).
  void UseScript(platform::script::Script script) {
    // The old scope must end before the new one begins; assigning straight over it would build the
    // new scope first and destroy the old one afterwards.
    scope_.reset();
    presenter_ = std::make_shared<platform::script::ScriptedPresenter>(std::move(script));
    presenter_->SetReportStream(nullptr);
    scope_ = std::make_unique<platform::vcl::ScopedPresenter>(presenter_);
  }
  std::vector<std::string> Messages() const { return presenter_->Messages(); }

  static platform::Variant Flat(const std::vector<XYZ>& pts) {
    std::vector<double> v;
    for (const XYZ& p : pts) {
      v.push_back(p.x);
      v.push_back(p.y);
      v.push_back(p.z);
    }
    return platform::MakeDoubleArray(std::move(v));
  }
  // The one-element array in which AXData carries a step's argument: the closed flag (-1 closed, 0
  // open) or the drawing path.
  static platform::Variant Slot(platform::Variant v) { return platform::MakeVarArray({std::move(v)}); }

  void Start() { host::lance("111"); }
  void Points(const std::vector<XYZ>& pts) {
    host::Session().AXPoints = Flat(pts);
    host::lance("113");
  }
  void BreakLine(const std::vector<XYZ>& pts, bool closed = false) {
    host::Session().AXPoints = Flat(pts);
    host::Session().AXData = Slot(closed ? -1 : 0);
    host::lance("112");
  }
  void Outline(const std::vector<XYZ>& pts, bool closed = true) {
    host::Session().AXPoints = Flat(pts);
    host::Session().AXData = Slot(closed ? -1 : 0);
    host::lance("114");
  }
  void Holes(const std::vector<XYZ>& pts) {
    host::Session().AXPoints = Flat(pts);
    host::lance("115");
  }
  // Step 116; the triangles returned (none unless resultat > 0).
  std::vector<Triangle> Compute() {
    // Emptied so that a step returning nothing cannot pass off the points of an earlier step as
    // triangles.
    host::Session().AXPoints = platform::Variant();
    host::Session().AXData = Slot(drawing_);
    host::lance("116");
    return Returned();
  }
  static std::vector<Triangle> Returned() {
    std::vector<Triangle> tris;
    const platform::SafeArray* a = host::Session().AXPoints.Array();
    if (!a) return tris;
    const auto& d = *a->Doubles();
    // Nine doubles make a triangle, so 18 values give two, read at 0 and 9; an incomplete tail is
    // ignored.
    for (std::size_t i = 0; i + 9 <= d.size(); i += 9) {
      Triangle t;
      for (int k = 0; k < 3; ++k) t[static_cast<std::size_t>(k)] = {d[i + 3 * k], d[i + 3 * k + 1], d[i + 3 * k + 2]};
      tris.push_back(t);
    }
    return tris;
  }
  std::string LogFile() const { return drawing_ + "_log.txt"; }
  // The log as text (decoded from its 8-bit code page).
  std::vector<std::string> LogLines() const { return platform::ReadTextLines(LogFile()); }

  // Signed and measured in plan: (0,0), (10,0), (0,10) gives 100, and the same corners taken
  // clockwise give -100.
  static double TwiceArea(const Triangle& t) {
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
  }
  static double Area(const std::vector<Triangle>& tris) {
    double a = 0;
    for (const Triangle& t : tris) a += TwiceArea(t) / 2;
    return a;
  }

  TempStore store_;
  std::filesystem::path install_;
  std::string drawing_;
  std::shared_ptr<platform::script::ScriptedPresenter> presenter_;
  std::unique_ptr<platform::vcl::ScopedPresenter> scope_;
};

}  // namespace vx::test
