#pragma once
// Real windows for the form model, with Qt Widgets. Any form is rendered
// from its layout tree (rows and columns, or the positions of an absolute
// layout), kept in step with the model both ways, and every click, key and
// focus change goes into the model's user operations, so the same handlers
// run as in a scripted run.
//
// Modal forms are owned by the active window of the calling thread (or are
// top-level: the message dialog, or when there is none); modeless ones
// (progress) stay on top. A host that runs Qt itself has its QApplication
// reused; otherwise one is created on first use.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/vcl/form.h"
#include "platform/vcl/presenter.h"

class QWidget;

namespace vx::platform::qt {

class QtPresenter : public vcl::Presenter {
 public:
  QtPresenter();
  ~QtPresenter() override;

  std::string Kind() const override { return "qt"; }
  vcl::TModalResult ShowModal(vcl::TForm& form) override;
  void ShowModeless(vcl::TForm& form) override;
  void Repaint(vcl::TForm& form) override;
  void HideModeless(vcl::TForm& form) override;
  void ShowSimpleMessage(const std::string& text) override;
  std::optional<std::string> FileDialog(const vcl::FileDialogRequest& request) override;
  bool ShowHelp(const std::string& topic, const std::string& path) override;
  int TextWidth(const std::string& text, const vcl::TComponent* control) override;

  // The widget that shows a component of a form being shown (nullptr when
  // none), for tests and hosts that drive the windows themselves.
  QWidget* WidgetOf(const vcl::TComponent& component) const;
  // The window of a form being shown.
  QWidget* WindowOf(const vcl::TForm& form) const;

  // Called once a modal form is on the screen, first in first out: what a
  // test does as the user (it must end the dialog, or the form waits).
  using ShownHook = std::function<void(vcl::TForm& form, QWidget& window)>;
  void WhenShown(ShownHook hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes sure a QApplication exists (the host's, or one of ours).
void EnsureApplication();
// Delivers pending window events (a test between two synthetic actions).
void ProcessEvents();

}  // namespace vx::platform::qt
