/*
 * Checks how display models are turned into bar-separated text and back, how their names are
 * compared, numbered and sorted, and how lists of them are saved to and loaded from the registry.
 * The first tests work on strings and in-memory lists alone; the later ones run on a temporary
 * store, seeding or reading it directly around the load and save calls. Both halves share the two
 * literal strings of a new model, so the stored format is pinned by fixed text and not merely by a
 * round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine_error.h"
#include "platform/registry/registry.h"
#include "rendering/modeles.h"
#include "support/temp_store.h"

using namespace vx;
using namespace vx::rendering;

namespace {

// Five groups of five fields: active flag, interval, layer, colour, width. Every field is closed
// by a bar, the last one included.
const char* const kNewContourData =
    "1|5.000|cdn|1|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|";
// Ten pairs of flag and colour, all set, with colours 1 to 10.
const char* const kNewColourData = "1|1|1|2|1|3|1|4|1|5|1|6|1|7|1|8|1|9|1|10|";

// Keeps the list's own order, so a caller can check sorting as well as content.
std::vector<std::string> Names(const TDesModelesCN& list) {
  std::vector<std::string> names;
  for (const auto& m : list.Items()) names.push_back(m.Nom);
  return names;
}

// Encoding and decoding are each compared with the literal: a format change made alike on both
// sides would pass a round trip but fail here, and values already stored would no longer be
// readable.
TEST(DisplayModels, NewModelsAreStoredAsTheInstallationWritesThem) {
  EXPECT_EQ(EncodeModeleCN(NouveauModeleCN("Modèle 1")), kNewContourData);
  EXPECT_EQ(EncodeModeleCouleur(NouveauModeleCouleur("Modèle 1")), kNewColourData);
  EXPECT_EQ(DecodeModeleCN("x", kNewContourData), NouveauModeleCN("x"));
  EXPECT_EQ(DecodeModeleCouleur("x", kNewColourData), NouveauModeleCouleur("x"));
}

TEST(DisplayModels, NumbersAreWrittenWithThreeDecimalsAndAFullStop) {
  struct Case {
    double value;
    const char* text;
  };
  // The last digit is rounded, not cut (0.0006 gives 0.001), thousands are not grouped, and a
  // negative that rounds to zero loses its sign.
  for (const Case& c : std::vector<Case>{{5, "5.000"}, {0.25, "0.250"}, {0.0004, "0.000"}, {0.0006, "0.001"},
                                         {1234567.5, "1234567.500"}, {-0.0001, "0.000"}, {-2.5, "-2.500"}}) {
    EXPECT_EQ(FormatFixed3(c.value), c.text) << c.value;
  }
}

TEST(DisplayModels, FieldsAreReadByPositionBetweenBars) {
  // Spaces and commas belong to a field; a flag is set only by "1"; fields
  // after the 25th are ignored, and so is a missing last bar.
  const std::string data =
      "1|2.5|fond, plan|7|0.35|0|4|a b|-1|0|1 |3|x|3|0|true|2|x|4|0|2|1|x|5|0|extra|more|";
  const TUnModeleCN m = DecodeModeleCN("m", data);
  EXPECT_TRUE(m.LesOrdres[0].Actif);
  EXPECT_EQ(m.LesOrdres[0].Pas, 2.5);
  EXPECT_EQ(m.LesOrdres[0].Calque, "fond, plan");
  EXPECT_EQ(m.LesOrdres[0].Couleur, 7);
  EXPECT_EQ(m.LesOrdres[0].Largeur, 0.35);
  EXPECT_FALSE(m.LesOrdres[1].Actif);
  EXPECT_EQ(m.LesOrdres[1].Calque, "a b");
  EXPECT_EQ(m.LesOrdres[1].Couleur, -1);
  // The flags of these three groups are "1 " with a trailing space, "true" and "2": none is
  // exactly "1", so all read as inactive instead of being refused.
  for (int k : {2, 3, 4}) EXPECT_FALSE(m.LesOrdres[static_cast<std::size_t>(k)].Actif) << k;
  std::string noLastBar = kNewContourData;
  noLastBar.pop_back();
  EXPECT_EQ(DecodeModeleCN("y", noLastBar), NouveauModeleCN("y"));
}

TEST(DisplayModels, DamagedValuesAreRefusedWithTheModelsName) {
  std::string shortData = kNewContourData;
  // Cuts at the interval of the fifth group, which leaves four whole groups and a lone flag: 21
  // fields out of 25.
  shortData.resize(shortData.rfind("1.000"));
  // After the truncated text, each entry spoils one field of the first group: letters as interval,
  // a decimal comma, a fractional colour, "nan" as width, and an empty width.
  const std::vector<std::string> bad = {
      shortData,
      "1|abc|cdn|1|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|",
      "1|5,000|cdn|1|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|",
      "1|5.000|cdn|1.5|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|",
      "1|5.000|cdn|1|nan|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|",
      "1|5.000|cdn|1||1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|",
  };
  for (const std::string& data : bad) {
    try {
      DecodeModeleCN("Relief", data);
      // Reached only when the decoder accepts the damaged text.
      ADD_FAILURE() << data;
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find("\"Relief\""), std::string::npos) << e.what();
    }
  }
  // Colour models follow the same rule: first two pairs instead of ten, then a letter in the
  // second pair's colour.
  EXPECT_THROW(DecodeModeleCouleur("c", "1|1|1|2|"), EngineError);
  EXPECT_THROW(DecodeModeleCouleur("c", "1|1|1|x|1|3|1|4|1|5|1|6|1|7|1|8|1|9|1|10|"), EngineError);
}

TEST(DisplayModels, NameExistIgnoresTheCaseOfAToZOnly) {
  TDesModelesCN list;
  list.Add(NouveauModeleCN("Modèle 1"));
  list.Add(NouveauModeleCN("Relief Nord"));
  struct Case {
    const char* name;
    bool exists;
  };
  // "MODèLE 1" matches because only its plain letters differ in case; "MODÈLE 1" does not, since È
  // and è stay distinct. A trailing space also makes another name.
  for (const Case& c : std::vector<Case>{{"Modèle 1", true}, {"modèle 1", true}, {"MODèLE 1", true},
                                         {"MODÈLE 1", false}, {"Modele 1", false}, {"relief nord", true},
                                         {"Relief Nord ", false}, {"", false}}) {
    EXPECT_EQ(list.NameExist(c.name), c.exists) << c.name;
  }
}

TEST(DisplayModels, NewNameTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::string> names;
    const char* expected;
  };
  // A number counts as taken under the same case rule as NameExist: "MODÈLE 1" leaves 1 free,
  // while "modèle 1" and "MODèLE 2" push the result to 3. "Modèle 01" is a different text and
  // blocks nothing.
  const std::vector<Case> cases = {
      {{}, "Modèle 1"},
      {{"Modèle 1", "Modèle 3"}, "Modèle 2"},
      {{"MODÈLE 1"}, "Modèle 1"},
      {{"modèle 1", "MODèLE 2"}, "Modèle 3"},
      {{"Modèle 2", "Modèle 1", "Modèle 01"}, "Modèle 3"},
  };
  for (const Case& c : cases) {
    TDesModelesCouleur list;
    for (const auto& n : c.names) list.Add(NouveauModeleCouleur(n));
    EXPECT_EQ(list.NewName(), c.expected);
  }
}

TEST(DisplayModels, GetByNameIsExact) {
  TDesModelesCN list;
  TUnModeleCN a = NouveauModeleCN("alpha");
  a.LesOrdres[0].Pas = 50;
  list.Add(a);
  list.Add(NouveauModeleCN("Alpha"));
  EXPECT_EQ(list.GetByName("alpha").LesOrdres[0].Pas, 50);
  EXPECT_EQ(list.GetByName("Alpha").LesOrdres[0].Pas, 5);
  // A name that isn't found gives a model with an empty name, not an exception, so callers have to
  // test Nom.
  EXPECT_EQ(list.GetByName("ALPHA").Nom, "");
  EXPECT_EQ(list.IndexOfName("Alpha"), 1);
}

TEST(DisplayModels, NamesSortWithoutCaseAndWithAccentsBesideTheirLetters) {
  const std::vector<std::string> sorted = {"Alpha", "beta", "éclair", "Eclairs", "Modele 1",
                                           "Modèle 2", "modèle 3", "Modèle 30", "Zèbre", "zeta"};
  // Neighbours are compared in both directions, so the sign must flip with the arguments. "Modele
  // 1", "Modèle 2", "modèle 3" shows that the digit outweighs accent and case.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_LT(CompareModelNames(sorted[i], sorted[i + 1]), 0) << sorted[i] << " / " << sorted[i + 1];
    EXPECT_GT(CompareModelNames(sorted[i + 1], sorted[i]), 0) << sorted[i] << " / " << sorted[i + 1];
  }
  EXPECT_EQ(CompareModelNames("Modèle 1", "Modèle 1"), 0);
}

// Each test gets a fresh store. The load and save functions take no store argument, so the tests
// rely on Reg() reaching the same registry they use.
class ModelStore : public ::testing::Test {
 protected:
  test::TempStore store_;
  platform::registry::Store& Reg() { return store_.Store(); }
};

TEST_F(ModelStore, LoadingOrdersTheNamesAlphabetically) {
  for (const char* name : {"zeta", "Alpha", "beta"}) Reg().WriteString(StoreKey("courbes"), name, kNewContourData);
  TDesModelesCN list;
  ChargeModelesCN(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST_F(ModelStore, SavingReplacesTheStoreAndLoadingGivesTheListBack) {
  Reg().WriteString(StoreKey("courbes"), "ancien", kNewContourData);
  TDesModelesCN list;
  TUnModeleCN m = NouveauModeleCN("Relief, plan 2");
  m.LesOrdres[0] = {false, 12.3456, "niv, x", -3, 0.0004};
  m.LesOrdres[4] = {true, 0.0004, "fin", 256, 1.25};
  list.Add(m);
  list.Add(NouveauModeleCN("Modèle 1"));
  SauveModelesCN(list);

  // Two values, not three: saving drops "ancien", which is not in the list.
  const auto values = Reg().Values(StoreKey("courbes"));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(Reg().ValueExists(StoreKey("courbes"), "ancien"));
  EXPECT_EQ(*Reg().ReadString(StoreKey("courbes"), "Modèle 1"), kNewContourData);

  TDesModelesCN back;
  ChargeModelesCN(back);
  ASSERT_EQ(back.Count(), 2);
  // Saved second but loaded first, because loading sorts by name.
  EXPECT_EQ(back.Get(0), NouveauModeleCN("Modèle 1"));
  TUnModeleCN r = back.Get(1);
  EXPECT_EQ(r.Nom, "Relief, plan 2");
  // 12.3456 was stored as 12.346, so a saved model needn't equal the one in memory.
  EXPECT_EQ(r.LesOrdres[0].Pas, 12.346);
  EXPECT_FALSE(r.LesOrdres[0].Actif);
  EXPECT_EQ(r.LesOrdres[0].Largeur, 0);
  EXPECT_EQ(r.LesOrdres[0].Couleur, -3);
  // Rounded to the thousandth: the interval 0.0004 comes back as 0.
  EXPECT_EQ(r.LesOrdres[4].Pas, 0);
  EXPECT_EQ(r.LesOrdres[4].Couleur, 256);
  EXPECT_EQ(r.LesOrdres[4].Largeur, 1.25);
}

// A bar inside a layer name would shift every field after it. The old value must survive the
// refusal, so the check has to come before the store is emptied.
TEST_F(ModelStore, ALayerNameWithABarIsRefusedBeforeAnythingIsWritten) {
  Reg().WriteString(StoreKey("courbes"), "ancien", kNewContourData);
  TDesModelesCN list;
  TUnModeleCN m = NouveauModeleCN("neuf");
  m.LesOrdres[2].Calque = "a|b";
  list.Add(m);
  EXPECT_THROW(SauveModelesCN(list), EngineError);
  const auto values = Reg().Values(StoreKey("courbes"));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "ancien");
}

TEST_F(ModelStore, ColourStoresAreKeptApart) {
  TDesModelesCouleur byAltitude;
  TUnModeleCouleur m = NouveauModeleCouleur("Pentes");
  m.LesCouleurs[3] = {false, 200};
  byAltitude.Add(m);
  SauveModelesCouleur("coloration", byAltitude);
  TDesModelesCouleur other;
  other.Add(NouveauModeleCouleur("Autre"));
  SauveModelesCouleur("fpentes", other);

  TDesModelesCouleur back;
  ChargeModelesCouleur("coloration", back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Get(0), m);
  TDesModelesCouleur none;
  ChargeModelesCouleur("coloration2", none);
  EXPECT_EQ(none.Count(), 0);
  // Loading a section that has no models yet gives an empty list and creates its key.
  EXPECT_TRUE(Reg().KeyExists(StoreKey("coloration2")));
}

TEST_F(ModelStore, ADamagedValueStopsTheLoadAndChangesNothing) {
  Reg().WriteString(StoreKey("courbes"), "bon", kNewContourData);
  Reg().WriteString(StoreKey("courbes"), "abîmé", "1|5.000|cdn|");
  TDesModelesCN list;
  EXPECT_THROW(ChargeModelesCN(list), EngineError);
  EXPECT_EQ(*Reg().ReadString(StoreKey("courbes"), "abîmé"), "1|5.000|cdn|");
  Reg().DeleteValue(StoreKey("courbes"), "abîmé");
  // With the damaged text gone, a value that isn't a string is enough to refuse the load, even
  // though "bon" is still valid.
  Reg().WriteInt(StoreKey("courbes"), "nombre", 3);
  TDesModelesCN again;
  EXPECT_THROW(ChargeModelesCN(again), EngineError);
}

TEST_F(ModelStore, TheModelInUseLivesInTheSectionKey) {
  EXPECT_EQ(ReadModeleEnCours("courbes"), "");
  WriteModeleEnCours("courbes", "Relief");
  // Read back through the literal path, so that moving the key or renaming the value fails here.
  EXPECT_EQ(*Reg().ReadString("Software\\Brenlow\\vexmont6\\courbes", "modele"), "Relief");
  EXPECT_EQ(ReadModeleEnCours("courbes"), "Relief");
}

}  // namespace
