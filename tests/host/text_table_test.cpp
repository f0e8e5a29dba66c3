/*
 * Tests the splitting of one language file line into fields, and the text table built from such
 * lines. SplitCommaText is called directly on literals. The table tests write a body to a
 * temporary file, pass its path to LoadFile and read the result back with Get.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/messages_err.h"
#include "platform/engine_error.h"

using vx::host::SplitCommaText;
using vx::host::TDesLabels;

namespace {

// Blanks and commas both separate, but differently: a run of blanks counts once and is ignored at
// the ends, while each comma counts, so "5,,x" has an empty middle field and "5," an empty last
// one. An unclosed quote runs to the end of the line.
TEST(CommaTextTest, SplitsAsTheLanguageFileWritesIt) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {R"(12 "Deux mots" "Une bulle")", {"12", "Deux mots", "Une bulle"}},
      {R"(12,"a, b",c)", {"12", "a, b", "c"}},
      {R"(7 trois mots ici)", {"7", "trois", "mots", "ici"}},
      {R"(5 "dit ""oui""")", {"5", "dit \"oui\""}},
      {R"(5,,x)", {"5", "", "x"}},
      {R"(5,)", {"5", ""}},
      {R"(  9   "x"  )", {"9", "x"}},
      {R"(3 "ouvert)", {"3", "ouvert"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.line), c.fields) << c.line;
}

class LanguageFileTest : public ::testing::Test {
 protected:
  // The process id keeps parallel test processes apart. Within one test each call overwrites the
  // last file, so load it before writing again.
  std::string Write(const std::string& body) {
    path_ = (std::filesystem::temp_directory_path() / ("vxlang-" + std::to_string(::getpid()) + ".lng")).string();
    std::ofstream(path_, std::ios::binary) << body;
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(LanguageFileTest, ReadsTextsHintsAndComments) {
  TDesLabels labels;
  labels.LoadFile(Write("; comment\r\n\r\n 506 \"Calque du MNT\" \"Le calque des faces\"\r\n"
                        "507 \"A\" \"B\" \"C\" \"D\"\r\n508 un deux trois\r\n506 \"second\"\r\n"));
  // The repeated 506 is stored as a fourth item, yet Get returns the first one.
  ASSERT_EQ(labels.Items.size(), 4u);
  EXPECT_EQ(labels.Get(506).Texte, "Calque du MNT");
  EXPECT_EQ(labels.Get(506).HintTexte, "Le calque des faces");
  EXPECT_EQ(labels.Get(507).Texte, "A");
  EXPECT_EQ(labels.Get(507).HintTexte, "");
  EXPECT_EQ(labels.Get(508).Texte, "un");
  EXPECT_EQ(labels.Get(508).HintTexte, "");
}

TEST_F(LanguageFileTest, ReadsWindows1252AndUtf8Alike) {
  TDesLabels a, b;
  // The literal is split because the "a" of "ation" would otherwise be read as another hex digit.
  a.LoadFile(Write("1 \"Cr\xE9" "ation\"\r\n"));
  b.LoadFile(Write("\xEF\xBB\xBF" "1 \"Cr\xC3\xA9" "ation\"\r\n"));
  EXPECT_EQ(a.Get(1).Texte, "Cr\xC3\xA9" "ation");
  EXPECT_EQ(b.Get(1).Texte, a.Get(1).Texte);
}

TEST_F(LanguageFileTest, MissingIdGivesAnEmptyTextAndANotice) {
  std::string shown;
  vx::host::SetSimpleMessageHandler([&](const std::string& t) { shown = t; });
  TDesLabels labels;
  labels.LoadFile(Write("1 \"x\"\n"));
  EXPECT_EQ(labels.Get(42).Texte, "");
  EXPECT_EQ(shown, "label non trouvé 42");
  // The handler refers to the local string above, so it must be removed before that goes out of
  // scope.
  vx::host::SetSimpleMessageHandler(nullptr);
}

TEST_F(LanguageFileTest, BadLinesAndMissingFilesFailTheLoad) {
  TDesLabels labels;
  try {
    labels.LoadFile(Write("1 \"ok\"\nabc \"texte\"\n"));
    FAIL() << "a line without a number was accepted";
  } catch (const vx::EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(labels.LoadFile("/nonexistent/language.lng"), vx::EngineError);
}

}  // namespace
