/*
 * Builds the options dialog, two persisted check boxes on the common command form, and registers
 * it under code 290. The run object owns the form for the length of one command.
 */
#include "host/options.h"

#include <memory>

#include "host/main_unit.h"

namespace vx::host {

namespace {

class OptionsRun : public DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmOptions> form_ = vcl::CreateForm<TfrmOptions>();
};

}  // namespace

TfrmOptions::TfrmOptions() : TCommandForm("frmOptions", " Vexmont - Options de Vexmont", 430, "options", "foptions") {
  avertcalq = Add<vcl::TCheckBox>(
      Body, "avertcalq",
      "Afficher un message d'avertissement si le calque choisi pour créer des entités est gelé ou inactif.", 431);
  // This starting state is also the installed default: DeclaredDefaults reads it from a newly
  // built form and gets "1".
  avertcalq->SetChecked(true);
  pickstyle0 = Add<vcl::TCheckBox>(Body, "pickstyle0", "Mettre PICKSTYLE à 0 au lancement d'une commande.", 432);
  SetPersisted({"avertcalq", "pickstyle0"});
}

void RegisterOptions() {
  RegisterDialog(290, [](int) -> std::unique_ptr<DialogRun> { return std::make_unique<OptionsRun>(); });
  vcl::DeclareForm({"TfrmOptions", {"options"}, "05_host", [] { return std::make_unique<TfrmOptions>(); }, {}});
}

}  // namespace vx::host
