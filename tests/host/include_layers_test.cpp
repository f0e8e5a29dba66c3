// The include graph follows the layers: platform <- geometry <- command
// units <- host/main_unit, with ui/ below the host helpers. Checked on the
// sources, so that a stray include fails here rather than in a later split.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(VX_SOURCE_DIR) / "src";

// The quoted and angled includes of a file, as written.
std::vector<std::string> Includes(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#include ", 0) != 0) continue;
    const std::string target = line.substr(9);
    if (target.size() > 2) out.push_back(target.substr(1, target.find_first_of("\">", 1) - 1));
  }
  return out;
}

std::vector<fs::path> Sources() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".cc")) out.push_back(e.path());
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(IncludeLayersTest, AnAlgorithmHeaderIncludesNoHostUiDialogOrQtHeader) {
  // A unit split in kinds: name.h beside name_steps.cpp or name_dlg.cpp.
  int checked = 0;
  for (const fs::path& f : Sources()) {
    if (f.extension() != ".h") continue;
    const fs::path dir = f.parent_path();
    const std::string stem = f.stem().string();
    if (!fs::exists(dir / (stem + "_steps.cpp")) && !fs::exists(dir / (stem + "_dlg.cpp"))) continue;
    ++checked;
    for (const std::string& inc : Includes(f)) {
      const bool plumbing = StartsWith(inc, "host/") || StartsWith(inc, "ui/") || StartsWith(inc, "Q") ||
                            inc.find("_dlg.h") != std::string::npos || inc.find("_steps.h") != std::string::npos ||
                            inc.find("model_panel.h") != std::string::npos || inc == "platform/vcl/form.h";
      EXPECT_FALSE(plumbing) << f.lexically_relative(kSrc).string() << " includes " << inc;
    }
  }
  EXPECT_GT(checked, 0) << "no unit split in kinds was found under " << kSrc;
}

TEST(IncludeLayersTest, UiIncludesNoHostHeaderAndOnlyThePresenterIncludesQt) {
  for (const fs::path& f : Sources()) {
    const std::string rel = f.lexically_relative(kSrc).string();
    for (const std::string& inc : Includes(f)) {
      if (StartsWith(rel, "ui/")) {
        EXPECT_FALSE(StartsWith(inc, "host/")) << rel << " includes " << inc;
      }
      const bool qtHeader = inc.size() > 1 && inc[0] == 'Q' && inc.find_first_of("/.") == std::string::npos;
      if (!StartsWith(rel, "platform/qt/")) {
        EXPECT_FALSE(qtHeader) << rel << " includes " << inc;
      }
    }
  }
}

TEST(IncludeLayersTest, PlatformAndGeometryIncludeNothingAboveThem) {
  for (const fs::path& f : Sources()) {
    const std::string rel = f.lexically_relative(kSrc).string();
    if (!StartsWith(rel, "platform/") && !StartsWith(rel, "geometry/")) continue;
    // The exported entry points are the top of the library: they hand over
    // to the host's server.
    if (rel == "platform/automation/exports.cc") continue;
    for (const std::string& inc : Includes(f)) {
      for (const char* above : {"host/", "ui/", "tin/", "rendering/", "volumes/", "queries/", "polylines/"}) {
        EXPECT_FALSE(StartsWith(inc, above)) << rel << " includes " << inc;
      }
      if (StartsWith(rel, "platform/")) {
        EXPECT_FALSE(StartsWith(inc, "geometry/")) << rel << " includes " << inc;
      }
    }
  }
}

TEST(IncludeLayersTest, OnlyTheWiringFileCallsTheRegistrationOfAUnit) {
  // A call, not a declaration: an indented statement.
  const std::regex call(R"(^\s+(\w+::)*Register\w*\(\);)");
  const fs::path wiring = kSrc / "host" / "command_wiring.cpp";
  for (const fs::path& f : Sources()) {
    if (f == wiring) continue;
    std::ifstream in(f);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, call))
          << f.lexically_relative(kSrc).string() << ":" << number << " registers a unit: " << line;
    }
  }
}

TEST(IncludeLayersTest, TheReferenceFormsLiveInTheTestsNotInTheEngine) {
  // The plain forms the fast ones are checked against are named *Literal
  // (or sit in a namespace literal) and belong in tests/oracles: the engine
  // must not ship them, nor compute with them by mistake. Comments may still
  // speak of literal forms.
  const std::regex name(R"(\b[A-Za-z_][A-Za-z0-9_]*Literal[A-Za-z0-9_]*\b|\bnamespace\s+literal\b)");
  for (const fs::path& f : Sources()) {
    std::ifstream in(f);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::size_t comment = line.find("//");
      const std::string code = comment == std::string::npos ? line : line.substr(0, comment);
      std::smatch m;
      EXPECT_FALSE(std::regex_search(code, m, name))
          << f.lexically_relative(kSrc).string() << ":" << number << " names " << m.str(0);
    }
  }
}

}  // namespace
