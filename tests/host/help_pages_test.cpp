// The help pages ship in every edition: a dialog's help button in English
// must not open a French page, nor a page that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::set<std::string> Pages(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".htm") out.insert(e.path().filename().string());
  }
  return out;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HelpPagesTest, EveryFrenchPageHasItsEnglishPageAndNoMore) {
  const fs::path data = fs::path(VX_SOURCE_DIR) / "data";
  const auto french = Pages(data / "help");
  const auto english = Pages(data / "lang" / "en" / "help");
  ASSERT_FALSE(french.empty());
  EXPECT_EQ(french, english);
  for (const std::string& page : english) {
    const std::string text = Read(data / "lang" / "en" / "help" / page);
    EXPECT_NE(text.find("<html lang=\"en\">"), std::string::npos) << page;
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
    // A page left in French still has the French button names.
    EXPECT_EQ(text.find("Appliquer"), std::string::npos) << page;
    EXPECT_EQ(text.find("Annuler"), std::string::npos) << page;
  }
}

}  // namespace
