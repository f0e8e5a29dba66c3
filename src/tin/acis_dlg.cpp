/*
 * Builds the settings form, checks the output layer before the input is accepted, and registers
 * the dialog with its default layer names. RegisterAcis supplies the factories; the one for dialog
 * 90 makes an AcisRun, which owns its form and passes it to acis_DLG.
 */
#include "tin/acis_dlg.h"

#include <memory>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "platform/vcl/declarations.h"

namespace vx::tin {

namespace controls = host::controls;

namespace {

class AcisRun : public host::DialogRun {
 public:
  void Execute() override { acis_DLG(*form_); }

 private:
  std::unique_ptr<TfrmSolidACIS> form_ = vcl::CreateForm<TfrmSolidACIS>();
};

}  // namespace

TfrmSolidACIS::TfrmSolidACIS()
    : TCommandForm("frmSolidACIS", "Transformation du MNT en solides ACIS", 230, "acis", "fsolide") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = controls::LayerRow(*this, g1, "calque1", "SpeedButton2", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création des solides ", 231);
  calque = controls::LayerRow(*this, g2, "calque", "SpeedButton4", "Label2");
  volunique = Add<vcl::TCheckBox>(g2, "volunique", "Créer un volume unique (par la commande UNION)", 232);
  // These repeat the control names above; calque1 and calque are also keys in RegisterAcis, so a
  // rename must reach both.
  SetPersisted({"calque1", "selec", "calque", "volunique"});
}

bool TfrmSolidACIS::CheckInputs() {
  // The two checks have opposite senses: true refuses here, false refuses on the next one. The
  // question comes last, so a refused layer never prompts.
  if (host::CheckLayerName(*calque)) return false;
  if (!host::CheckLayerWritable(*calque)) return false;
  // A Yes / No question with the warning icon.
  return host::MessageBox(host::GetText(744), {host::GetText(732), host::GetText(733)}, host::IDI_EXCLAMATION) == 1;
}

void acis_DLG(TfrmSolidACIS& form) { form.Execute(); }

void RegisterAcis() {
  host::RegisterDialog(90, [](int) { return std::make_unique<AcisRun>(); });
  // The closing numbers are the texts CheckInputs shows; keep both in step.
  vcl::DeclareForm({"TfrmSolidACIS", {"acis"}, "30_tin",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmSolidACIS>()); }, {744, 732, 733}});
  vcl::DeclareInstalledSection({"30_tin", "acis", {{"calque1", "MNT"}, {"calque", "SOLIDES"}}});
}

}  // namespace vx::tin
