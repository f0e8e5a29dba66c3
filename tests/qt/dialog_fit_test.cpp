// Every dialog the host opens, in French and in English, in real (offscreen)
// Qt windows: nothing cut. A grid shows all its columns without a scroll
// bar, each column at least as wide as its title; captions of labels, boxes
// and buttons get the width their text needs. A screenshot of each goes
// under <build>/screenshots/ (dialog_<form>_<language>.png) for a person to
// look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "render_support.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

constexpr const char* kProduct = "Software\\Brenlow\\vexmont6";

// What is cut in a window: one line per fault.
std::vector<std::string> CutTexts(QWidget& window) {
  std::vector<std::string> faults;
  const auto name = [](const QWidget* w) {
    return w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString();
  };
  for (QTreeWidget* t : window.findChildren<QTreeWidget*>()) {
    if (!t->isVisible()) continue;
    if (t->horizontalScrollBar()->isVisible()) faults.push_back(name(t) + ": a horizontal scroll bar is shown");
    const QFontMetrics fm(t->header()->font());
    for (int i = 0; i < t->columnCount(); ++i) {
      if (t->header()->isSectionHidden(i) || t->isHeaderHidden()) continue;
      const QString title = t->headerItem()->text(i);
      if (t->header()->sectionSize(i) < fm.horizontalAdvance(title)) {
        faults.push_back(name(t) + ": column \"" + title.toStdString() + "\" is narrower than its title");
      }
    }
  }
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    int needs = 0;
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->pixmap(Qt::ReturnByValue).isNull()) {
      text = l->text();
      needs = l->minimumSizeHint().width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
        needs = b->minimumSizeHint().width();
      } else {
        // A push button's hint holds the style's least width, not its text's.
        needs = b->fontMetrics().horizontalAdvance(text) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + 6;
      }
    }
    if (text.trimmed().isEmpty()) continue;
    // A few pixels of style margin are not a cut caption.
    if (w->width() + 4 < needs) {
      faults.push_back(name(w) + " \"" + text.toStdString() + "\": " + std::to_string(w->width()) +
                       " pixels for a text that needs " + std::to_string(needs));
    }
  }
  return faults;
}

class DialogFitTest : public QtPresenterTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    InstallShipped(store_.Dir() / "install", Languages::FrenchAndEnglish);
    UseQt();
  }
  void Context() {
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0, "cdn", 7, 0, "PROJET", 7, 0});
    std::vector<double> flat;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const double x0 = 10.0 * i, y0 = 10.0 * j, x1 = x0 + 10, y1 = y0 + 10;
        const auto z = [](double x, double y) { return 100 + 0.3 * x + 0.1 * y; };
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y0, z(x1, y0), x1, y1, z(x1, y1)});
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y1, z(x1, y1), x0, y1, z(x0, y1)});
      }
    }
    host::Session().AXPoints = platform::MakeDoubleArray(flat);
  }

  TempStore store_;
};

TEST_F(DialogFitTest, EveryDialogFitsItsTextsInFrenchAndInEnglish) {
  // The dialogs the host opens with a model and its layers at hand.
  const int codes[] = {30, 40, 50, 60, 70, 80, 90, 100, 120, 130, 140, 150, 160, 170, 180, 190,
                       191, 200, 210, 220, 230, 240, 250, 270, 280, 290, 300, 310, 9999};
  // The mesh dialog opens on the rectangle the user picked.
  const std::vector<double> meshCorners = {0, 0, 0, 40, 0, 0, 0, 40, 0};
  std::map<std::string, std::vector<std::string>> faults;
  std::set<std::string> shown;
  for (const char* lang : {"fr", "en"}) {
    store_.Store().WriteString(kProduct, "langue", lang);
    for (int code : codes) {
      Context();
      if (code == 270) host::Session().AXData = platform::MakeDoubleArray(meshCorners);
      // Hooks that are not used by one command serve the next: each does the
      // same for whatever window comes.
      for (int k = 0; k < 3; ++k) {
        presenter_->WhenShown([&](TForm& f, QWidget& window) {
          const std::string key = f.Name() + "_" + host::Session().Langue;
          shown.insert(key);
          Shot(window, "dialog_" + key);
          for (std::string& fault : CutTexts(window)) faults[key].push_back(std::move(fault));
          window.close();
        });
      }
      try {
        host::lance(std::to_string(code));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "command " << code << " in " << lang << ": " << e.what();
      }
    }
  }
  for (const char* form : {"frmCourbesNiv", "frmTriangule"}) {
    EXPECT_TRUE(shown.count(std::string(form) + "_en")) << form;
    EXPECT_TRUE(shown.count(std::string(form) + "_fr")) << form;
  }
  for (const auto& [key, list] : faults) {
    for (const std::string& fault : list) ADD_FAILURE() << key << ": " << fault;
  }
}

}  // namespace
