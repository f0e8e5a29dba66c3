/*
 * Builds the form that asks for the thinning tolerance and passes the confirmed value to the step
 * unit. Registration offers it in two ways: as dialog 40, where each request gets a new run owning
 * its own form, and as a declared form with its own factory.
 */
#include "polylines/epurerpol_dlg.h"

#include <memory>

#include "host/main_unit.h"
#include "polylines/epurerpol_steps.h"
#include "polylines/polylines_forms.h"

namespace vx::polylines {

namespace {

constexpr const char* kSection = "epurer";

class EpureRun : public host::DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmEpurePol> form_ = vcl::CreateForm<TfrmEpurePol>();
};

}  // namespace

TfrmEpurePol::TfrmEpurePol()
    : TCommandForm("frmEpurePol", "Vexmont - Optimisation de polylignes 3D", 365, kSection, "fepurerpol") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Valeur pour la suppression de sommets confondus ", 366);
  auto* row = Row(*this, GroupBox1);
  Label1 = Add<vcl::TLabel>(row, "Label1", "Précision des coordonnées identiques :", 367);
  precisepu = Add<ui::TCorvinEdit>(row, "precisepu");
  SetupDistance(*precisepu, 0.00001, "0.0001");
  SetPersisted({"precisepu"});
}

// Step 42 takes its tolerance from the step unit, not from the settings section, so without this
// call it would keep thinning with the earlier value.
void TfrmEpurePol::HandOn() { FixeToleranceEpure(ValueOf(*precisepu)); }

void RegisterEpurerPolDialog() {
  host::RegisterDialog(40, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<EpureRun>(); });
  vcl::DeclareForm({"TfrmEpurePol", {kSection}, kPolylinesFragment,
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmEpurePol>()); }, {}});
}

}  // namespace vx::polylines
