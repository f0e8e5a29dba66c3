/*
 * Builds and runs the form that chooses the entities to triangulate and the layer for the
 * resulting triangles. Each source box switches its own group, a filter box inside the group
 * switches the layer panel, and the Apply button follows the two source boxes. FormShow replays
 * these handlers so that the controls agree with the ticks before the user acts. Registration ties
 * the form to its dialog code and gives the choices of a first run.
 */
#include "tin/triangulation_dialog.h"

#include <memory>

#include "host/calques.h"
#include "host/main_unit.h"
#include "tin/rapport.h"

namespace vx::tin {

namespace {

// Holds the form for the life of the run; the modal result of Triangule_DLG is not used here.
class TrianguleRun : public host::DialogRun {
 public:
  void Execute() override { Triangule_DLG(*form_); }

 private:
  std::unique_ptr<TfrmTriangule> form_ = vcl::CreateForm<TfrmTriangule>();
};

// Controls added with this box as parent sit side by side, as the three radio buttons for the
// kinds of points do.
vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

// A layer field with its label and picker button, on one line.
vcl::TPanel* LayerPanel(vcl::TForm& form, vcl::TComponent* parent, const std::string& name) {
  // The panel is returned empty and the caller adds the label, the field and the button. Having a
  // panel of their own lets the filter box switch all three together.
  auto* panel = form.Add<vcl::TPanel>(parent, name);
  panel->SetLayout(vcl::TLayout::Row);
  panel->SetBevelOuter(vcl::TBevelCut::bvNone);
  return panel;
}

// The button comes without a click handler; the caller has to bind OnClick, as the constructor
// does for its three buttons.
vcl::TSpeedButton* LayerButton(vcl::TForm& form, vcl::TComponent* parent, const std::string& name) {
  auto* b = form.Add<vcl::TSpeedButton>(parent, name, "", 504);
  b->SetGlyph(vcl::Glyphs::Layers);
  b->SetHint("Sélectionner un calque existant");
  return b;
}

}  // namespace

TfrmTriangule::TfrmTriangule()
    : TCommandForm("frmTriangule", " Vexmont - Triangulation", 480, "triangulation", "ftriangle") {
  // Everything is off and empty here: the settings section carries the
  // user's last choices (and the installation's first ones).
  cbSelPoints = Add<vcl::TCheckBox>(Body, "cbSelPoints", " Sélectionner des points ", 481);
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1");
  Label1 = Add<vcl::TLabel>(GroupBox1, "Label1", "Choisissez les entités à utiliser comme points :", 482);
  auto* kinds = Row(*this, GroupBox1);
  points = Add<vcl::TRadioButton>(kinds, "points", "Points");
  blocs = Add<vcl::TRadioButton>(kinds, "blocs", "Blocs", 210);
  pointsblocs = Add<vcl::TRadioButton>(kinds, "pointsblocs", "Points et Blocs", 211);
  cbFiltCalqPoints = Add<vcl::TCheckBox>(GroupBox1, "cbFiltCalqPoints", "Filtrer par calques", 484);
  panCalqPoints = LayerPanel(*this, GroupBox1, "panCalqPoints");
  Label2 = Add<vcl::TLabel>(panCalqPoints, "Label2", "Calques :", 503);
  edCalqPoints = Add<vcl::TEdit>(panCalqPoints, "edCalqPoints");
  // Not typed by hand: within this form the text changes through SpeedButton1Click, which writes
  // what PickLayers returns.
  edCalqPoints->SetReadOnly(true);
  SpeedButton1 = LayerButton(*this, panCalqPoints, "SpeedButton1");

  cbSelRup = Add<vcl::TCheckBox>(Body, "cbSelRup", " Sélectionner des  lignes de ruptures ", 483);
  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3");
  cbFiltCalqRup = Add<vcl::TCheckBox>(GroupBox3, "cbFiltCalqRup", "Filtrer par calques", 484);
  panCalqRup = LayerPanel(*this, GroupBox3, "panCalqRup");
  Label3 = Add<vcl::TLabel>(panCalqRup, "Label3", "Calques :", 503);
  edCalqRup = Add<vcl::TEdit>(panCalqRup, "edCalqRup");
  edCalqRup->SetReadOnly(true);
  SpeedButton6 = LayerButton(*this, panCalqRup, "SpeedButton6");

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Contour d'emprise et trous ", 485);
  cbUseCont = Add<vcl::TCheckBox>(GroupBox2, "cbUseCont", "Utiliser un contour", 486);
  // Sits in the outline group but depends on the break lines: cbSelRupClick enables or disables
  // it.
  cbUseTrous = Add<vcl::TCheckBox>(GroupBox2, "cbUseTrous", "Sélectionner des trous", 487);

  GroupBox4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Triangles ", 488);
  Label4 = Add<vcl::TLabel>(GroupBox4, "Label4", "Créer les triangles dans le calque :", 489);
  auto* layer = Row(*this, GroupBox4);
  Label5 = Add<vcl::TLabel>(layer, "Label5", "Calque :", 506);
  // Unlike the two filter fields this one can be typed in, which is why CheckInputs examines it.
  edCalqTri = Add<vcl::TEdit>(layer, "edCalqTri");
  SpeedButton2 = LayerButton(*this, layer, "SpeedButton2");
  cbDelCalq = Add<vcl::TCheckBox>(GroupBox4, "cbDelCalq", " Effacer le contenu du calque", 523);
  cbRapport = Add<vcl::TCheckBox>(GroupBox4, "cbRapport", " Afficher le rapport avant de créer les triangles", 490);

  // The handlers use controls from several groups, so they are bound once all the pointers are
  // set.
  cbSelPoints->OnClick = vcl::Bind(this, &TfrmTriangule::cbSelPointsClick);
  cbFiltCalqPoints->OnClick = vcl::Bind(this, &TfrmTriangule::cbFiltCalqPointsClick);
  cbSelRup->OnClick = vcl::Bind(this, &TfrmTriangule::cbSelRupClick);
  cbFiltCalqRup->OnClick = vcl::Bind(this, &TfrmTriangule::cbFiltCalqRupClick);
  SpeedButton1->OnClick = vcl::Bind(this, &TfrmTriangule::SpeedButton1Click);
  SpeedButton6->OnClick = vcl::Bind(this, &TfrmTriangule::SpeedButton6Click);
  SpeedButton2->OnClick = vcl::Bind(this, &TfrmTriangule::SpeedButton2Click);

  // The names must equal those given to Add. Step 116 reads "cbRapport" from the same section, and
  // the installed section sets first values by these names. Each radio button is stored under its
  // own name.
  SetPersisted({"cbSelPoints", "points", "blocs", "pointsblocs", "cbFiltCalqPoints", "edCalqPoints", "cbSelRup",
                "cbFiltCalqRup", "edCalqRup", "cbUseCont", "cbUseTrous", "edCalqTri", "cbDelCalq", "cbRapport"});
}

// The filter handlers run before the source handlers. In the other order, a ticked filter would
// enable its layer panel again inside a group that had just been switched off.
void TfrmTriangule::FormShow() {
  cbFiltCalqPointsClick();
  cbSelPointsClick();
  cbFiltCalqRupClick();
  cbSelRupClick();
  TCommandForm::FormShow();
}

void TfrmTriangule::cbSelPointsClick() {
  const bool on = cbSelPoints->Checked();
  GroupBox1->SetEnabled(on);
  host::EnableChildren(*GroupBox1, on);
  // EnableChildren has just switched on the layer panel along with the rest of the group. With the
  // filter unticked the panel must go off again, so the filter handler has the last word.
  if (on) cbFiltCalqPointsClick();
  UpdateAppliquer();
}

void TfrmTriangule::cbFiltCalqPointsClick() {
  const bool on = cbFiltCalqPoints->Checked();
  panCalqPoints->SetEnabled(on);
  host::EnableChildren(*panCalqPoints, on);
}

void TfrmTriangule::cbSelRupClick() {
  const bool on = cbSelRup->Checked();
  GroupBox3->SetEnabled(on);
  host::EnableChildren(*GroupBox3, on);
  // Holes can be chosen only along with break lines. Just the enabled state changes here, so a
  // tick made earlier remains; cbUseCont is left alone.
  cbUseTrous->SetEnabled(on);
  // Needed for the same reason as with the points: the group's switch has overridden the state of
  // the filter panel.
  if (on) cbFiltCalqRupClick();
  UpdateAppliquer();
}

void TfrmTriangule::cbFiltCalqRupClick() {
  const bool on = cbFiltCalqRup->Checked();
  panCalqRup->SetEnabled(on);
  host::EnableChildren(*panCalqRup, on);
}

// At least one source, points or break lines, is required; an outline alone does not enable the
// button. Both source handlers must call this, since either tick can change the answer.
void TfrmTriangule::UpdateAppliquer() { btAppliquer->SetEnabled(cbSelPoints->Checked() || cbSelRup->Checked()); }

void TfrmTriangule::SpeedButton1Click() {
  const std::string names = host::PickLayers();
  // A choice replaces the whole list and is not added to it; an empty answer leaves the field
  // unchanged.
  if (!names.empty()) edCalqPoints->SetText(names);
}

void TfrmTriangule::SpeedButton6Click() {
  const std::string names = host::PickLayers();
  if (!names.empty()) edCalqRup->SetText(names);
}

void TfrmTriangule::SpeedButton2Click() {
  // Picks a single layer, since the triangles go into one, where the filters accept several.
  const std::string name = host::PickLayer();
  if (!name.empty()) edCalqTri->SetText(name);
}

bool TfrmTriangule::CheckInputs() {
  // True from CheckLayerName means the name was refused, so the form stays open. The writable
  // check comes second because it needs a usable name.
  if (host::CheckLayerName(*edCalqTri)) return false;
  return host::CheckLayerWritable(*edCalqTri);
}

vcl::TModalResult Triangule_DLG(TfrmTriangule& form) { return form.Execute(); }

void RegisterTriangulationDialog() {
  // Each request for dialog 100 gets a new run and with it a new form, so nothing carries over
  // through the controls themselves.
  host::RegisterDialog(100, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<TrianguleRun>(); });
  vcl::DeclareForm(
      {"TfrmTriangule", {"triangulation"}, "30_tin", [] { return std::make_unique<TfrmTriangule>(); }, {}});
  // A first run triangulates the points and break lines of every layer into
  // layer MNT; the form itself opens with everything off.
  vcl::DeclareInstalledSection(
      {"30_tin", "triangulation", {{"cbSelPoints", "1"}, {"points", "1"}, {"cbSelRup", "1"}, {"edCalqTri", "MNT"}}});
  // The report's form is declared along with the dialog whose cbRapport box asks for the report.
  DeclareRapportForm();
}

}  // namespace vx::tin
