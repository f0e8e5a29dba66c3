// The triangulation log: its lines, its bytes, and its replacement.
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/engine_error.h"
#include "tin/rapport.h"
#include "tin/triangulation_fixture_test.h"

using namespace vx;
using namespace vx::test;

namespace {

// Checks the triangulation log at two levels: the text lines built from settings, flags and
// counts, then the bytes those lines become on disk. LignesLog receives the date and time as text,
// so its whole result can be compared with a fixed list. EcritLog takes just the record and
// returns the path it wrote, which the tests read back raw. A log that cannot be written must end
// in an EngineError and leave an earlier log as it was.
class RapportLog : public TriangulationFixture {};

// Binary mode keeps the CR LF pairs visible to the caller. A file that cannot be opened gives an
// empty string, not an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Setting and flag act separately on a line: a setting of "1" gives text 732 and the other values
// tried, "true" included, give 733, while a false flag adds text 743 after either. The line with
// text 724 has neither its setting nor its flag assigned here and so ends in 733 and 743.
TEST_F(RapportLog, LinesFollowTheSettingsAndWhatArrived) {
  struct Case {
    const char* selPoints;
    bool flagPoints;
    const char* useCont;
    bool flagContour;
    const char* calque;
    std::string line11, line13, line16;
  } cases[] = {
      {"1", true, "1", false, "MNT", host::GetText(721) + host::GetText(732),
       host::GetText(723) + host::GetText(732) + host::GetText(743), host::GetText(726) + "MNT"},
      {"0", false, "0", true, "", host::GetText(721) + host::GetText(733) + host::GetText(743),
       host::GetText(723) + host::GetText(733), host::GetText(726)},
      {"true", true, "1", true, "Terrain naturel", host::GetText(721) + host::GetText(733),
       host::GetText(723) + host::GetText(732), host::GetText(726) + "Terrain naturel"},
  };
  for (const Case& c : cases) {
    Setting("cbSelPoints", c.selPoints);
    Setting("cbUseCont", c.useCont);
    Setting("cbSelRup", "1");
    Setting("edCalqTri", c.calque);
    tin::TLogTriangulation log;
    log.NomDessin = "C:/plans/lotissement";
    log.FlagPoints = c.flagPoints;
    log.FlagRuptures = true;
    log.FlagContour = c.flagContour;
    log.NbPointsAvant = 1234;
    log.NbSegments = 56;
    log.NbPointsApres = 1200;
    log.NbTriangles = 2345;
    const std::vector<std::string> expected = {
        "------------------------- ",
        "  Log Vexmont ",
        "------------------------- ",
        "",
        host::GetText(734) + "C:/plans/lotissement.Dwg",
        "",
        "Date : 01/02/03   04:05:06",
        "",
        host::GetText(720),
        "-------------------------------------- ",
        c.line11,
        host::GetText(722) + host::GetText(732),
        c.line13,
        host::GetText(724) + host::GetText(733) + host::GetText(743),
        "",
        c.line16,
        "",
        host::GetText(727),
        "--------------------------------------",
        host::GetText(728) + "1234",
        host::GetText(729) + "56",
        host::GetText(730) + "1200",
        "",
        host::GetText(731) + "2345",
    };
    EXPECT_EQ(tin::LignesLog(log, "01/02/03", "04:05:06"), expected);
  }
}

TEST_F(RapportLog, WrittenWholeIn8BitTextWithCrLfReplacingTheOldFile) {
  const std::string name = (store_.Dir() / "été").string();
  { std::ofstream(tin::LogPath(name), std::ios::binary) << std::string(5000, 'x'); }
  tin::TLogTriangulation log;
  log.NomDessin = name;
  const std::string path = tin::EcritLog(log);
  EXPECT_EQ(path, name + "_log.txt");
  const std::string bytes = Bytes(path);
  // The old file held 5000 x's, far more than a log: writing over its start without truncating
  // would leave a long run of them at the end.
  EXPECT_EQ(bytes.find(std::string(20, 'x')), std::string::npos);
  std::size_t crlf = 0;
  for (std::size_t p = 0; (p = bytes.find("\r\n", p)) != std::string::npos; p += 2) ++crlf;
  // LignesLog gives 24 lines, and the last one is ended too; a mere separator between lines would
  // give 23 pairs.
  EXPECT_EQ(crlf, 24u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "no bare line feed";
  // "é" of the drawing's name is one byte in the 8-bit code page.
  EXPECT_NE(bytes.find("\xE9t\xE9.Dwg"), std::string::npos);
  EXPECT_EQ(bytes.find("\xC3\xA9"), std::string::npos);
  // The date line holds the date and the time, three blanks apart.
  const auto lines = platform::ReadTextLines(path);
  ASSERT_EQ(lines.size(), 24u);
  // The date starts after the 7 characters of "Date : "; the time is cut from the line itself, so
  // the check does not depend on the clock moving on since the log was written.
  EXPECT_EQ(lines[6], "Date : " + tin::ShortDateText() + "   " + lines[6].substr(7 + tin::ShortDateText().size() + 3));
  EXPECT_FALSE(tin::ShortDateText().empty());
  EXPECT_FALSE(tin::ShortTimeText().empty());
}

TEST_F(RapportLog, AnUnwritablePathFailsAndKeepsTheOldLog) {
  tin::TLogTriangulation log;
  log.NomDessin = (store_.Dir() / "nowhere" / "plan").string();
  EXPECT_THROW(tin::EcritLog(log), EngineError);
  // A log that exists but whose folder cannot take the new one stays as it was.
  const auto dir = store_.Dir() / "locked";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "plan_log.txt", std::ios::binary) << "ancien"; }
  // Without write permission the folder takes no new file, though plan_log.txt itself could still
  // be opened and overwritten. Expecting an exception here therefore rules out writing over the
  // old log in place.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  log.NomDessin = (dir / "plan").string();
  // Permission bits do not stop root, for whom the write would succeed.
  if (::geteuid() != 0) {
    EXPECT_THROW(tin::EcritLog(log), EngineError);
    EXPECT_EQ(Bytes((dir / "plan_log.txt").string()), "ancien");
  }
  // Write permission is needed again before the folder's contents can be removed.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
}

}  // namespace
