/*
 * Checks the text form of the settings store in both directions. ExportText turns a key and all
 * below it into text, ParseRegText turns text into blocks of one key with its values, and
 * ImportBlocks writes those blocks into a store, with a flag that decides whether existing values
 * are replaced. The tests compare exact text, send difficult content through the full circle, and
 * check that malformed text is refused with its line number. ParseHexBytes is tested on its own at
 * the end.
 */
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

constexpr const char* kProduct = "Software\\Brenlow\\vexmont6";

// The keys are written in another order than the one expected, so the export must sort them
// without regard to case: courbes, frmCalques, Triangulation. Values keep the order of writing.
TEST(RegistryTextTest, ExportWritesTheKeyAndItsSubKeysDepthFirst) {
  test::TempStore temp;
  Store& store = temp.Store();
  store.WriteString(kProduct, "langue", "fr");
  store.WriteString("Software\\Brenlow\\vexmont6\\Triangulation", "calque1", "MNT \"a\" C:\\x");
  store.WriteInt("Software\\Brenlow\\vexmont6\\Triangulation", "x", 42);
  store.WriteInt("Software\\Brenlow\\vexmont6\\Triangulation", "y", -1);
  store.WriteBinary("Software\\Brenlow\\vexmont6\\frmCalques", "VST", {0x01, 0xab, 0xff});
  store.WriteString("Software\\Brenlow\\vexmont6\\courbes\\cotations", "", "défaut");
  store.WriteString("Software\\Brenlow\\vexmont6\\courbes", "ed1", "line1\nline2\r");
  store.WriteString("Software\\Other", "n", "not part of the export");

  // The expected text is a raw string, so \n and \r in it are two characters each: the export has
  // to escape real line breaks to keep a value on one line. 42 becomes 0000002a, and -1 becomes
  // ffffffff, its 32-bit two's complement form.
  EXPECT_EQ(ExportText(store, "software\\brenlow\\VEXMONT6"), R"(Vexmont Registry Editor Version 1

[Software\Brenlow\vexmont6]
"langue"="fr"

[Software\Brenlow\vexmont6\courbes]
"ed1"="line1\nline2\r"

[Software\Brenlow\vexmont6\courbes\cotations]
@="défaut"

[Software\Brenlow\vexmont6\frmCalques]
"VST"=hex:01,ab,ff

[Software\Brenlow\vexmont6\Triangulation]
"calque1"="MNT \"a\" C:\\x"
"x"=dword:0000002a
"y"=dword:ffffffff

)");
  // A missing key is an error, so it cannot be mistaken for the export of an empty one.
  EXPECT_THROW(ExportText(store, "Software\\Missing"), RegistryError);
}

TEST(RegistryTextTest, ExportThenImportRestoresEveryValue) {
  // Each entry resembles syntax of the format or needs escaping: quotes, backslashes, line breaks,
  // comment and key marks, outer spaces.
  const std::vector<std::string> awkward = {
      "", "\"", "\\", "\\\\server\\share\\", "a\"b\\\"c", "é ü € 中文 😀", "line\nbreak", "\r\n",
      "; not a comment", "[not a key]", "=", "@", "  spaces  ", "tab\there",
  };
  test::TempStore source;
  const std::string awkwardKey = "Software\\Clé [spéciale] \"q\"";
  // Each text serves as name and as content, so the quoting of both is tested; the empty one
  // becomes the unnamed value, written as @.
  for (const std::string& text : awkward) source.Store().WriteString(awkwardKey, text, text);
  source.Store().WriteInt("Software\\Types", "min", INT32_MIN);
  source.Store().WriteBinary("Software\\Types", "none", {});
  source.Store().WriteBinary("Software\\Types", "bytes", {0, 255, 16});
  // A key without values must still get a block, or the import could not create it again.
  source.Store().CreateKey("Software\\Types\\Empty");
  const std::string text = ExportText(source.Store(), "Software");

  test::TempStore target;
  ImportBlocks(target.Store(), ParseRegText(text), true);
  for (const std::string& key : {awkwardKey, std::string("Software\\Types")}) {
    const auto expected = source.Store().Values(key);
    const auto actual = target.Store().Values(key);
    ASSERT_EQ(actual.size(), expected.size()) << key;
    // Compared position by position, so the import has to keep the order of the values too.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].name, expected[i].name);
      EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].name;
    }
  }
  EXPECT_TRUE(target.Store().KeyExists("Software\\Types\\Empty"));
  EXPECT_EQ(ExportText(target.Store(), "Software"), text);
}

TEST(RegistryTextTest, ParseAcceptsCommentsBlankLinesCrLfAndAByteOrderMark) {
  // The key line has outer spaces and outer separators, both of which must go. Line ends change
  // from CR LF to LF midway, the number has an upper-case digit (2A is 42), and hex: with nothing
  // after it means empty bytes.
  const auto blocks = ParseRegText(
      "\xef\xbb\xbfVexmont Registry Editor Version 1\r\n"
      "\r\n"
      "; installation defaults\r\n"
      "  [\\Software\\Brenlow\\vexmont6\\]  \r\n"
      "\"langue\"=\"fr\"\r\n"
      "@=dword:2A\r\n"
      "[Software\\Empty]\n"
      "[Software\\Bin]\n"
      "\"h\"=hex:\n");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].key, kProduct);
  ASSERT_EQ(blocks[0].values.size(), 2u);
  EXPECT_EQ(blocks[0].values[0].name, "langue");
  EXPECT_EQ(blocks[0].values[0].value, Value::Str("fr"));
  EXPECT_EQ(blocks[0].values[1].name, "");
  EXPECT_EQ(blocks[0].values[1].value, Value::Int(42));
  EXPECT_EQ(blocks[1].key, "Software\\Empty");
  EXPECT_TRUE(blocks[1].values.empty());
  ASSERT_EQ(blocks[2].values.size(), 1u);
  EXPECT_EQ(blocks[2].values[0].value, Value::Bin({}));
}

TEST(RegistryTextTest, ParseErrorsGiveTheLineNumber) {
  struct Case {
    std::string text;
    int line;
    const char* message;
  };
  std::vector<Case> cases = {
      {"\"a\"=\"b\"\n", 1, "before the first [key]"},
      {"[K\n", 1, "must end with ]"},
      {"[K]\n\"a\"=\"b\n", 2, "missing closing quote"},
      {"[K]\n\n\"a\"=\"b\\q\"\n", 3, "unknown escape"},
      {"[K]\n\"a\"=dword:123456789\n", 2, "dword"},
      {"[K]\n\"a\"=dword:\n", 2, "dword"},
      {"[K]\n\"a\"=dword:-1\n", 2, "dword"},
      {"[K]\n\"a\"=hex:1,2\n", 2, "hex"},
      {"[K]\n\"a\"=hex:01,,02\n", 2, "hex"},
      {"[K]\n\"a\"=hex:01,\n", 2, "hex"},
      {"[K]\n\"a\"=hex(7):00\n", 2, "unknown value form"},
      {"[K]\n\"a\"\"b\"\n", 2, "expected ="},
      {"[K]\n\"a\"=\"b\" extra\n", 2, "unexpected text"},
      {"[K]\nname=\"b\"\n", 2, "expected [key]"},
      {"; c\n[K]\n\"a\"=\"\xe9t\xe9\"\n", 3, "UTF-8"},
      // Encoded surrogates (one, and a CESU-8 pair), overlong forms, beyond U+10FFFF.
      {"[K]\n\"a\"=\"\xed\xa0\x80\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"\xed\xa0\xbd\xed\xb8\x80\"\n", 2, "UTF-8"},
      {"[K\xed\xbf\xbf]\n", 1, "UTF-8"},
      {"[K]\n\"\xc0\xaf\"=\"b\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"\xe0\x80\xaf\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"\xf0\x80\x80\xaf\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"\xf4\x90\x80\x80\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"\xe2\x82\"\n", 2, "UTF-8"},
      {"[K]\n\"a\"=\"b\"\nVexmont Registry Editor Version 1\n", 3, "expected [key]"},
  };
  std::string deep = "; deep\n[K";
  for (int i = 0; i < 512; ++i) deep += "\\k";
  cases.push_back({deep + "]\n", 2, "at most 512"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The whole text is refused by an exception, so a caller gets no blocks from the lines
      // before the error.
      ParseRegText(c.text);
      ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
      EXPECT_THAT(e.what(), StartsWith("line " + std::to_string(c.line) + ": "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(RegistryTextTest, ImportOverwritesOnlyWhenAsked) {
  const auto blocks = ParseRegText(
      "[Software\\Brenlow\\vexmont6\\triangulation]\n"
      "\"calque1\"=\"MNT\"\n"
      "\"cbPoints\"=\"1\"\n"
      "[Software\\Brenlow\\vexmont6\\Empty]\n");
  // The store spells key and value name with other capitals than the text, so the import must see
  // that they are the same. The flag decides only about calque1: cbPoints and the empty key are
  // new and arrive in both rounds.
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    test::TempStore temp;
    Store& store = temp.Store();
    store.WriteString("Software\\Brenlow\\vexmont6\\Triangulation", "Calque1", "USER");
    ImportBlocks(store, blocks, overwrite);
    EXPECT_EQ(store.ReadString("Software\\Brenlow\\vexmont6\\triangulation", "calque1"), overwrite ? "MNT" : "USER");
    EXPECT_EQ(store.ReadString("Software\\Brenlow\\vexmont6\\triangulation", "cbPoints"), "1");
    EXPECT_TRUE(store.KeyExists("Software\\Brenlow\\vexmont6\\Empty"));
  }
}

TEST(RegistryTextTest, HexBytesWithOrWithoutCommas) {
  using Bytes = std::vector<std::uint8_t>;
  // Commas stand between all bytes or between none, so "0102,03" is refused as a mixture, as are
  // outer commas, spaces and single digits.
  EXPECT_EQ(ParseHexBytes("01,02,ff"), Bytes({1, 2, 255}));
  EXPECT_EQ(ParseHexBytes("0102FF"), Bytes({1, 2, 255}));
  // Empty text is valid and gives an empty list, unlike the nullopt returned for malformed text.
  EXPECT_EQ(ParseHexBytes(""), Bytes());
  for (const char* bad : {"1", "01,2", "0102,03", "01,", ",01", "0g", "01 02"}) {
    EXPECT_EQ(ParseHexBytes(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vx::platform::registry
