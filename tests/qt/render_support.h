#pragma once
// What the render tests share: synthetic mouse input sent straight to the
// widgets (the offscreen platform has no pointer to move), a screenshot of
// each window for a person to look at, and the Qt presenter in place for
// the length of a test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "support/dialog_env.h"

namespace vx::test {

// Under <build>/screenshots/, named after what the test was looking at.
inline void Shot(QWidget& w, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(VX_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (name + ".png")).string();
  platform::qt::ProcessEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(path))) << path;
}

inline void ClickAt(QWidget* w, const QPointF& at) {
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  platform::qt::ProcessEvents();
}

inline void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ClickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0));
}

// Check boxes and radio buttons take clicks on their box and caption only,
// not on the rest of the row they stretch over.
inline void ClickBox(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ClickAt(w, QPointF(8, w->height() / 2.0));
}

inline void DoubleClickRow(QTreeWidget* t, int row) {
  const QRect cell = t->visualItemRect(t->topLevelItem(row));
  const QPoint at(cell.left() + 60, cell.center().y());
  const QPoint global = t->viewport()->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &e);
  }
  platform::qt::ProcessEvents();
}

// A suite starts the Qt presenter with UseQt() once its session is set up.
class QtPresenterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    use_.reset();
    host::ResetSession();
    // Here rather than with the members: a derived suite's store would
    // otherwise go before the windows do.
    presenter_.reset();
  }
  void UseQt() {
    presenter_ = std::make_shared<platform::qt::QtPresenter>();
    use_ = std::make_unique<platform::vcl::ScopedPresenter>(presenter_);
  }
  QWidget* W(const platform::vcl::TComponent* c) const {
    EXPECT_NE(c, nullptr);
    return c ? presenter_->WidgetOf(*c) : nullptr;
  }

  std::shared_ptr<platform::qt::QtPresenter> presenter_;
  std::unique_ptr<platform::vcl::ScopedPresenter> use_;
};

// The French installation in a store of the suite's own, prepared as a
// dialog command finds it.
class InstalledQtTest : public QtPresenterTest {
 protected:
  void Install() {
    InstallShipped(store_.Dir() / "install", Languages::French);
    host::PrepareDialogContext();
  }

  TempStore store_;
};

}  // namespace vx::test
