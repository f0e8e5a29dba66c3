#pragma once
// The triangulation's log file and report window.
//
// After a triangulation the log records what the user asked for (the
// "triangulation" settings section), what actually arrived (the run's
// flags) and the run's counts. It is written beside the drawing, whole, in
// the 8-bit code page with CR LF line ends, replacing any earlier log.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::tin {

struct TLogTriangulation {
  std::string NomDessin;  // the drawing's file name without extension
  bool FlagPoints = false;
  bool FlagRuptures = false;
  bool FlagContour = false;
  bool FlagTrous = false;
  std::int32_t NbPointsAvant = 0;
  std::int32_t NbSegments = 0;
  std::int32_t NbPointsApres = 0;
  std::int32_t NbTriangles = 0;
};

// The process's short date and time formats (the user's LC_TIME).
std::string ShortDateText();
std::string ShortTimeText();

// The log's 24 lines, with the date and time given.
std::vector<std::string> LignesLog(const TLogTriangulation& log, const std::string& date, const std::string& time);
// Path of the log of a drawing.
std::string LogPath(const std::string& nomDessin);
// Writes the log (NomDessin + "_log.txt") and returns its path. Throws
// vx::EngineError naming the file when it cannot be written.
std::string EcritLog(const TLogTriangulation& log);

// Shows the report window with the log file's lines; true when the user
// chose to create the triangles.
bool AfficheRapport(const std::string& logPath);

// Declares the report window's texts (fragment "30_tin").
void DeclareRapportForm();

}  // namespace vx::tin
