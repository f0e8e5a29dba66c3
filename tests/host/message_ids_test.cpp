/*
 * Feeds small C++ snippets to the message-id scanner, then the engine's own sources, and compares
 * the ids it collects and the problems it reports. Each snippet is a row of a parameter table,
 * scanned as if it were a single source file, so a new rule of the scanner needs only a new row.
 * The last test reads the real src tree and expects no problem there, so a call whose number the
 * scan cannot work out fails it.
 */
#include <gtest/gtest.h>

#include "support/message_ids.h"

namespace {

using vx::test::MessageIdScan;
using vx::test::ScanMessageIds;

MessageIdScan Scan(const std::string& text) { return ScanMessageIds({{"unit.cpp", text}}); }

// The ids are compared as a whole set, so an extra id fails like a missing one. Problems are only
// counted; the first one's text is printed when a check fails.
struct Case {
  const char* what;
  const char* source;
  std::set<std::int32_t> ids;
  int problems;
};

class MessageIdScanTest : public ::testing::TestWithParam<Case> {};

TEST_P(MessageIdScanTest, FindsTheIdsACallAsksFor) {
  const Case& c = GetParam();
  const MessageIdScan scan = Scan(c.source);
  EXPECT_EQ(scan.ids, c.ids) << c.what;
  EXPECT_EQ(static_cast<int>(scan.problems.size()), c.problems) << c.what << (scan.problems.empty() ? "" : ": " + scan.problems[0]);
}

// For 327 + c only the base is expected, not the 328 to 332 that the loop also reaches. In the row
// with Stop and Abandon, 704 travels through Stop's second parameter into Abandon's first, while
// the 0 and -1 passed beside the ids must not be collected.
INSTANTIATE_TEST_SUITE_P(
    Calls, MessageIdScanTest,
    ::testing::Values(
        Case{"plain and qualified calls", "void f() { ShowMessageId(705); host::GetText(6); vx::host::GetHintText(7); }",
             {6, 7, 705}, 0},
        Case{"both branches of a choice", "std::string f(bool y) { return host::GetText(y ? 732 : 733); }", {732, 733}, 0},
        Case{"the base of a run of texts", "void f() { for (int c = 0; c < 6; ++c) set(c, GetText(327 + c)); }", {327}, 0},
        Case{"a text id handed on through a parameter, to any depth",
             "void Abandon(int messageId, int r) { ShowMessageId(messageId); }\n"
             "void Stop(int r, int id) { Abandon(id, r); }\n"
             "void g() { Stop(0, 704); Abandon(706, -1); }",
             {704, 706}, 0},
        Case{"members of other classes and declarations are not calls",
             "std::string GetText(std::int32_t id);\n"
             "void f(Tree& tree) { tree.GetText(3, 4); p->GetText(5); Tree::GetText(8); OnGetText(9); }",
             {}, 0},
        Case{"comments and strings neither hide nor fake a call",
             "void f() { // ShowMessageId(1)\n /* GetText(2) */ log(\"GetText(3)\"); GetText(/* x */ 4); }", {4}, 0},
        Case{"a number computed out of sight is a problem", "void f() { int id = pick(); ShowMessageId(id); }", {}, 1},
        Case{"so is one from a lambda's parameter", "void f() { auto say = [](int id) { ShowMessageId(id); }; }", {}, 1},
        Case{"and one from an expression without a number", "void f(const Run& r) { ShowMessageId(r.message); }", {},
             1}));

TEST(MessageIdScanTest, TheEnginesSourcesAskForTextsThatTheScanCanRead) {
  const MessageIdScan scan = ScanMessageIds(vx::test::ReadSources(std::filesystem::path(VX_SOURCE_DIR) / "src"));
  EXPECT_EQ(scan.problems, std::vector<std::string>{});
  // A message shown through the triangulation's own routine that ends a run.
  EXPECT_TRUE(scan.ids.count(704)) << "the scan lost the texts handed on through a parameter";
  EXPECT_TRUE(scan.ids.count(705));
}

}  // namespace
