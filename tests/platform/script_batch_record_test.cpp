// Batch mode runs command after command in one process: what it records of
// the dialogs and messages it has shown stays bounded, and the latest
// records stay exact.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/script/scripted_presenter.h"

using namespace vx::platform;
using namespace vx::platform::vcl;
using vx::platform::script::ScriptedPresenter;

namespace {

// Confirming shows a burst of messages before the form closes, so that old
// records are let go while the form is still open.
class BurstForm : public TForm {
 public:
  explicit BurstForm(ScriptedPresenter& presenter, int burst) : TForm("frmBurst") {
    auto* ok = Add<TToolButton>(this, "btAppliquer", "Appliquer");
    ok->OnClick = [this, &presenter, burst](TComponent&) {
      for (int i = 0; i < burst; ++i) presenter.ShowSimpleMessage("burst " + std::to_string(i));
      SetModalResult(mrOk);
    };
    SetConfirmControl(ok);
  }
};

TEST(ScriptBatchRecordTest, TheRecordStaysBoundedAndKeepsTheLatest) {
  ScriptedPresenter batch;
  std::ostringstream report;
  batch.SetReportStream(&report);
  const std::size_t limit = ScriptedPresenter::kBatchRecordLimit;
  for (int i = 0; i < 20000; ++i) {
    batch.ShowSimpleMessage("message " + std::to_string(i));
    ASSERT_LE(batch.Shown().size(), 2 * limit);
  }
  EXPECT_EQ(batch.Messages().back(), "message 19999");
  for (const int burst : {0, 3, static_cast<int>(3 * limit)}) {
    BurstForm form(batch, burst);
    EXPECT_EQ(batch.ShowModal(form), mrOk);
    EXPECT_LE(batch.Shown().size(), 2 * limit);
    EXPECT_EQ(batch.Messages().back(), burst ? "burst " + std::to_string(burst - 1) : "message 19999");
    if (burst < static_cast<int>(limit)) {
      // The form's own record is still kept, with its result.
      const ShownRecord& opened = batch.Shown()[batch.Shown().size() - 1 - static_cast<std::size_t>(burst)];
      EXPECT_EQ(opened.form, "frmBurst");
      EXPECT_EQ(opened.result, mrOk);
    }
  }
}

TEST(ScriptBatchRecordTest, AScriptedRunKeepsEverything) {
  ScriptedPresenter scripted{script::Script{}};
  for (int i = 0; i < 3000; ++i) scripted.ShowSimpleMessage("m");
  EXPECT_EQ(scripted.Shown().size(), 3000u);
}

}  // namespace
