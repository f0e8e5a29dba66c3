#pragma once
// What the two volume dialogs share: a colour index field with its swatch,
// and a layer field with its picker button.
#include <string>

#include "host/calques.h"
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"
#include "ui/selectcouleur.h"

namespace vx::volumes {

namespace vcl = platform::vcl;

vcl::TLayoutBox* Rangee(vcl::TForm& form, vcl::TComponent* parent);

// A layer edit with a picker button that copies the chosen name into it.
struct TChampCalque {
  vcl::TLabel* label = nullptr;
  vcl::TEdit* edit = nullptr;
  vcl::TSpeedButton* bouton = nullptr;
};
TChampCalque AjouteChampCalque(vcl::TForm& form, vcl::TComponent* parent, const std::string& labelName,
                               const std::string& caption, int captionId, const std::string& editName,
                               const std::string& buttonName);

// A colour index (integer, -1000..255, design value "1") with its swatch.
struct TChampCouleur {
  vcl::TLabel* label = nullptr;
  ui::TCorvinEdit* edit = nullptr;
  vcl::TPanel* pastille = nullptr;
};
TChampCouleur AjouteChampCouleur(vcl::TForm& form, vcl::TComponent* parent, const std::string& labelName,
                                 const std::string& caption, int captionId, const std::string& editName,
                                 const std::string& panelName);

// Paints the swatch with the colour of the edit's index (the dialog face
// colour outside 0..255).
void PeintPastille(const TChampCouleur& c);
// A swatch click: an empty index, or one of 256 or more, becomes "255";
// then the picker opens on the index and a chosen colour goes to both.
void ChoisitCouleur(const TChampCouleur& c);
// An empty index, or one of 256 or more, becomes "255".
void NormaliseIndex(ui::TCorvinEdit& edit);

}  // namespace vx::volumes
