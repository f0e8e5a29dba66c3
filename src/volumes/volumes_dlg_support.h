#pragma once
// What the two volume dialogs share: a colour index field with its swatch,
// and a layer field with its picker button.
#include <string>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"
#include "ui/selectcouleur.h"

namespace vx::volumes {

namespace vcl = platform::vcl;

// A layer edit with a picker button that copies the chosen name into it:
// the field every command dialog builds alike.
using TChampCalque = host::controls::TLayerField;
inline TChampCalque AjouteChampCalque(vcl::TForm& form, vcl::TComponent* parent, const std::string& labelName,
                                      const std::string& caption, int captionId, const std::string& editName,
                                      const std::string& buttonName) {
  return host::controls::LayerField(form, parent, editName, buttonName, labelName, 0, caption, captionId);
}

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
