/*
 * Keeps the contour and colour models in lists, compares and sorts their names, and reads and
 * writes them in the settings store. Each model is one text value, named after the model, whose
 * fields are separated by bars. Loading sorts the values by name, splits each text and checks its
 * fields before adding the model to the list; saving encodes the whole list before it writes
 * anything. Names are compared in three ways: exactly to find an entry, without ASCII case to
 * detect a name already taken, and by a collation key to sort. Input that cannot be read raises an
 * EngineError naming the model.
 */
#include "rendering/modeles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine_error.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

namespace vx::rendering {

namespace {

// The display models hang under the product key as first written for them;
// the store compares key names without case, so it is the settings' key.
constexpr const char* kModelsProductKey = "Software\\Brenlow\\Vexmont6";
constexpr const char* kSettingsProductKey = "Software\\Brenlow\\vexmont6";

// Only A to Z are folded; the bytes of accented letters pass through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A text with n bars gives n + 1 fields: "1|5|" gives "1", "5" and an empty field, and an empty
// text gives one empty field. The fields are views into data, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view data) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = data.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(data.substr(start));
      return fields;
    }
    fields.push_back(data.substr(start, bar - start));
    start = bar + 1;
  }
}

[[noreturn]] void FieldError(const char* kind, const std::string& nom, std::size_t field, const char* what,
                             std::string_view text, const char* expected) {
  // Fields are counted from 0 in the code and from 1 in the message.
  throw EngineError(std::string("The ") + kind + " model \"" + nom + "\" cannot be read: field " +
                    std::to_string(field + 1) + " (" + what + ") \"" + std::string(text) + "\" is not " + expected);
}

double ReadNumber(const char* kind, const std::string& nom, std::size_t field, const char* what,
                  std::string_view text) {
  std::string_view s = platform::Trim(text, platform::IsSpaceOrTab);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole field must be used up, so "5,0" is refused at the comma. The isfinite test is needed
  // because from_chars also reads "inf" and "nan".
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) {
    FieldError(kind, nom, field, what, text, "a number");
  }
  return value;
}

std::int32_t ReadInteger(const char* kind, const std::string& nom, std::size_t field, const char* what,
                         std::string_view text) {
  std::string_view s = platform::Trim(text, platform::IsSpaceOrTab);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "3.0" is refused because reading stops at the point, and a value too large for 32 bits is
  // refused through ec.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
    FieldError(kind, nom, field, what, text, "a whole number");
  }
  return value;
}

void CheckFieldCount(const char* kind, const std::string& nom, std::size_t have, std::size_t need) {
  // Only too few fields is an error; extra ones are ignored. The encoders end with a bar, so a
  // saved model always has one empty field too many.
  if (have < need) {
    throw EngineError(std::string("The ") + kind + " model \"" + nom + "\" cannot be read: it holds " +
                      std::to_string(have) + " fields where " + std::to_string(need) + " are needed");
  }
}

// --- Collation ------------------------------------------------------------------------

// One code point of UTF-8 text; a byte that does not start a valid sequence
// stands for itself (as Latin-1), so no text is refused.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  // The caller must make sure that i is inside the text. Each path moves i forward by at least one
  // byte, which is what ends the loop in KeyOf.
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0u) == 0x80u;
  };
  auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3Fu); };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Lead bytes C0 and C1 could only encode ASCII in two bytes, so they are not taken as sequences.
  // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is é.
  if ((b0 & 0xE0u) == 0xC0u && b0 >= 0xC2 && cont(1)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x1Fu) << 6) | bits(1);
    i += 2;
    return cp;
  }
  if ((b0 & 0xF0u) == 0xE0u && cont(1) && cont(2)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
    // A smaller value would be a three-byte form of a shorter code, so it falls through to the
    // single-byte case.
    if (cp >= 0x800) {
      i += 3;
      return cp;
    }
  }
  if ((b0 & 0xF8u) == 0xF0u && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      i += 4;
      return cp;
    }
  }
  // Only the first byte of a bad sequence is consumed. A lone E9 therefore becomes U+00E9 and
  // sorts like a real é.
  ++i;
  return b0;
}

// Base letters of the Latin-1 supplement from U+00C0 (0 for the two signs).
constexpr const char* kLatin1Base[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "y"};

// Latin Extended-A, U+0100 to U+017F, by ranges of one base letter.
struct ExtRange {
  // Inclusive end of the range, which starts just after the end of the previous one. KeyOf takes
  // the first match, so the table must stay in ascending order.
  char32_t last;
  const char* base;
};
constexpr ExtRange kLatinExtA[] = {
    {0x0105, "a"}, {0x010D, "c"},  {0x0111, "d"}, {0x011B, "e"}, {0x0123, "g"}, {0x0127, "h"},
    {0x0131, "i"}, {0x0133, "ij"}, {0x0135, "j"}, {0x0138, "k"}, {0x0142, "l"}, {0x014B, "n"},
    {0x0151, "o"}, {0x0153, "oe"}, {0x0159, "r"}, {0x0161, "s"}, {0x0167, "t"}, {0x0173, "u"},
    {0x0175, "w"}, {0x0178, "y"},  {0x017E, "z"}, {0x017F, "s"}};

// Primary weights: signs and blanks first (by code point), then digits, then
// letters (case and accents folded), then the scripts beyond Latin.
constexpr std::uint32_t kDigits = 0x110000;
// The class bases lie above U+10FFFF, so no sign weighed by its own code point can reach them.
constexpr std::uint32_t kLetters = 0x120000;
constexpr std::uint32_t kOther = 0x130000;

// The two lists may differ in length: œ adds two primary weights, o and e, but one accent.
struct CollationKey {
  std::vector<std::uint32_t> primary;
  std::vector<std::uint32_t> accents;  // per code point: 0 unaccented, else the code point
};

// "Été" gives the primary weights of e, t, e and the accents E9, 0, E9. Digits are weighed one by
// one, not as numbers, so "Modèle 10" sorts before "Modèle 2".
CollationKey KeyOf(std::string_view s) {
  CollationKey key;
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = NextCodePoint(s, i);
    const char* base = nullptr;
    std::uint32_t accent = 0;
    if (cp >= 'A' && cp <= 'Z') {
      key.primary.push_back(kLetters + (cp - 'A'));
    } else if (cp >= 'a' && cp <= 'z') {
      key.primary.push_back(kLetters + (cp - 'a'));
    } else if (cp >= '0' && cp <= '9') {
      key.primary.push_back(kDigits + (cp - '0'));
    } else if (cp >= 0xC0 && cp <= 0xFF && kLatin1Base[cp - 0xC0]) {
      base = kLatin1Base[cp - 0xC0];
      accent = static_cast<std::uint32_t>(cp | 0x20);  // a capital and its small letter weigh the same
    } else if (cp >= 0x100 && cp <= 0x17F) {
      // The last range ends at U+017F, the limit tested above, so a base letter is always found.
      for (const ExtRange& r : kLatinExtA) {
        if (cp <= r.last) {
          base = r.base;
          break;
        }
      }
      // The accent is kept as it stands here; FoldExtA removes the case difference when two keys
      // are compared.
      accent = static_cast<std::uint32_t>(cp);
    } else if (cp < 0x180) {
      // Besides blanks and punctuation, this takes × and ÷, whose entries in the Latin-1 table are
      // null.
      key.primary.push_back(static_cast<std::uint32_t>(cp));
    } else {
      key.primary.push_back(kOther + static_cast<std::uint32_t>(cp));
    }
    if (base) {
      for (const char* p = base; *p; ++p) key.primary.push_back(kLetters + static_cast<std::uint32_t>(*p - 'a'));
    }
    key.accents.push_back(accent);
  }
  return key;
}

// In Latin Extended-A a capital comes just before its small letter, and the
// comparison ignores case.
std::uint32_t FoldExtA(std::uint32_t accent) {
  // 0xFF is also the accent KeyOf gives to ÿ, so the two letters weigh the same.
  if (accent == 0x178) return 0xFF;  // Ÿ, whose small letter is in Latin-1
  // The three excluded codes have no partner of the other case within this block, so they stand
  // for themselves.
  if (accent >= 0x100 && accent <= 0x17F && accent != 0x138 && accent != 0x149 && accent != 0x17F) {
    // Pairs are (even, odd) up to U+0137 and from U+014A to U+0177, (odd, even) elsewhere.
    const bool evenFirst = accent <= 0x137 || (accent >= 0x14A && accent <= 0x177);
    if (evenFirst) return accent & ~1u;
    return (accent & 1u) ? accent : accent - 1;
  }
  return accent;
}

}  // namespace

// --- Names -----------------------------------------------------------------------------

bool SameModelName(std::string_view a, std::string_view b) {
  // "PLAN" and "plan" are the same name, but "É" and "é" are not, since only ASCII case is
  // ignored.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Base letters decide first, then accents from left to right, then the raw bytes. "cote" comes
// before "côte" because the accents at the second letter are 0 and 0xF4. The byte comparison makes
// the order complete: 0 is returned only for identical texts.
int CompareModelNames(std::string_view a, std::string_view b) {
  const CollationKey ka = KeyOf(a);
  const CollationKey kb = KeyOf(b);
  if (ka.primary != kb.primary) return ka.primary < kb.primary ? -1 : 1;
  // Equal primary weights do not mean equal accent counts: "œ" has one accent entry and "oe" has
  // two.
  for (std::size_t i = 0; i < std::min(ka.accents.size(), kb.accents.size()); ++i) {
    const std::uint32_t x = FoldExtA(ka.accents[i]);
    const std::uint32_t y = FoldExtA(kb.accents[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// --- Lists -----------------------------------------------------------------------------

template <class T>
void TDesModeles<T>::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EngineError("model list index out of range: " + std::to_string(index) + " (count " +
                      std::to_string(Count()) + ")");
  }
}

// The indexes of all later entries drop by one.
template <class T>
void TDesModeles<T>::Delete(std::int32_t index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
}

// Returns a copy; a change to it reaches the list only through Set.
template <class T>
T TDesModeles<T>::Get(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

template <class T>
void TDesModeles<T>::Set(std::int32_t index, T model) {
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)] = std::move(model);
}

// Ignores ASCII case, as SaveStore does when it decides which stored values to keep.
template <class T>
bool TDesModeles<T>::NameExist(std::string_view NomMod) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const T& m) { return SameModelName(m.Nom, NomMod); });
}

// Unlike NameExist, the match is exact. A name that differs only in case gives -1.
template <class T>
std::int32_t TDesModeles<T>::IndexOfName(std::string_view NomMod) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].Nom == NomMod) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// An unknown name gives a default-constructed model and no error.
template <class T>
T TDesModeles<T>::GetByName(std::string_view NomMod) const {
  const std::int32_t i = IndexOfName(NomMod);
  return i < 0 ? T{} : FItems[static_cast<std::size_t>(i)];
}

// Takes the lowest free number: with "Modèle 1" and "Modèle 3" in the list the result is "Modèle
// 2".
template <class T>
std::string TDesModeles<T>::NewName() const {
  // Count + 1 candidates cannot all be taken.
  for (std::int32_t n = 1;; ++n) {
    std::string name = "Modèle " + std::to_string(n);
    if (!NameExist(name)) return name;
  }
}

// The member templates are defined in this source file only, so each kind of model needs its
// instantiation here to link.
template class TDesModeles<TUnModeleCN>;
template class TDesModeles<TUnModeleCouleur>;

TUnModeleCN NouveauModeleCN(std::string nom) {
  TUnModeleCN m;
  m.Nom = std::move(nom);
  for (int k = 0; k < 5; ++k) {
    TUnOrdreCN& o = m.LesOrdres[static_cast<std::size_t>(k)];
    o.Actif = true;
    // The intervals run 5, 4, 3, 2, 1, so a new model satisfies OrdresValides, and the colours run
    // from 1 to 5.
    o.Pas = 5.0 - k;
    o.Calque = "cdn";
    o.Couleur = k + 1;
    o.Largeur = 0.0;
  }
  return m;
}

TUnModeleCouleur NouveauModeleCouleur(std::string nom) {
  TUnModeleCouleur m;
  m.Nom = std::move(nom);
  for (int k = 0; k < 10; ++k) m.LesCouleurs[static_cast<std::size_t>(k)] = TUneCouleur{true, k + 1};
  return m;
}

// --- Stored form -------------------------------------------------------------------------

std::string FormatFixed3(double value) {
  // The longest finite double written this way has 309 digits before the point, which fits with
  // its sign and three decimals.
  char buf[400];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) throw EngineError("cannot write the number " + std::to_string(value));
  std::string s(buf, ptr);
  // A small negative such as -0.0004 rounds to "-0.000"; the sign is dropped.
  if (s == "-0.000") s = "0.000";
  return s;
}

// Writes five fields per order, in the sequence DecodeModeleCN reads them. The first order of a
// new model gives "1|5.000|cdn|1|0.000|".
std::string EncodeModeleCN(const TUnModeleCN& model) {
  std::string data;
  for (const TUnOrdreCN& o : model.LesOrdres) {
    // The bar separates the fields: such a layer could not be read back.
    if (o.Calque.find('|') != std::string::npos) {
      throw EngineError("The contour model \"" + model.Nom + "\" cannot be saved: its layer name \"" + o.Calque +
                        "\" holds a \"|\"");
    }
    data += o.Actif ? "1|" : "0|";
    data += FormatFixed3(o.Pas) + "|";
    data += o.Calque + "|";
    data += std::to_string(o.Couleur) + "|";
    data += FormatFixed3(o.Largeur) + "|";
  }
  return data;
}

// Two fields per colour: a new model starts "1|1|1|2|".
std::string EncodeModeleCouleur(const TUnModeleCouleur& model) {
  std::string data;
  for (const TUneCouleur& c : model.LesCouleurs) {
    data += c.Actif ? "1|" : "0|";
    data += std::to_string(c.Couleur) + "|";
  }
  return data;
}

TUnModeleCN DecodeModeleCN(const std::string& nom, std::string_view data) {
  const std::vector<std::string_view> f = SplitFields(data);
  CheckFieldCount("contour", nom, f.size(), 25);
  TUnModeleCN m;
  m.Nom = nom;
  static const char* const kPas[] = {"interval of order 1", "interval of order 2", "interval of order 3",
                                     "interval of order 4", "interval of order 5"};
  static const char* const kCouleur[] = {"colour of order 1", "colour of order 2", "colour of order 3",
                                         "colour of order 4", "colour of order 5"};
  static const char* const kLargeur[] = {"width of order 1", "width of order 2", "width of order 3",
                                         "width of order 4", "width of order 5"};
  for (std::size_t k = 0; k < 5; ++k) {
    TUnOrdreCN& o = m.LesOrdres[k];
    // Order k starts at field 5 * k: for the third order, k = 2, the state is f[10] and the
    // interval f[11], reported as field 12. Any state other than "1" counts as inactive.
    o.Actif = f[5 * k] == "1";
    o.Pas = ReadNumber("contour", nom, 5 * k + 1, kPas[k], f[5 * k + 1]);
    o.Calque = std::string(f[5 * k + 2]);
    o.Couleur = ReadInteger("contour", nom, 5 * k + 3, kCouleur[k], f[5 * k + 3]);
    o.Largeur = ReadNumber("contour", nom, 5 * k + 4, kLargeur[k], f[5 * k + 4]);
  }
  return m;
}

TUnModeleCouleur DecodeModeleCouleur(const std::string& nom, std::string_view data) {
  const std::vector<std::string_view> f = SplitFields(data);
  // Ten colours of two fields each: the state at 2 * k and the colour number at 2 * k + 1.
  CheckFieldCount("colour", nom, f.size(), 20);
  TUnModeleCouleur m;
  m.Nom = nom;
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string what = "colour " + std::to_string(k + 1);
    m.LesCouleurs[k].Actif = f[2 * k] == "1";
    m.LesCouleurs[k].Couleur = ReadInteger("colour", nom, 2 * k + 1, what.c_str(), f[2 * k + 1]);
  }
  return m;
}

// --- Stores ----------------------------------------------------------------------------

std::string StoreKey(const std::string& section) {
  // The models sit one level below the section's own key, which holds the name of the current
  // model.
  return std::string(kModelsProductKey) + "\\" + section + "\\modeles";
}

std::string ModelSectionKey(const std::string& section) { return std::string(kSettingsProductKey) + "\\" + section; }

namespace {

template <class List, class Decode>
void LoadStore(const std::string& section, List& list, Decode decode) {
  auto& store = platform::registry::Store::Current();
  const std::string key = StoreKey(section);
  store.CreateKey(key);
  std::vector<platform::registry::NamedValue> values = store.Values(key);
  // This becomes the order of the list, and so of the drop-down in the colour panel, which does
  // not sort names itself.
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
    return CompareModelNames(a.name, b.name) < 0;
  });
  for (const auto& v : values) {
    if (v.value.type != platform::registry::ValueType::String) {
      throw EngineError("The model \"" + v.name + "\" of " + key + " cannot be read: it is not a text value");
    }
    // Models are added to whatever the list already holds. If a value cannot be read, the error
    // leaves those decoded before it in the list.
    list.Add(decode(v.name, v.value.text));
  }
}

// The new values are written first, in one transaction, and only then are
// the values of models that are gone removed: a failed write leaves the
// store as it was.
template <class List, class Encode>
void SaveStore(const std::string& section, const List& list, Encode encode) {
  auto& store = platform::registry::Store::Current();
  const std::string key = StoreKey(section);
  store.CreateKey(key);
  std::vector<platform::registry::NamedValue> values;
  for (const auto& m : list.Items()) {
    // The whole list is encoded before the first write, so a layer name that holds a bar stops the
    // save with the stored models untouched.
    values.push_back({m.Nom, platform::registry::Value::Str(encode(m))});
  }
  store.WriteValues(key, values);
  for (const auto& old : store.Values(key)) {
    // Case is ignored so that a model renamed from "plan" to "Plan" counts as kept and its value
    // is not deleted after being written.
    const bool kept = std::any_of(values.begin(), values.end(), [&](const auto& v) {
      return SameModelName(v.name, old.name);
    });
    if (!kept) store.DeleteValue(key, old.name);
  }
}

}  // namespace

void ChargeModelesCN(TDesModelesCN& list) { LoadStore(kSectionCourbes, list, DecodeModeleCN); }

void SauveModelesCN(const TDesModelesCN& list) { SaveStore(kSectionCourbes, list, EncodeModeleCN); }

void ChargeModelesCouleur(const std::string& store, TDesModelesCouleur& list) {
  LoadStore(store, list, DecodeModeleCouleur);
}

void SauveModelesCouleur(const std::string& store, const TDesModelesCouleur& list) {
  SaveStore(store, list, EncodeModeleCouleur);
}

std::string ReadModeleEnCours(const std::string& section) {
  // Without a saved name the result is empty. Remplir then selects the first model, unless one has
  // that very name.
  return platform::registry::Store::Current().ReadString(ModelSectionKey(section), "modele").value_or("");
}

void WriteModeleEnCours(const std::string& section, const std::string& name) {
  platform::registry::Store::Current().WriteString(ModelSectionKey(section), "modele", name);
}

}  // namespace vx::rendering
