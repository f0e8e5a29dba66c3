/*
 * Checks the settings store through its public calls: how keys and values are found, ordered,
 * typed and deleted, and which file counts as the current store. Most tests write through one
 * spelling of a key and read through another, since lookups ignore case. Stores come from a
 * TempStore or are opened directly on a path, the latter where data must be read back from the
 * file. The tests of the default path change environment variables, which the whole process
 * shares, so ScopedEnv has to put them back before the next test runs.
 */
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "registry_test_support.h"
#include "support/temp_store.h"

namespace vx::platform::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kSection = "Software\\Brenlow\\vexmont6\\triangulation";

// Keeps the order of the input, so that a test can check the order of values as well as their
// names.
std::vector<std::string> Names(const std::vector<NamedValue>& values) {
  std::vector<std::string> names;
  for (const NamedValue& value : values) names.push_back(value.name);
  return names;
}

// Sets or unsets environment variables for one scope.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old text is copied into a string first, because the
  // pointer from getenv may no longer hold it after setenv.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Undone in reverse, so that a name set twice ends with its oldest value: if "a" was replaced by
  // "b" and then by "c", the saved entries are "a" and "b", and the last one restored is "a".
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // nullopt marks a variable that did not exist, which differs from one that was set to empty
  // text.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(RegistryTest, KeysAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteString("Software\\Brenlow\\vexmont6\\Reposition", "edDist", "1.5");
  // Finds the value written just before, although key and name are spelled otherwise: the text
  // becomes 2.5, while both spellings stay as first written.
  store.WriteString("SOFTWARE\\brenlow\\VEXMONT6\\reposition", "EDDIST", "2.5");

  EXPECT_TRUE(store.KeyExists("software\\BRENLOW\\Vexmont6\\REPOSITION"));
  EXPECT_TRUE(store.ValueExists("software\\brenlow\\vexmont6\\reposition", "Eddist"));
  EXPECT_EQ(store.ReadString("software\\brenlow\\vexmont6\\reposition", "Eddist"), "2.5");
  EXPECT_THAT(store.SubKeys("software\\brenlow\\VEXMONT6"), ElementsAre("Reposition"));
  EXPECT_THAT(Names(store.Values("Software\\Brenlow\\vexmont6\\Reposition")), ElementsAre("edDist"));
  EXPECT_EQ(store.SpelledPath("SOFTWARE\\BRENLOW\\VEXMONT6\\REPOSITION"), "Software\\Brenlow\\vexmont6\\Reposition");
}

TEST(RegistryTest, ValuesOfEveryTypeSurviveReopening) {
  test::TempStore temp;
  // The list holds the ends of each type: empty text and empty bytes, the unnamed value, both
  // 32-bit limits, and bytes with zeros inside, which code treating them as a C string would cut
  // short.
  const std::vector<NamedValue> cases = {
      {"empty", Value::Str("")},
      {"text", Value::Str("Calque \"MNT\" C:\\dessins\\ é€ 中文 😀")},
      {"", Value::Str("the default value")},
      {"zero", Value::Int(0)},
      {"min", Value::Int(INT32_MIN)},
      {"max", Value::Int(INT32_MAX)},
      {"minusOne", Value::Int(-1)},
      {"noBytes", Value::Bin({})},
      {"bytes", Value::Bin({0x00, 0x01, 0x7f, 0x80, 0xff, 0x00})},
  };
  {
    // The inner scope closes this store before the next one opens, so the values compared below
    // have passed through the file.
    Store store(temp.Path());
    for (const NamedValue& c : cases) store.Write(kSection, c.name, c.value);
  }
  Store reopened(temp.Path());
  for (const NamedValue& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reopened.Read(kSection, c.name), c.value);
  }
  // Empty text must come back as a present value; nullopt is reserved for a missing one.
  EXPECT_EQ(reopened.ReadString(kSection, "empty"), std::optional<std::string>(""));
}

TEST(RegistryTest, ReadStringRefusesOtherTypesAndMissingReadsAreEmpty) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteInt(kSection, "x", 42);
  store.WriteBinary(kSection, "VST", {1, 2});
  for (const char* name : {"x", "VST"}) {
    SCOPED_TRACE(name);
    try {
      // A number or binary value is not converted to text: the call throws, and the message must
      // hold the name of the value.
      store.ReadString(kSection, name);
      ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
      EXPECT_THAT(e.what(), HasSubstr("cannot be read as text"));
    }
  }

  // A missing value and a missing key give the same empty answer, without an exception, unlike a
  // value of the wrong type.
  EXPECT_EQ(store.ReadString(kSection, "missing"), std::nullopt);
  EXPECT_EQ(store.Read(kSection, "missing"), std::nullopt);
  EXPECT_EQ(store.ReadString("Software\\Missing", "x"), std::nullopt);
  EXPECT_EQ(store.Read("Software\\Missing", "x"), std::nullopt);
  EXPECT_FALSE(store.ValueExists("Software\\Missing", "x"));
  EXPECT_TRUE(store.Values("Software\\Missing").empty());
  EXPECT_TRUE(store.SubKeys("Software\\Missing").empty());
  EXPECT_EQ(store.SpelledPath("Software\\Missing"), std::nullopt);
  // Reading never creates the key.
  EXPECT_FALSE(store.KeyExists("Software\\Missing"));
}

TEST(RegistryTest, ValuesKeepFirstWrittenOrderAndSubKeysSortWithoutCase) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteValues(kSection, {{"calque1", Value::Str("MNT")}, {"cbPoints", Value::Str("1")}, {"ncoul0", Value::Str("7")}});
  store.WriteString(kSection, "CBPOINTS", "0");  // an overwrite keeps its place
  // The order goes from calque1, cbPoints, ncoul0 to cbPoints, ncoul0 with this deletion; writing
  // calque1 again then puts it at the end.
  store.DeleteValue(kSection, "Calque1");
  store.WriteString(kSection, "calque1", "TN");  // a re-created value goes last
  EXPECT_THAT(Names(store.Values(kSection)), ElementsAre("cbPoints", "ncoul0", "calque1"));
  EXPECT_EQ(store.ReadString(kSection, "cbPoints"), "0");

  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "alpha1"}) store.CreateKey(std::string("Models\\") + name);
  // Plain byte order would give ALPHA2, Alpha, alpha1, so this list passes only when the
  // comparison ignores case.
  EXPECT_THAT(store.SubKeys("models"), ElementsAre("Alpha", "alpha1", "ALPHA2", "beta", "gamma"));
}

TEST(RegistryTest, KeyPathsIgnoreLeadingTrailingAndDoubledSeparators) {
  // In the source each separator is written as two backslashes, so the second case holds three in
  // a row. A path made of separators alone becomes the empty path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\Software\\Brenlow\\vexmont6\\", "Software\\Brenlow\\vexmont6"},
      {"a\\\\\\b", "a\\b"},
      {"a", "a"},
      {"\\\\", ""},
      {"", ""},
  };
  for (const auto& [raw, normal] : cases) EXPECT_EQ(NormaliseKey(raw), normal) << raw;

  test::TempStore temp;
  temp.Store().WriteString("\\Software\\\\Brenlow\\", "appname", "vexmont6");
  EXPECT_EQ(temp.Store().ReadString("Software\\Brenlow", "appname"), "vexmont6");
  // The empty path stands for the root, so this lists the top-level keys; a leading separator must
  // not have made a key with an empty name.
  EXPECT_THAT(temp.Store().SubKeys(""), ElementsAre("Software"));
}

TEST(RegistryTest, WritingCreatesParentsAndDeleteKeyRemovesTheWholeBranch) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteString("A\\B\\C", "v", "1");
  EXPECT_TRUE(store.KeyExists("A"));
  EXPECT_TRUE(store.KeyExists("A\\B"));
  store.WriteString("A\\B", "w", "2");
  store.WriteString("A\\Other", "z", "3");

  store.DeleteKey("a\\b");
  EXPECT_FALSE(store.KeyExists("A\\B"));
  EXPECT_FALSE(store.KeyExists("A\\B\\C"));
  EXPECT_EQ(store.Read("A\\B\\C", "v"), std::nullopt);
  EXPECT_THAT(store.SubKeys("A"), ElementsAre("Other"));
  EXPECT_EQ(store.ReadString("A\\Other", "z"), "3");
  // The key is made again to show that its old value v went with the branch and does not come
  // back.
  store.CreateKey("A\\B\\C");
  EXPECT_TRUE(store.Values("A\\B\\C").empty());

  store.DeleteValue("A\\Other", "Z");
  EXPECT_FALSE(store.ValueExists("A\\Other", "z"));
  // A lone separator normalises to the root, and deleting the root is refused, since it would take
  // the whole store with it.
  EXPECT_THROW(store.DeleteKey("\\"), RegistryError);
}

TEST(RegistryTest, WriteMissingKeepsValuesTheUserAlreadyHas) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteString(kSection, "calque1", "MES_TRIANGLES");
  // The result counts the values really written: calque1 exists under another spelling and is
  // skipped, cbPoints and x are new, so 2 of 3.
  const int written = store.WriteMissing("software\\brenlow\\VEXMONT6\\Triangulation",
                                         {{"CALQUE1", Value::Str("MNT")}, {"cbPoints", Value::Str("1")}, {"x", Value::Int(10)}});
  EXPECT_EQ(written, 2);
  EXPECT_EQ(store.ReadString(kSection, "calque1"), "MES_TRIANGLES");
  EXPECT_EQ(store.ReadString(kSection, "cbPoints"), "1");
  EXPECT_EQ(store.Read(kSection, "x"), Value::Int(10));
  EXPECT_THAT(Names(store.Values(kSection)), ElementsAre("calque1", "cbPoints", "x"));
  EXPECT_EQ(store.WriteMissing(kSection, {{"x", Value::Int(11)}}), 0);
}

// Rests on TempStore making its file the current store while it lives, and on the earlier one
// taking over again when the inner scope ends.
TEST(RegistryTest, CurrentStoreFollowsTheEnvironment) {
  test::TempStore first;
  first.Store().WriteString("K", "v", "first");
  EXPECT_EQ(Store::Current().Path(), first.Path());
  {
    test::TempStore second;
    EXPECT_EQ(Store::Current().Path(), second.Path());
    EXPECT_EQ(Store::Current().ReadString("K", "v"), std::nullopt);
  }
  EXPECT_EQ(Store::Current().ReadString("K", "v"), "first");
}

TEST(RegistryTest, DefaultPathFollowsVexmontHkcuThenXdgThenHome) {
  struct Case {
    const char* hkcu;
    const char* xdg;
    const char* expected;
  };
  // An empty VEXMONT_HKCU counts as not set, and a relative XDG_CONFIG_HOME is passed over, so
  // HOME decides in that case.
  const std::vector<Case> cases = {
      {"/tmp/own.db", "/xdg", "/tmp/own.db"},
      {nullptr, "/xdg", "/xdg/vexmont6/registry.db"},
      {"", "/xdg", "/xdg/vexmont6/registry.db"},
      {nullptr, "relative/xdg", "/home/someone/.config/vexmont6/registry.db"},
      {nullptr, nullptr, "/home/someone/.config/vexmont6/registry.db"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so that the variables of one case are restored before the next case
    // sets its own.
    ScopedEnv env;
    env.Set("VEXMONT_HKCU", c.hkcu);
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", "/home/someone");
    EXPECT_EQ(Store::DefaultPath(), c.expected) << (c.hkcu ? c.hkcu : "-") << " " << (c.xdg ? c.xdg : "-");
  }
}

TEST(RegistryTest, OpeningCreatesTheMissingFolder) {
  test::TempStore temp;
  const std::filesystem::path path = temp.Dir() / "config" / "vexmont6" / "registry.db";
  {
    ScopedEnv env;
    // This variable would win over XDG_CONFIG_HOME, so it has to be unset for the folder below to
    // be used.
    env.Set("VEXMONT_HKCU", nullptr);
    env.Set("XDG_CONFIG_HOME", (temp.Dir() / "config").c_str());
    // Drops the current store, so that the next call to Current picks its file from the changed
    // environment.
    Store::ResetCurrent();
    Store::Current().WriteString("K", "v", "1");
    EXPECT_EQ(Store::Current().Path(), path.string());
    // Done before the variables are restored and the folder goes, so that later tests do not go on
    // with a store in it.
    Store::ResetCurrent();
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Store(path.string()).ReadString("K", "v"), "1");
}

}  // namespace
}  // namespace vx::platform::registry
