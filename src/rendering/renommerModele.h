#pragma once
// The rename dialog of the model panels: the old name, read-only, and the
// new one, which must not be the name of a model of the dialog's list
// (letters A-Z compared without case, after trimming).
#include <optional>
#include <string>

#include "platform/vcl/form.h"
#include "rendering/modeles.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

class TfrmRenameMod : public vcl::TForm {
 public:
  TfrmRenameMod();

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TEdit* edAnc = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TEdit* edNouv = nullptr;
  vcl::TToolBar* ToolBar1 = nullptr;
  vcl::TToolButton* btAppliquer = nullptr;
  vcl::TToolButton* btAnnule = nullptr;

  // 0: names are checked against ModelesCN, 1: against ModelesCouleur.
  int Mode = 0;
  const TDesModelesCN* ModelesCN = nullptr;
  const TDesModelesCouleur* ModelesCouleur = nullptr;

  // The trimmed text of edNouv.
  std::string NouveauNom() const;

 private:
  void FormShow();
  void FormKeyDown(vcl::Word& key);
  void btAppliquerClick();
  void btAnnuleClick();
};

// Trims blanks and control characters at both ends.
std::string TrimName(const std::string& s);

// One rename: the new name when the user confirmed, nullopt otherwise.
std::optional<std::string> RenommerModele(const std::string& ancien, const TDesModelesCN& list);
std::optional<std::string> RenommerModele(const std::string& ancien, const TDesModelesCouleur& list);

}  // namespace vx::rendering
