/*
 * Checks that the defaults and language files of a data folder agree with the forms declared in
 * code. DefaultsRegText turns declarations into registry text, CheckDeclaredData compares one
 * fragment with its files, and CheckDataFolder compares the whole folder; both checks return their
 * findings as a list of messages, empty when all agrees. The fixture tests work on a small folder
 * built in a temporary store, and the last test runs on the data folder of the source tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/command_wiring.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/registry/registry.h"
#include "support/message_ids.h"
#include "support/temp_store.h"

using namespace vx;
using namespace vx::platform::vcl;

namespace {

// Two controls are persisted and the label is not, which lets the tests use "labC" as a control
// that has no place in a section.
class TfrmDecl : public host::TCommandForm {
 public:
  TfrmDecl() : TCommandForm("frmDecl", " Vexmont - Essai", 9100, "decl", "") {
    cbA = Add<TCheckBox>(Body, "cbA", "Option \"A\"", 9101);
    edB = Add<TEdit>(Body, "edB");
    edB->SetText("C:\\dossier");
    Add<TLabel>(Body, "labC", "C", 9102);
    SetPersisted({"cbA", "edB"});
  }
  TCheckBox* cbA;
  TEdit* edB;
};

// One form with two sections, so its defaults text holds two blocks. Text 9103 sits on no control
// and is needed only because the declaration lists it.
FormDeclaration Decl() {
  return {"TfrmDecl", {"decl", "decl2"}, "90_essai", [] { return CreateForm<TfrmDecl>(); }, {9103}};
}

// Matches on part of a message, so a test pins the telling words and not the full sentence.
bool Mentions(const std::vector<std::string>& problems, const std::string& what) {
  for (const auto& p : problems) {
    if (p.find(what) != std::string::npos) return true;
  }
  return false;
}

class DeclaredDataTest : public ::testing::Test {
 protected:
  // The folders are made here because Write only opens a file: in a missing folder the stream
  // would fail without any error.
  void SetUp() override {
    host::ResetSession();
    host::Session().Langue = "fr";
    data_ = store_.Dir() / "data";
    for (const char* e : {"fr", "en"}) std::filesystem::create_directories(data_ / "lang" / e);
    std::filesystem::create_directories(data_ / "defaults");
  }
  // The stream is a temporary, so the file is flushed and closed before the next statement reads
  // it.
  void Write(const std::filesystem::path& p, const std::string& body) { std::ofstream(p, std::ios::binary) << body; }
  test::TempStore store_;
  std::filesystem::path data_;
};

TEST_F(DeclaredDataTest, TheGeneratedDefaultsImportAsTheDesignValuesAndPassTheCheck) {
  const std::string text = host::DefaultsRegText({Decl()}, "90_essai");
  const auto blocks = platform::registry::ParseRegText(text);
  ASSERT_EQ(blocks.size(), 2u);
  platform::registry::ImportBlocks(store_.Store(), blocks, false);
  // The backslash is doubled in the registry text and must come back single after the import.
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("decl2"), "edB"), "C:\\dossier");
  // The box is not ticked in the design, and that state is written as "0".
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("decl"), "cbA"), "0");

  Write(data_ / "defaults" / "90_essai.reg", text);
  const std::string lng = "9100 \"Essai\"\n9101 \"A\"\n9102 \"C\"\n9103 \"Message\"\n";
  Write(data_ / "lang" / "fr" / "90_essai.lng", lng);
  Write(data_ / "lang" / "en" / "90_essai.lng", lng);
  // 991, 992 and 997 belong to the buttons the form inherits, so they are looked up in the
  // framework fragment and not in the form's own.
  Write(data_ / "lang" / "fr" / "10_framework.lng", "991 x\n992 x\n997 x\n");
  Write(data_ / "lang" / "en" / "10_framework.lng", "991 x\n992 x\n997 x\n");
  EXPECT_EQ(host::CheckDeclaredData({Decl()}, "90_essai", data_.string()), std::vector<std::string>{});
}

TEST_F(DeclaredDataTest, EachDisagreementIsNamed) {
  // The files below differ from the declaration in seven ways. For the texts: 9199 is used by
  // nothing, English lacks 9102 and 997, and French has 9100 in two fragments. For the defaults:
  // cbA is "1" where the design gives "0", decl2 is absent, and "autre" belongs to no form.
  Write(data_ / "lang" / "fr" / "90_essai.lng", "9100 a\n9101 b\n9102 c\n9103 d\n9199 \"unused\"\n");
  Write(data_ / "lang" / "en" / "90_essai.lng", "9100 a\n9101 b\n9103 d\n");
  Write(data_ / "lang" / "fr" / "10_framework.lng", "991 x\n992 x\n997 x\n9100 again\n");
  Write(data_ / "lang" / "en" / "10_framework.lng", "991 x\n992 x\n");
  Write(data_ / "defaults" / "90_essai.reg",
        "Vexmont Registry Editor Version 1\n[Software\\Brenlow\\vexmont6\\decl]\n\"cbA\"=\"1\"\n\"edB\"=\"C:\\\\dossier\"\n"
        "[Software\\Brenlow\\vexmont6\\autre]\n\"x\"=\"1\"\n");
  const auto problems = host::CheckDeclaredData({Decl()}, "90_essai", data_.string());
  for (const char* what : {"fr: 90_essai.lng holds text 9199", "en: text 9102 is used but missing",
                           "en: text 997 is used but missing", "fr: text 9100 is in 10_framework.lng and again in 90_essai.lng",
                           "section \"decl2\" is missing", "section \"decl\" holds cbA=\"1\"",
                           "key \"Software\\Brenlow\\vexmont6\\autre\" is declared by no form"}) {
    EXPECT_TRUE(Mentions(problems, what)) << what;
  }
  // The exact count makes sure that nothing beyond the seven expected problems is reported.
  EXPECT_EQ(problems.size(), 7u);
}

TEST_F(DeclaredDataTest, InstalledSectionsGiveFirstValuesAndKeptSectionsLiveBesideTheGeneratedFile) {
  // Each entry gives a fragment, a section name and its values. An empty name means the product
  // key itself, and nullopt marks a value that is not text.
  const std::vector<InstalledSection> installed = {
      {"90_essai", "decl", {{"cbA", "1"}}},                              // a first choice
      {"90_essai", "", {{"appname", "vexmont6"}}},                       // the product key, all text
      {"90_essai", "frmDecl", {{"x", std::nullopt}, {"TV", std::nullopt}}}};  // a placement, not text
  const std::string text = host::DefaultsRegText({Decl()}, installed, "90_essai");
  // The installed "1" takes the place of the design value "0" of cbA.
  EXPECT_NE(text.find("\\decl]\n\"cbA\"=\"1\""), std::string::npos) << text;
  EXPECT_NE(text.find("[Software\\Brenlow\\vexmont6]\n\"appname\""), std::string::npos) << text;
  EXPECT_EQ(text.find("frmDecl"), std::string::npos) << "a section with values that are not text is never generated";

  const std::string lng = "9100 a\n9101 b\n9102 c\n9103 d\n";
  for (const char* e : {"fr", "en"}) {
    Write(data_ / "lang" / e / "90_essai.lng", lng);
    Write(data_ / "lang" / e / "10_framework.lng", "991 x\n992 x\n997 x\n");
  }
  Write(data_ / "defaults" / "90_essai.reg", text);
  const std::string placement = "Vexmont Registry Editor Version 1\n[Software\\Brenlow\\vexmont6\\frmDecl]\n\"x\"=dword:00000001\n\"TV\"=hex:01,02\n";
  // A section that cannot be generated lives in a second file, whose name is the fragment followed
  // by a suffix. Rewriting 90_essai.reg then leaves it alone.
  Write(data_ / "defaults" / "90_essai_placement.reg", placement);
  EXPECT_EQ(host::CheckDeclaredData({Decl()}, installed, {}, "90_essai", data_.string()), std::vector<std::string>{});

  // Kept in the regenerated file, the placement would be lost at the next
  // regeneration; a value name the declaration does not give is named.
  std::filesystem::remove(data_ / "defaults" / "90_essai_placement.reg");
  // Only the part from the first bracket is appended, because the generated text already starts
  // with the header line.
  Write(data_ / "defaults" / "90_essai.reg", text + placement.substr(placement.find('[')));
  auto problems = host::CheckDeclaredData({Decl()}, installed, {}, "90_essai", data_.string());
  ASSERT_EQ(problems.size(), 1u) << problems[0];
  EXPECT_TRUE(Mentions(problems, "keep it in 90_essai_<what>.reg"));
  Write(data_ / "defaults" / "90_essai.reg", text);
  // The added line falls under frmDecl, the last section of the placement text, so y becomes a
  // third value there beside the declared x and TV.
  Write(data_ / "defaults" / "90_essai_placement.reg", placement + "\"y\"=dword:00000002\n");
  problems = host::CheckDeclaredData({Decl()}, installed, {}, "90_essai", data_.string());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(Mentions(problems, "section \"frmDecl\" holds x=\"<not text>\" TV=\"<not text>\" y=")) << problems[0];

  // A first value for a control the form does not persist is a declaration error.
  problems = host::CheckDeclaredData({Decl()}, {{"90_essai", "decl", {{"labC", "1"}}}}, {}, "90_essai", data_.string());
  EXPECT_TRUE(Mentions(problems, "\"labC\" of section \"decl\" is not one of the controls")) << problems.size();
}

TEST_F(DeclaredDataTest, TheWholeFolderNamesMissingFragmentsStrayFilesAndTextsTheCodeNeeds) {
  // The second declaration stands for the framework: it has no form to create and names its one
  // text directly.
  const std::vector<FormDeclaration> decls = {Decl(), {"TCommandForm", {}, "10_framework", nullptr, {991}}};
  for (const char* e : {"fr", "en"}) Write(data_ / "lang" / e / "10_framework.lng", "991 x\n");
  Write(data_ / "lang" / "fr" / "90_essai.lng", "9100 a\n9101 b\n9102 c\n9103 d\n9104 \"asked for by the code\"\n");
  Write(data_ / "lang" / "fr" / "95_autre.lng", "");
  Write(data_ / "defaults" / "90_essai.reg", host::DefaultsRegText({Decl()}, "90_essai"));
  Write(data_ / "defaults" / "91_autre.reg", "Vexmont Registry Editor Version 1\n");
  // The third argument holds the ids the code asks for. 9104 exists in French only, so it is
  // missing for English alone, while 9105 is in neither language.
  const auto problems = host::CheckDataFolder(decls, {}, {9104, 9105}, data_.string());
  // Only these messages are looked for; the number of problems is not checked here.
  for (const char* what : {"en: fragment 90_essai is declared but lang/en/90_essai.lng does not exist",
                           "en: text 9100 is used but missing", "fr: text 9105 is asked for by the code but missing",
                           "en: text 9104 is asked for by the code but missing", "lang/fr/95_autre.lng belongs to no",
                           "defaults/91_autre.reg belongs to no"}) {
    EXPECT_TRUE(Mentions(problems, what)) << what;
  }
  EXPECT_FALSE(Mentions(problems, "9104, which nothing")) << "a text the code asks for is no orphan";
}

TEST_F(DeclaredDataTest, PersistingAControlThatKeepsNoValueIsADeclarationError) {
  FormDeclaration d = Decl();
  // Same form, but its persisted list is replaced after construction by the label, which has no
  // value to store. The error comes up when the defaults are worked out from the created form.
  d.create = [] {
    auto f = CreateForm<TfrmDecl>();
    f->SetPersisted({"labC"});
    return std::unique_ptr<TForm>(std::move(f));
  };
  EXPECT_THROW(host::DeclaredDefaults(d), EngineError);
}

// The shipped data against every form and section this build declares and
// every text its code asks for. With VX_REGENERATE_DEFAULTS=1 the
// regenerated defaults fragments are first rewritten from the declarations
// (review the diff).
TEST(ShippedDataTest, TheDataFolderIsWhatTheDeclarationsAndTheCodeNeed) {
  host::ResetSession();
  host::Session().Langue = "fr";
  // Both calls must come before FormDeclarations and InstalledSections are read, since they fill
  // in what those return.
  host::WireCommands();
  host::DeclareFrameworkForms();
  const std::string data = std::string(VX_SOURCE_DIR) + "/data";
  const test::MessageIdScan scan = test::ScanMessageIds(test::ReadSources(std::string(VX_SOURCE_DIR) + "/src"));
  // The ids found feed the folder check below, so a scan with problems stops the test here.
  ASSERT_EQ(scan.problems, std::vector<std::string>{});
  std::set<std::string> fragments;
  for (const auto& d : FormDeclarations()) fragments.insert(d.fragment);
  for (const auto& i : InstalledSections()) fragments.insert(i.fragment);
  // Guards against an empty comparison: if the declarations had not been registered, there would
  // be little left to check.
  ASSERT_TRUE(fragments.count("10_framework"));
  const char* regen = std::getenv("VX_REGENERATE_DEFAULTS");
  // Any other value of the variable, such as "0" or "yes", leaves the files untouched.
  if (regen && std::string(regen) == "1") {
    for (const std::string& fragment : fragments) {
      // Fragments with nothing to generate are skipped, so no file is created or emptied for them.
      if (!host::HasGeneratedDefaults(FormDeclarations(), InstalledSections(), fragment)) continue;
      std::ofstream(data + "/defaults/" + fragment + ".reg", std::ios::binary)
          << host::DefaultsRegText(FormDeclarations(), InstalledSections(), fragment);
    }
  }
  EXPECT_EQ(host::CheckDataFolder(FormDeclarations(), InstalledSections(), scan.ids, data), std::vector<std::string>{});
}

}  // namespace
