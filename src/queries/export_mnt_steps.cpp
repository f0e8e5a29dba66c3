// Step 311: the file of points, written whole to a temporary file and then
// renamed over the old one, so that a failed export leaves the old file as
// it was.
#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/textfile.h"
#include "platform/vcl/declarations.h"
#include "queries/query_arrays.h"
#include "queries/export_mnt.h"
#include "queries/export_mnt_dlg.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace {

// Section shared by the option reads below and the form declaration, so both must name the same
// one.
constexpr const char* kSection = "exportmnt";

// The form is created with the run object and lives as long as it does, so Execute finds it ready.
class ExportRun : public host::DialogRun {
 public:
  void Execute() override { ExportMNT_DLG(*form_); }

 private:
  std::unique_ptr<TfrmExportMNT> form_ = vcl::CreateForm<TfrmExportMNT>();
};

std::string Coordinate(double v) { return ui::FloatToStrFixed(v, 14, 3); }

// A setting that reads as empty gives the fallback. Other text goes to SettingToInt together with
// its section and key.
std::int64_t Integer(const std::string& name, std::int64_t fallback) {
  const std::string text = host::ReadSetting(kSection, name);
  if (text.empty()) return fallback;
  return host::SettingToInt(text, kSection, name);
}

}  // namespace

// Options come from the settings, not from the form, so the step needs no open dialog. A bad
// separator throws, while a file that cannot be written ends in a message box.
void ExportMNT_Export() {
  auto& s = host::Session();
  const TTriangleList model = LoadModel(s.AXPoints, "Step 311");
  const TPointList sommets = SommetsExport(model);
  TOptionsExport o;
  // Only the exact text "1" turns an option on; an empty setting leaves it off.
  o.N = host::ReadSetting(kSection, "expN") == "1";
  o.X = host::ReadSetting(kSection, "expX") == "1";
  o.Y = host::ReadSetting(kSection, "expY") == "1";
  o.Z = host::ReadSetting(kSection, "expZ") == "1";
  o.StartAt = Integer("startat", 1);
  const std::int64_t sep = Integer("separe", 0);
  const auto& table = SeparateursExport();
  // Tested while still signed, because -1 cast to std::size_t would become a huge index. With four
  // entries in the table, 0 to 3 pass and 4 throws, before the file is touched.
  if (sep < 0 || sep >= static_cast<std::int64_t>(table.size())) {
    throw EngineError("the settings of section \"exportmnt\" name separator " + std::to_string(sep) +
                      ", which does not exist (0 to " + std::to_string(table.size() - 1) + ")");
  }
  o.Separateur = table[static_cast<std::size_t>(sep)];
  const std::string file = host::ReadSetting(kSection, "nomfic");
  // Built outside the try below, so an error here is not reported as a failed write.
  const std::vector<std::string> lines = LignesExport(sommets, o, Coordinate);
  // An empty file name skips the write and takes the same failure message.
  bool written = !file.empty();
  if (written) {
    try {
      platform::WriteTextFileAtomic(file, lines, platform::TextEncoding::Windows1252);
    } catch (const EngineError&) {
      written = false;
    }
  }
  if (written) {
    // The number shown counts the points, not the lines of the file.
    host::MessageBox(std::to_string(sommets.Count()) + " " + host::GetText(5301) + " \"" + file + "\"", {"Ok"},
                     host::IDI_ASTERISK);
  } else {
    host::MessageBox(host::GetText(5302) + " \"" + file + "\"", {"Ok"}, host::IDI_HAND);
  }
}

void RegisterExportMNT() {
  host::RegisterDialog(310, [](int) { return std::make_unique<ExportRun>(); });
  host::RegisterStep(311, ExportMNT_Export);
  vcl::DeclareForm({"TfrmExportMNT", {kSection}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmExportMNT>()); },
                    {670, 5300, 5301, 5302}});
}

}  // namespace vx::queries
