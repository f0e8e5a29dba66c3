// The settings store against killed writers, concurrent writers and damaged
// files. The writers are separate processes (tests/platform/tools/regwriter).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_test_support.h"
#include "support/temp_store.h"

namespace vx::platform::registry {
namespace {

using ::testing::HasSubstr;

const std::string kWriter = VX_BINARY_DIR "/tests/platform/tools/regwriter";
constexpr const char* kKey = "Software\\Brenlow\\vexmont6\\durability";

// std::stoi is run on what the writer prints, so its standard output has to give one committed
// index per line. The Child can be returned although it cannot be copied, because the temporary is
// built directly in the caller's variable.
test::Child StartWriter(const std::string& db, const std::string& prefix, int count) {
  return test::Child(kWriter, {db, kKey, prefix, std::to_string(count)});
}

// Every index that a writer reported as committed must be in the store.
void ExpectAllPresent(Store& store, const std::string& prefix, const std::vector<int>& indices) {
  // The index serves as name suffix and as value, so with prefix "r0_" index 17 must read back as
  // Int(17) under "r0_17". A missing value, another type and another number all count as lost.
  int missing = 0;
  for (const int i : indices) {
    if (store.Read(kKey, prefix + std::to_string(i)) != Value::Int(i)) {
      // Only the first five losses are named, so that a badly damaged store does not flood the
      // log; the check after the loop gives the total.
      if (++missing <= 5) ADD_FAILURE() << "lost " << prefix << i;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << indices.size() << " committed writes with prefix " << prefix;
}

// Looks at the file with SQLite directly, not through Store. The result is the first row of the
// check, "ok" for a sound database; "cannot open" also stands when the statement cannot be
// prepared or yields no row.
std::string QuickCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      // The text belongs to the statement, so it is copied into the string before sqlite3_finalize
      // frees it.
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // Closed on every path, since SQLite usually hands out a handle even when opening fails; closing
  // a null one does nothing.
  sqlite3_close(db);
  return result;
}

// All eight rounds use one database, so each later writer starts on the file that the killed one
// left behind. The prefix holds the round number and keeps the names of the rounds apart.
TEST(RegistryDurabilityTest, AWriterKilledAtRandomMomentsKeepsEveryCommittedWrite) {
  test::TempStore temp;
  // The seed is shown with any failure, so that the same counts and delays can be drawn again; the
  // timing of the processes still varies.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<std::vector<int>> committed;
  for (int round = 0; round < 8; ++round) {
    // A million writes are far more than the at most 300 lines awaited below, so the writer should
    // still be busy when the kill comes.
    test::Child writer = StartWriter(temp.Path(), "r" + std::to_string(round) + "_", 1'000'000);
    committed.emplace_back();
    const int before = std::uniform_int_distribution<int>(1, 300)(random);
    std::string line;
    while (static_cast<int>(committed.back().size()) < before && writer.ReadLine(line)) {
      committed.back().push_back(std::stoi(line));
    }
    ASSERT_EQ(static_cast<int>(committed.back().size()), before) << "the writer stopped early";
    // Let the kill fall anywhere inside a later write.
    usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
    // Lines already in the pipe outlive the process and report commits too, so the loop after the
    // kill collects them. A last line cut off before its newline is not returned by ReadLine and
    // is not counted.
    writer.Kill();
    while (writer.ReadLine(line)) committed.back().push_back(std::stoi(line));
    const int status = writer.Wait();
    // Proves that the kill ended the writer, and not an error or a normal end of its own.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  EXPECT_EQ(QuickCheck(temp.Path()), "ok");
  Store store(temp.Path());
  for (std::size_t round = 0; round < committed.size(); ++round) {
    ExpectAllPresent(store, "r" + std::to_string(round) + "_", committed[round]);
  }
}

TEST(RegistryDurabilityTest, TwoProcessesWritingAtOnceLoseNothing) {
  test::TempStore temp;  // a new file: both writers also race to create it
  constexpr int kCount = 500;
  test::Child first = StartWriter(temp.Path(), "a", kCount);
  // While the first writer's output is drained, the second one's lines wait in its own pipe; 500
  // short numbers fit there, so it does not block.
  test::Child second = StartWriter(temp.Path(), "b", kCount);
  std::vector<int> firstDone, secondDone;
  std::string line;
  while (first.ReadLine(line)) firstDone.push_back(std::stoi(line));
  while (second.ReadLine(line)) secondDone.push_back(std::stoi(line));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(firstDone.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(secondDone.size(), static_cast<std::size_t>(kCount));

  Store store(temp.Path());
  ExpectAllPresent(store, "a", firstDone);
  ExpectAllPresent(store, "b", secondDone);
  // The two prefixes keep the names distinct, so the key must hold exactly 1000 values, with none
  // lost and none added.
  EXPECT_EQ(store.Values(kKey).size(), 2u * kCount);
}

// Each case builds a good store, closes it, spoils the file and opens it again. The error must
// name the path and the kind of damage.
TEST(RegistryDurabilityTest, ADamagedOrForeignFileIsAnErrorNamingItAndStaysUntouched) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    const char* message;
  };
  // Takes a function of the current size, so that one helper serves both a relative cut (half) and
  // a fixed one (100 bytes).
  const auto truncateTo = [](std::function<std::uintmax_t(std::uintmax_t)> size) {
    return [size](const std::string& path) {
      std::filesystem::resize_file(path, size(std::filesystem::file_size(path)));
    };
  };
  // The good store is removed first, so the SQL runs in a new, empty database and the result holds
  // nothing but what the statement makes.
  const auto runSql = [](const char* sql) {
    return [sql](const std::string& path) {
      std::filesystem::remove(path);
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
      sqlite3_close(db);
    };
  };
  // The last case carries version 1 but a foreign table, which shows that the version number alone
  // does not make a file a settings store.
  const std::vector<Case> cases = {
      {"truncated to half", truncateTo([](std::uintmax_t size) { return size / 2; }), "damaged"},
      {"truncated to 100 bytes", truncateTo([](std::uintmax_t) { return 100; }), "damaged"},
      {"text file", [](const std::string& path) { std::ofstream(path, std::ios::binary) << "langue=fr\n"; }, "not a database"},
      {"newer schema", runSql("PRAGMA user_version = 7"), "schema version 7"},
      {"other tables", runSql("CREATE TABLE t(a)"), "not a settings store"},
      {"other tables with our schema version", runSql("CREATE TABLE t(a); PRAGMA user_version = 1"),
       "not a settings store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempStore temp;
    {
      // Enough values for several pages, so that truncation cuts into them.
      Store store(temp.Path());
      for (int i = 0; i < 300; ++i) store.WriteString(kKey, "value" + std::to_string(i), std::string(60, 'x'));
    }
    c.spoil(temp.Path());
    // Taken after the spoiling, so the later comparison is with the damaged bytes and not with the
    // good store.
    const std::string before = test::ReadFileBytes(temp.Path());
    // Opening and reading share one try block, because damage may show on opening or only when the
    // values are fetched.
    try {
      Store store(temp.Path());
      store.Values(kKey);
      ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
      EXPECT_THAT(e.what(), HasSubstr(temp.Path()));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    EXPECT_EQ(test::ReadFileBytes(temp.Path()), before) << "the file was changed";
  }
}

}  // namespace
}  // namespace vx::platform::registry
