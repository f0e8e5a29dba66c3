/*
 * Builds the form for the joining tolerance and the join mode and registers it as dialog 50. Both
 * values persist under one settings section, which the joining steps read when a run starts.
 */
#include "polylines/jointpol3d_dlg.h"

#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "polylines/polylines_forms.h"

namespace vx::polylines {

namespace {

// The step unit has its own constant with this text; the two must stay equal or the steps will not
// find the stored values.
constexpr const char* kSection = "joint3d";

class JointRun : public host::DialogRun {
 public:
  void Execute() override {
    // The items carry no text id of their own, so the translation of the
    // form leaves them French.
    if (host::Session().Langue != "fr") {
      // These must keep the order of the constructor's list, since the mode is stored as an item
      // index.
      form_->modejonction->SetItems({host::GetText(409), host::GetText(410), host::GetText(411)});
    }
    form_->Execute();
  }

 private:
  std::unique_ptr<TfrmJoint3d> form_ = vcl::CreateForm<TfrmJoint3d>();
};

}  // namespace

TfrmJoint3d::TfrmJoint3d()
    : TCommandForm("frmJoint3d", "Vexmont - Jonction de polylignes 3D", 405, kSection, "fjoint3d") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Valeur pour la jonction des polylignes ", 406);
  auto* row1 = Row(*this, GroupBox1);
  Label1 = Add<vcl::TLabel>(row1, "Label1", "Précision des coordonnées identiques en XY :", 407);
  precis = Add<ui::TCorvinEdit>(row1, "precis");
  SetupDistance(*precis, 0.00001, "0.0001");
  auto* row2 = Row(*this, GroupBox1);
  Label2 = Add<vcl::TLabel>(row2, "Label2", "Mode de jonction des polylignes : ", 408);
  modejonction = Add<vcl::TComboBox>(row2, "modejonction");
  modejonction->SetStyle(vcl::TComboBoxStyle::csDropDownList);
  // The position is the meaning: index 0 becomes PlusHaut, 1 PlusBas and 2 Segment, so reordering
  // the items would change what a stored choice does.
  modejonction->SetItems({"Garder le point le plus haut", "Garder le point le plus bas", "Ajouter un segment"});
  modejonction->SetWidth(200);
  SetPersisted({"precis", "modejonction"});
}

void RegisterJointPol3DDialog() {
  host::RegisterDialog(50, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<JointRun>(); });
  vcl::DeclareForm({"TfrmJoint3d", {kSection}, kPolylinesFragment,
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmJoint3d>()); }, {409, 410, 411}});
}

}  // namespace vx::polylines
