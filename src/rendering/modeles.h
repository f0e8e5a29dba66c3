#pragma once
// Display models: named presets that the drawing commands offer in their
// dialogs. A contour model holds five contour orders, a colour model ten
// colours that can each be switched off. Each store is one key of the
// settings store with one string value per model; the dialogs load a whole
// store when they open and write it back whole when confirmed.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::rendering {

struct TUnOrdreCN {
  bool Actif = false;
  double Pas = 0.0;
  std::string Calque;
  std::int32_t Couleur = 0;
  double Largeur = 0.0;
  bool operator==(const TUnOrdreCN&) const = default;
};

// Order 1 (index 0) is the coarsest.
struct TUnModeleCN {
  std::string Nom;
  std::array<TUnOrdreCN, 5> LesOrdres{};
  bool operator==(const TUnModeleCN&) const = default;
};

struct TUneCouleur {
  bool Actif = false;
  std::int32_t Couleur = 0;
  bool operator==(const TUneCouleur&) const = default;
};

struct TUnModeleCouleur {
  std::string Nom;
  std::array<TUneCouleur, 10> LesCouleurs{};
  bool operator==(const TUnModeleCouleur&) const = default;
};

// Letters A-Z compared without case; every other byte (accented letters
// included) must match exactly.
bool SameModelName(std::string_view a, std::string_view b);

// An ordered list of models with value semantics: Get gives a copy, Set
// replaces the entry. The list does not keep names unique; the dialogs do.
template <class T>
class TDesModeles {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void Add(T model) { FItems.push_back(std::move(model)); }
  void Delete(std::int32_t index);
  T Get(std::int32_t index) const;
  void Set(std::int32_t index, T model);
  void Clear() { FItems.clear(); }
  std::span<const T> Items() const { return FItems; }

  bool NameExist(std::string_view NomMod) const;
  // The first entry named exactly NomMod; an empty record when there is none.
  T GetByName(std::string_view NomMod) const;
  // Index of the first entry named exactly NomMod, -1 when none.
  std::int32_t IndexOfName(std::string_view NomMod) const;
  // "Modèle N" for the smallest N >= 1 that NameExist does not find.
  std::string NewName() const;

 private:
  void CheckIndex(std::int32_t index) const;
  std::vector<T> FItems;
};

class TDesModelesCN : public TDesModeles<TUnModeleCN> {};
class TDesModelesCouleur : public TDesModeles<TUnModeleCouleur> {};

extern template class TDesModeles<TUnModeleCN>;
extern template class TDesModeles<TUnModeleCouleur>;

// What a new model holds.
TUnModeleCN NouveauModeleCN(std::string nom);
TUnModeleCouleur NouveauModeleCouleur(std::string nom);

// --- Stored form ---------------------------------------------------------------
// Fields each followed by "|"; numbers with three decimals and a full stop.
// A layer name holding "|" cannot be stored (vx::EngineError).
std::string EncodeModeleCN(const TUnModeleCN& model);
std::string EncodeModeleCouleur(const TUnModeleCouleur& model);
// Throws vx::EngineError naming the model and the field when the data has
// too few fields or a number that does not read.
TUnModeleCN DecodeModeleCN(const std::string& nom, std::string_view data);
TUnModeleCouleur DecodeModeleCouleur(const std::string& nom, std::string_view data);
// Fixed notation, three decimals, "." as separator, never "-0.000".
std::string FormatFixed3(double value);

// --- Stores ----------------------------------------------------------------------
// Sections of the dialogs that own a store; the store is their "modeles"
// sub-key under the display models' product key.
inline constexpr const char* kSectionCourbes = "courbes";
inline constexpr const char* kSectionColoration = "coloration";
inline constexpr const char* kSectionColoration2 = "coloration2";
inline constexpr const char* kSectionFPentes = "fpentes";
std::string StoreKey(const std::string& section);
// The section key, holding the value "modele" (the model last used).
std::string ModelSectionKey(const std::string& section);

// Orders names alphabetically without regard to case, accented letters
// next to their base letter; ties fall back to the bytes so the order is
// total.
int CompareModelNames(std::string_view a, std::string_view b);

// Appends every model of the store, names in CompareModelNames order.
void ChargeModelesCN(TDesModelesCN& list);
// Replaces the store's contents by the list, in list order.
void SauveModelesCN(const TDesModelesCN& list);
void ChargeModelesCouleur(const std::string& store, TDesModelesCouleur& list);
void SauveModelesCouleur(const std::string& store, const TDesModelesCouleur& list);

// The value "modele" of a section ("" when missing) and its update.
std::string ReadModeleEnCours(const std::string& section);
void WriteModeleEnCours(const std::string& section, const std::string& name);

}  // namespace vx::rendering
