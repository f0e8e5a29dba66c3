// The settings store at its limits: stores the user may read but not write,
// and key trees as deep as the store allows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/registry/registry.h"
#include "registry_test_support.h"
#include "support/temp_store.h"

namespace vx::platform::registry {
namespace {

using ::testing::HasSubstr;

const char* const kKey = "Software\\Brenlow\\vexmont6\\triangulation";

// Runs `body` in a child process under an unprivileged user when the tests
// run as root (root writes whatever the permissions say); returns the
// child's exit status, 0 when every check held.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group has to change first: once the process has given up root through setuid, setgid
    // would be refused. Status 99 means that the switch failed, 98 that the body threw; both lie
    // outside the small codes that the bodies return.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    int rc = 98;
    try {
      rc = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "unexpected: %s\n", e.what());
    }
    // _exit leaves at once, without running exit handlers or flushing output buffers copied from
    // the parent, and keeps the child from going on with the remaining tests.
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus its number, for example 139 for signal 11, so a crash
  // cannot pass for the 0 of success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reading works and says so; every write fails with a clear message and the
// file stays as it was.
int ReadsWorkWritesFail(const std::string& path) {
  const std::string before = test::ReadFileBytes(path);
  Store store(path);
  // Each check has its own code from 1 to 8, because this runs in a forked child: a failure
  // recorded by the test framework there would not reach the parent, while the exit status does.
  if (!store.ReadOnly()) return 1;
  if (store.ReadString(kKey, "mnt") != "MNT") return 2;
  // The store holds a single value, so its key is the only one below vexmont6.
  if (store.SubKeys("Software\\Brenlow\\vexmont6").size() != 1) return 3;
  if (ExportText(store, kKey).find("\"mnt\"=\"MNT\"") == std::string::npos) return 4;
  try {
    store.WriteString(kKey, "mnt", "other");
    return 5;
  } catch (const RegistryError& e) {
    if (std::string(e.what()).find("read-only") == std::string::npos) return 6;
  }
  try {
    store.DeleteKey(kKey);
    return 7;
  } catch (const RegistryError&) {
  }
  if (test::ReadFileBytes(path) != before) return 8;
  return 0;
}

// The store is filled and closed before the permissions change; only the forked child then works
// under them.
TEST(RegistryLimitsTest, AReadOnlyStoreOrFolderIsReadableAndRefusesWrites) {
  struct Case {
    const char* name;
    mode_t fileMode, folderMode;
  };
  // The folder matters as much as the file: with 0644 the owner may write the database, but in a
  // 0555 folder SQLite cannot create its journal beside it.
  for (const Case& c : {Case{"read-only file", 0444, 0777}, Case{"read-only folder", 0644, 0555},
                        Case{"both read-only", 0444, 0555}}) {
    SCOPED_TRACE(c.name);
    test::TempStore temp;
    {
      Store store(temp.Path());
      store.WriteString(kKey, "mnt", "MNT");
    }
    ASSERT_EQ(chmod(temp.Path().c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(temp.Dir().c_str(), c.folderMode), 0);
    EXPECT_EQ(RunUnprivileged([&] { return ReadsWorkWritesFail(temp.Path()); }), 0);
    // Removing files needs write permission on their folder, so it is given back before the
    // temporary store goes out of scope.
    chmod(temp.Dir().c_str(), 0700);
  }
}

TEST(RegistryLimitsTest, KeysDeeperThanTheBoundAreRefusedAndTheDeepestExportsInFull) {
  test::TempStore temp;
  Store store(temp.Path());
  std::string key = "Root";
  // "Root" is level 1 and K1 to K511 add 511 more, so the key has exactly 512 levels and one
  // further name makes 513.
  for (int i = 1; i < 512; ++i) key += "\\K" + std::to_string(i);
  store.WriteString(key, "v", "deep");
  // Writing a value creates missing keys on the way, so the bound must hold here as well as in
  // CreateKey.
  EXPECT_THROW(store.WriteString(key + "\\one-too-many", "v", "x"), RegistryError);
  try {
    store.CreateKey(key + "\\one-too-many");
    ADD_FAILURE() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_THAT(e.what(), HasSubstr("at most 512"));
  }
  const std::string text = ExportText(store, "Root");
  // Every level gets its block, deepest last, and the text reads back.
  const auto blocks = ParseRegText(text);
  // Only the deepest key has a value; the 511 keys above it still get blocks of their own.
  ASSERT_EQ(blocks.size(), 512u);
  EXPECT_EQ(blocks.back().key, key);
  ASSERT_EQ(blocks.back().values.size(), 1u);
  EXPECT_EQ(blocks.back().values[0].value, Value::Str("deep"));
  test::TempStore other;
  Store copy(other.Path());
  ImportBlocks(copy, blocks, true);
  // Equal text after the import shows that the full depth passes through parser and importer, not
  // only through the export.
  EXPECT_EQ(ExportText(copy, "Root"), text);
}

TEST(RegistryLimitsTest, VisitTreeSeesEveryKeyOnceInExportOrder) {
  test::TempStore temp;
  Store store(temp.Path());
  store.WriteString("T\\b", "x", "1");
  store.WriteString("T\\A\\z", "y", "2");
  store.CreateKey("T\\A\\c");
  store.WriteString("T\\C", "", "3");
  std::vector<std::string> seen;
  EXPECT_TRUE(store.VisitTree("t", [&](const std::string& path, const std::vector<NamedValue>& values) {
    seen.push_back(path + ":" + std::to_string(values.size()));
  }));
  // A parent comes before its children, and siblings are sorted without regard to case: A, b, C.
  // The walk starts from "t" but reports the stored spelling "T". The unnamed value of T\C counts,
  // hence its 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"T:0", "T\\A:0", "T\\A\\c:0", "T\\A\\z:1", "T\\b:1", "T\\C:1"}));
  // False tells a missing start key apart from a key that exists but is empty.
  EXPECT_FALSE(store.VisitTree("missing", [](const std::string&, const std::vector<NamedValue>&) {}));
}

}  // namespace
}  // namespace vx::platform::registry

namespace vx::platform::registry {
namespace {

TEST(RegistryLimitsTest, TheToolReadsAReadOnlyStoreAndRefusesAnEndlessImport) {
  const std::string tool = VX_BINARY_DIR "/tools/vexmont-reg";
  test::TempStore temp;
  {
    Store store(temp.Path());
    store.WriteString(kKey, "mnt", "MNT");
  }
  // /dev/zero has no end, so the tool must give up by itself after a limited amount; if it read to
  // the end first, RunProgram would wait forever.
  const auto endless = test::RunProgram(tool, {"--store", temp.Path(), "import", "/dev/zero"}, temp.Dir());
  EXPECT_EQ(endless.exitCode, 1) << endless.err;
  EXPECT_THAT(endless.err, HasSubstr("not a settings file"));
  ASSERT_EQ(chmod(temp.Dir().c_str(), 0555), 0);
  test::TempStore scratchStore;  // a folder the unprivileged child may write
  const std::filesystem::path scratch = scratchStore.Dir();
  // RunProgram writes its input and output files into this folder, and the child may run as
  // another user than the folder's owner.
  ASSERT_EQ(chmod(scratch.c_str(), 0777), 0);
  // The return code tells which step failed: 1 for the query, 2 for the add, which must exit with
  // 1 and mention "read-only".
  const int rc = RunUnprivileged([&] {
    const auto query = test::RunProgram(tool, {"--store", temp.Path(), "query", kKey, "mnt"}, scratch);
    if (query.exitCode != 0 || query.out.find("MNT") == std::string::npos) return 1;
    const auto add = test::RunProgram(tool, {"--store", temp.Path(), "add", kKey, "mnt", "x"}, scratch);
    if (add.exitCode != 1 || add.err.find("read-only") == std::string::npos) return 2;
    return 0;
  });
  chmod(temp.Dir().c_str(), 0700);
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vx::platform::registry
