// Where the texts come from, when the source is not a plain text file or the
// table has not been read yet: special files are refused by name and reason,
// sizes are bounded, invalid Unicode never reaches a message, and a step
// run without its dialog still finds its texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/registry/registry.h"
#include "platform/script/scripted_presenter.h"
#include "platform/textfile.h"
#include "platform/vcl/presenter.h"
#include "support/temp_store.h"

using namespace vx;
using ::testing::HasSubstr;

namespace {

bool IsValidUtf8Text(const std::string& s) {
  // Strict decoder, independent of the one under test.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1Fu, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0Fu, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07u, len = 4;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b & 0x3Fu);
    }
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += len;
  }
  return true;
}

// Code units with the byte-order mark of their order.
std::string Utf16(std::initializer_list<std::uint16_t> units, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const std::uint16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

class TextSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetSession();
    install_ = store_.Dir() / "install";
    std::filesystem::create_directories(install_);
    auto& s = store_.Store();
    s.WriteString("Software\\Brenlow\\vexmont6", "installpath", install_.string());
    s.WriteString("Software\\Brenlow\\vexmont6", "langue", "fr");
  }
  void TearDown() override { host::ResetSession(); }

  std::filesystem::path Language() const { return install_ / "language.lng"; }

  // Loads the language file in a thread, so that a file that blocks fails
  // the test instead of hanging it.
  std::string LoadError(const std::filesystem::path& path) {
    auto done = std::async(std::launch::async, [path]() -> std::string {
      try {
        host::TDesLabels labels;
        labels.LoadFile(path.string());
        return "no error";
      } catch (const EngineError& e) {
        return e.what();
      }
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "reading " << path << " blocks";
      std::quick_exit(1);  // the blocked thread cannot be joined
    }
    return done.get();
  }

  test::TempStore store_;
  std::filesystem::path install_;
};

TEST_F(TextSourcesTest, SpecialFilesAreRefusedNamingTheFileAndTheReason) {
  const std::filesystem::path fifo = store_.Dir() / "language.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    const char* why;
  } cases[] = {{fifo, "named pipe"}, {"/dev/zero", "device"}, {install_, "folder"}};
  for (const auto& c : cases) {
    const std::string error = LoadError(c.path);
    EXPECT_THAT(error, HasSubstr(c.path.string())) << error;
    EXPECT_THAT(error, HasSubstr(c.why)) << error;
  }
}

TEST_F(TextSourcesTest, ALanguageFileBeyondTheBoundIsRefused) {
  {
    std::ofstream out(Language(), std::ios::binary);
    const std::string line = "1 \"" + std::string(1000, 'x') + "\"\n";
    for (int i = 0; i < 17 * 1024; ++i) out << line;
  }
  EXPECT_THAT(LoadError(Language()), HasSubstr("larger than"));
  // The same bound for any text file the engine reads is much larger.
  EXPECT_EQ(platform::ReadTextLines(Language().string()).size(), 17u * 1024);
  EXPECT_THROW(platform::ReadTextLines(Language().string(), 1000), EngineError);
}

TEST_F(TextSourcesTest, InvalidUnicodeNeverReachesTheTexts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // UTF-16 LE with a lone high surrogate, then a lone low one, then a pair.
      {"utf16 lone surrogates", Utf16({'1', ' ', '"', 0xD800, 'a', 0xDC00, '"', '\n'}, false),
       "\xEF\xBF\xBD" "a\xEF\xBF\xBD"},
      {"utf16 lone high surrogate last", Utf16({'1', ' ', '"', 'b', '"', ' ', 0xDBFF}, true), "b"},
      {"utf16 be pair", Utf16({'1', ' ', '"', 0xD83D, 0xDE00, '"', '\n'}, true), "\xF0\x9F\x98\x80"},
      // A byte-order mark that promises UTF-8 before bytes that are not
      // (found by the fuzzer): those bytes become U+FFFD.
      {"utf8 mark then cp1252", "\xEF\xBB\xBF" "1 \"\xe9t\xe9\"\n", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
      // An encoded surrogate is not UTF-8: the file reads as Windows-1252.
      {"encoded surrogate", "1 \"\xED\xA0\x80\"\n", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Language(), std::ios::binary) << c.bytes;
    host::TDesLabels labels;
    labels.LoadFile(Language().string());
    ASSERT_EQ(labels.Items.size(), 1u);
    EXPECT_EQ(labels.Items[0].Texte, c.expected);
    EXPECT_TRUE(IsValidUtf8Text(labels.Items[0].Texte));
  }
}

TEST_F(TextSourcesTest, AStepWithoutItsDialogReadsTheTableOnFirstNeed) {
  std::ofstream(Language(), std::ios::binary) << "706 \"Erreur interne\"\n1 \"un\" \"conseil\"\n";
  auto presenter = std::make_shared<platform::script::ScriptedPresenter>();
  platform::vcl::ScopedPresenter use(presenter);
  ASSERT_FALSE(host::Session().Labels);
  EXPECT_EQ(host::GetText(706), "Erreur interne");
  EXPECT_EQ(host::GetHintText(1), "conseil");
  EXPECT_TRUE(presenter->Messages().empty());
  // Without an installation there is nothing to read: an empty table.
  host::ResetSession();
  store_.Store().WriteString("Software\\Brenlow\\vexmont6", "installpath", "");
  EXPECT_EQ(host::GetText(706), "");
  EXPECT_EQ(presenter->Messages(), std::vector<std::string>{"label non trouvé 706"});
}

TEST_F(TextSourcesTest, TheDialogContextIsPreparedFromAReadOnlyStore) {
  std::ofstream(Language(), std::ios::binary) << "706 \"Erreur interne\"\n";
  platform::registry::Store::ResetCurrent();
  ASSERT_EQ(chmod(store_.Dir().c_str(), 0555), 0);
  // Root writes whatever the permissions say: the check runs as nobody.
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    try {
      host::PrepareDialogContext();
      _exit(host::GetText(706) == "Erreur interne" ? 0 : 2);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(store_.Dir().c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
