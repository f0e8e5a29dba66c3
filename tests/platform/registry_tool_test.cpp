// vexmont-reg, run as a user or a host runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_test_support.h"
#include "support/temp_store.h"

namespace vx::platform::registry {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The macro must expand to a string literal, because the compiler joins it to the path after it.
const std::string kTool = VX_BINARY_DIR "/tools/vexmont-reg";
const std::string kKey = "Software\\Brenlow\\vexmont6\\Triangulation";

class VexmontRegTest : public ::testing::Test {
 protected:
  // Runs the tool on this test's store.
  test::ProgramResult Reg(std::vector<std::string> args, const std::string& input = {}) {
    // The option goes in front of the command, so the test cases list only the command and its
    // operands. An empty list therefore still reaches the tool as a store without a command. The
    // vector is taken by value, so the insertion leaves the caller's list alone.
    args.insert(args.begin(), {"--store", temp_.Path()});
    return test::RunProgram(kTool, args, temp_.Dir(), input);
  }
  test::ProgramResult Ok(const std::vector<std::string>& args, const std::string& input = {}) {
    test::ProgramResult result = Reg(args, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }
  // Opens the file afresh on each call, so a check reads what the tool's process left on disk.
  Store Opened() { return Store(temp_.Path()); }

  test::TempStore temp_;
};

TEST_F(VexmontRegTest, AddQueryExportDeleteImport) {
  Ok({"add", kKey, "calque1", "MNT"});
  // The other casing must reach the key made above, and -5 after the type must be read as data,
  // not as an option.
  Ok({"add", "software\\brenlow\\VEXMONT6\\triangulation", "x", "-t", "dword", "-5"});
  Ok({"add", kKey, "VST", "-t", "binary", "01,ab,ff"});
  Ok({"add", kKey, "y", "--type", "dword", "0x10"});
  // A leading zero does not mean octal: 010 is stored as 10, while 0x10 above is stored as 16.
  Ok({"add", kKey, "z", "-t", "dword", "010"});
  Ok({"add", kKey, "", "défaut"});
  EXPECT_EQ(Opened().Read(kKey, "x"), Value::Int(-5));
  EXPECT_EQ(Opened().Read(kKey, "vst"), Value::Bin({0x01, 0xab, 0xff}));
  EXPECT_EQ(Opened().Read(kKey, "y"), Value::Int(16));
  EXPECT_EQ(Opened().Read(kKey, "z"), Value::Int(10));

  // Values are listed in the order they were added, and the heading has the casing of the first
  // add, not of the query. The dword -5 prints as its 32-bit two's complement, 0xfffffffb, and the
  // empty name prints as (Default).
  EXPECT_EQ(Ok({"query", "software\\brenlow\\vexmont6\\triangulation"}).out,
            "Software\\Brenlow\\vexmont6\\Triangulation\n"
            "    calque1    REG_SZ    MNT\n"
            "    x    REG_DWORD    0xfffffffb (-5)\n"
            "    VST    REG_BINARY    01ABFF\n"
            "    y    REG_DWORD    0x10 (16)\n"
            "    z    REG_DWORD    0xa (10)\n"
            "    (Default)    REG_SZ    défaut\n");
  // This key has no values of its own, so only its heading and, after a blank line, its subkey
  // appear.
  EXPECT_EQ(Ok({"query", "Software\\Brenlow"}).out,
            "Software\\Brenlow\n\nSoftware\\Brenlow\\vexmont6\n");
  EXPECT_EQ(Ok({"query", kKey, "CALQUE1"}).out, kKey + "\n    calque1    REG_SZ    MNT\n");

  const std::string file = (temp_.Dir() / "export.reg").string();
  Ok({"export", "Software\\Brenlow", file});
  {
    // The inner block closes this process's store before the tool opens the same file again.
    Store store = Opened();
    EXPECT_EQ(test::ReadFileBytes(file), ExportText(store, "Software\\Brenlow"));
  }
  EXPECT_EQ(Ok({"export", "Software\\Brenlow", "-"}).out, test::ReadFileBytes(file));

  Ok({"delete", kKey, "X"});
  EXPECT_FALSE(Opened().ValueExists(kKey, "x"));
  Ok({"delete", "software\\brenlow"});
  EXPECT_FALSE(Opened().KeyExists("Software\\Brenlow"));
  EXPECT_TRUE(Opened().KeyExists("Software"));

  Ok({"import", file});
  EXPECT_EQ(Opened().Read(kKey, "x"), Value::Int(-5));
  Ok({"add", kKey, "calque1", "USER"});
  // With --keep a value already in the store wins over the file, so USER survives. The plain
  // import from standard input below puts MNT back.
  Ok({"import", file, "--keep"});
  EXPECT_EQ(Opened().ReadString(kKey, "calque1"), "USER");
  Ok({"import", "-"}, test::ReadFileBytes(file));
  EXPECT_EQ(Opened().ReadString(kKey, "calque1"), "MNT");
}

TEST_F(VexmontRegTest, WithoutStoreOptionItUsesVexmontHkcu) {
  // TempStore points VEXMONT_HKCU at its own file, and the child inherits it.
  const test::ProgramResult result = test::RunProgram(kTool, {"add", kKey, "calque1", "MNT"}, temp_.Dir());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Opened().ReadString(kKey, "calque1"), "MNT");
}

TEST_F(VexmontRegTest, BadUsageExitsWith2AndFailuresWith1) {
  const std::string badFile = (temp_.Dir() / "bad.reg").string();
  // The temporary stream is flushed and closed at the end of this statement, before the tool reads
  // the file. Its third line is the broken one.
  std::ofstream(badFile) << "[Software\\Imported]\n\"a\"=\"1\"\n\"b\"=\"unterminated\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Code 2 means the command line itself is wrong, and 1 means a well-formed command could not be
  // carried out. 4294967296 is 2^32, one more than 32 bits can hold, and the single digits in 1,2
  // do not count as hex bytes.
  const std::vector<Case> cases = {
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"query"}, 2, "wrong number of arguments"},
      {{"add", kKey, "x"}, 2, "wrong number of arguments"},
      {{"add", kKey, "x", "-t", "dword", "abc"}, 2, "not a 32-bit integer"},
      {{"add", kKey, "x", "-t", "dword", "4294967296"}, 2, "not a 32-bit integer"},
      {{"add", kKey, "x", "-t", "binary", "1,2"}, 2, "not hex bytes"},
      {{"add", kKey, "x", "-t", "float", "1"}, 2, "unknown type"},
      {{"query", kKey, "-t", "dword"}, 2, "-t applies to add only"},
      {{"query", "Software\\Missing"}, 1, "no key Software\\Missing"},
      {{"query", "Software", "missing"}, 1, "no value \"missing\""},
      {{"delete", "Software", "missing"}, 1, "no value \"missing\""},
      {{"export", "Software\\Missing", "-"}, 1, "no key Software\\Missing"},
      {{"import", (temp_.Dir() / "absent.reg").string()}, 1, "cannot read"},
      {{"import", badFile}, 1, "bad.reg: line 3: missing closing quote"},
  };
  // Creates the key, so that the cases naming a missing value fail on the value and not on the
  // key.
  Ok({"add", "Software", "present", "1"});
  for (const Case& c : cases) {
    const test::ProgramResult result = Reg(c.args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_THAT(result.err, StartsWith("vexmont-reg: "));
    EXPECT_THAT(result.err, HasSubstr(c.message));
    if (c.exitCode == 2) {
      EXPECT_THAT(result.err, HasSubstr("usage: vexmont-reg"));
    }
  }
  // A file that fails to parse writes nothing, not even its valid first block.
  EXPECT_FALSE(Opened().KeyExists("Software\\Imported"));

  // Help that was asked for is a success and goes to standard output, unlike the usage text of an
  // error.
  const test::ProgramResult help = Reg({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: vexmont-reg"));
}

}  // namespace
}  // namespace vx::platform::registry
