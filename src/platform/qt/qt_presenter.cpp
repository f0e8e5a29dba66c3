/*
 * Shows the forms of the vcl model as Qt windows and keeps both sides in step. A FormWindow builds
 * the widgets for one form, passes user actions to the form through Dispatch, and copies model
 * changes back through Sync when the form notifies it as its observer. The shared counter syncing_
 * marks widget changes made by this code, so that they are not taken for user input. QtPresenter
 * keeps track of the windows: a modal one lives on the stack of ShowModal around a nested event
 * loop, a modeless one in a map until HideModeless. For both, Build comes first, then BeginModal,
 * SyncAll and Place.
 */
#include "platform/qt/qt_presenter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "platform/engine_error.h"
#include "platform/vcl/canvas.h"

namespace vx::platform::qt {

namespace vcl = platform::vcl;
using vcl::TComponent;
using vcl::TComponentKind;
using vcl::TForm;

class FormWindow;

namespace {

// The length is passed along, so a zero byte inside the string does not cut it short.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& q) { return q.toUtf8().toStdString(); }
QColor ToQColor(vcl::TColor c) { return QColor(vcl::GetRValue(c), vcl::GetGValue(c), vcl::GetBValue(c)); }
// Captions were padded with blanks for the old toolkit's look; Qt lays out
// its own margins.
QString Display(const std::string& caption) { return Q(caption).trimmed(); }

// The family follows the application's font and only the size is fixed. TextWidth measures with
// this font too, so a change here affects both what is drawn and what callers measure.
QFont DialogFont() {
  QFont f = QApplication::font();
  f.setPointSizeF(9);
  return f;
}

// Translates a Qt key into the model's key code and fills `shift` from scratch, whatever it held.
// The result 0 means that the key has no code here; the event filter then skips UserKeyDown but
// may still deliver the typed character.
vcl::Word MapKey(const QKeyEvent* e, vcl::TShiftState& shift) {
  shift = 0;
  if (e->modifiers() & Qt::ShiftModifier) shift |= vcl::ssShift;
  if (e->modifiers() & Qt::ControlModifier) shift |= vcl::ssCtrl;
  if (e->modifiers() & Qt::AltModifier) shift |= vcl::ssAlt;
  const int k = e->key();
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vcl::VK_RETURN;
    case Qt::Key_Escape:
      return vcl::VK_ESCAPE;
    case Qt::Key_Space:
      return vcl::VK_SPACE;
    case Qt::Key_Tab:
      return vcl::VK_TAB;
    // Qt reports Shift+Tab as a key of its own. The model gets the plain Tab code instead, with
    // the shift bit set by force.
    case Qt::Key_Backtab:
      shift |= vcl::ssShift;
      return vcl::VK_TAB;
    case Qt::Key_Backspace:
      return vcl::VK_BACK;
    case Qt::Key_Delete:
      return vcl::VK_DELETE;
    case Qt::Key_Left:
      return vcl::VK_LEFT;
    case Qt::Key_Right:
      return vcl::VK_RIGHT;
    case Qt::Key_Up:
      return vcl::VK_UP;
    case Qt::Key_Down:
      return vcl::VK_DOWN;
    case Qt::Key_Home:
      return vcl::VK_HOME;
    case Qt::Key_End:
      return vcl::VK_END;
    case Qt::Key_PageUp:
      return vcl::VK_PRIOR;
    case Qt::Key_PageDown:
      return vcl::VK_NEXT;
    case Qt::Key_F1:
      return vcl::VK_F1;
    case Qt::Key_F2:
      return vcl::VK_F2;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_Period:
      return 190;
    case Qt::Key_Minus:
      return 189;
    case Qt::Key_Plus:
      return 187;
    default:
      break;
  }
  // Qt's codes for letters and digits are their ASCII values, with letters in upper case whether
  // or not Shift is held, so they pass unchanged: the A key gives 0x41.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<vcl::Word>(k);
  return 0;
}

// A glyph that is not matched gives a null icon, and setting that on a button removes the icon it
// had before.
QIcon GlyphIcon(const std::string& glyph, QStyle* style) {
  if (glyph == vcl::Glyphs::Apply) return style->standardIcon(QStyle::SP_DialogApplyButton);
  if (glyph == vcl::Glyphs::Cancel) return style->standardIcon(QStyle::SP_DialogCancelButton);
  if (glyph == vcl::Glyphs::Help) return style->standardIcon(QStyle::SP_DialogHelpButton);
  if (glyph == vcl::Glyphs::Layers) return style->standardIcon(QStyle::SP_FileDialogListView);
  if (glyph == vcl::Glyphs::Open) return style->standardIcon(QStyle::SP_DialogOpenButton);
  if (glyph == vcl::Glyphs::New) return style->standardIcon(QStyle::SP_FileDialogNewFolder);
  if (glyph == vcl::Glyphs::Delete) return style->standardIcon(QStyle::SP_TrashIcon);
  if (glyph == vcl::Glyphs::Rename) return style->standardIcon(QStyle::SP_FileDialogDetailedView);
  return {};
}

// The named pictures of image lists (grid state icons, status images).
QPixmap NamedPixmap(const std::string& name, int size = 16) {
  // A name that matches none of the cases leaves the pixmap transparent, so the caller gets an
  // empty picture of the requested size rather than a null one.
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(2, 2, size - 4, size - 4);
  if (name == "layer-on" || name == "layer-off") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(name == "layer-on" ? QColor(255, 220, 40) : QColor(120, 120, 140));
    p.drawEllipse(r);
  } else if (name == "frozen") {
    p.setPen(QPen(QColor(40, 110, 220), 2));
    const QPointF c = r.center();
    // Three lines through the centre at 0, 60 and 120 degrees make a star of six rays. At size 16
    // the rectangle is 12 wide, so each ray is 6 long from the centre (8, 8).
    for (int i = 0; i < 3; ++i) {
      QTransform t;
      t.translate(c.x(), c.y());
      t.rotate(60.0 * i);
      p.drawLine(t.map(QPointF(-r.width() / 2, 0)), t.map(QPointF(r.width() / 2, 0)));
    }
  } else if (name == "thawed") {
    p.setPen(QPen(QColor(230, 140, 0), 1));
    p.setBrush(QColor(255, 190, 40));
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
  } else if (name == "ok" || name == "warning" || name == "error") {
    const QStyle::StandardPixmap sp = name == "ok"        ? QStyle::SP_DialogApplyButton
                                      : name == "warning" ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_MessageBoxCritical;
    p.end();
    return QApplication::style()->standardIcon(sp).pixmap(size, size);
  }
  return pm;
}

// An id outside the four cases returns a null pixmap before `sp` is used, so the initial value of
// `sp` is no fallback.
QPixmap StockIconPixmap(int id, int size) {
  QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
  switch (id) {
    case 32513:
      sp = QStyle::SP_MessageBoxCritical;
      break;
    case 32514:
      sp = QStyle::SP_MessageBoxQuestion;
      break;
    case 32515:
      sp = QStyle::SP_MessageBoxWarning;
      break;
    case 32516:
      sp = QStyle::SP_MessageBoxInformation;
      break;
    default:
      return {};
  }
  return QApplication::style()->standardIcon(sp).pixmap(size, size);
}

// Turns a model bitmap into a pixmap in two passes: the pixels first, then the texts, which the
// bitmap keeps as a separate list and which must therefore be drawn on top.
QPixmap BitmapPixmap(const vcl::TBitmap& bmp) {
  QImage img(bmp.Width(), bmp.Height(), QImage::Format_RGB32);
  const auto& px = bmp.Pixels();
  for (int y = 0; y < bmp.Height(); ++y) {
    // Each row is fetched through scanLine because the image lays out its own rows, while the
    // model's pixels are one flat array: in a bitmap 10 wide, pixel (3, 2) is element 2 * 10 + 3 =
    // 23.
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      const vcl::TColor c = px[static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.Width()) + static_cast<std::size_t>(x)];
      line[x] = qRgb(vcl::GetRValue(c), vcl::GetGValue(c), vcl::GetBValue(c));
    }
  }
  QPixmap pm = QPixmap::fromImage(img);
  if (!bmp.Texts().empty()) {
    QPainter p(&pm);
    p.setFont(DialogFont());
    for (const auto& t : bmp.Texts()) {
      p.setPen(ToQColor(t.Color));
      // drawText takes the baseline of the text, whereas t.Y is its top edge, hence the added
      // ascent.
      p.drawText(QPoint(t.X, t.Y + p.fontMetrics().ascent()), Q(t.Text));
    }
  }
  return pm;
}

// A panel: a frame painted in the model's colour (colour swatches), which
// may hold controls.
class PanelWidget : public QFrame {
 public:
  // The panel is kept by reference, so a repaint reads its current colour and caption, and Sync
  // needs no more than update() to show a change. The panel has to outlive the widget's last
  // paint.
  PanelWidget(const vcl::TPanel& panel, QWidget* parent) : QFrame(parent), panel_(panel) {}
  void paintEvent(QPaintEvent* e) override {
    if (panel_.Color() != vcl::clDefault) {
      // The painter sits in its own block so that it is finished before QFrame::paintEvent opens
      // another on the same widget; only one painter may be active on a widget at a time. The
      // colour goes first, under the frame and the caption.
      QPainter p(this);
      p.fillRect(rect(), ToQColor(panel_.Color()));
    }
    QFrame::paintEvent(e);
    if (!panel_.Caption().empty()) {
      QPainter p(this);
      p.drawText(rect(), Qt::AlignCenter, Display(panel_.Caption()));
    }
  }

 private:
  const vcl::TPanel& panel_;
};

// The tool bar takes the focus as a whole (Enter and Space on it confirm);
// it shows that it has it.
class ToolBarWidget : public QFrame {
 public:
  explicit ToolBarWidget(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
  }
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (hasFocus()) {
      QPainter p(this);
      QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
      p.setPen(pen);
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so -3 on
      // the right matches 2 on the left: in a bar 100 wide the lines fall on columns 2 and 97,
      // with two columns free on either side.
      p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
  }
  // The dotted frame depends on hasFocus(), so both gaining and losing the focus ask for a
  // repaint.
  void focusInEvent(QFocusEvent* e) override {
    QFrame::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QFrame::focusOutEvent(e);
    update();
  }
};

// Swatch cells of grids: framed in black, filled with the entry's colour.
class SwatchDelegate : public QStyledItemDelegate {
 public:
  SwatchDelegate(vcl::TVirtualStringTree& tree, QObject* parent) : QStyledItemDelegate(parent), tree_(tree) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The index counts columns in model order, not in screen order, so the right swatch is found
    // even after the user has moved columns. A cell without a swatch is painted the ordinary way.
    const vcl::TColor swatch = tree_.GetSwatch(index.row(), index.column());
    if (swatch == vcl::clDefault) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    plain.text.clear();
    QStyledItemDelegate::paint(p, plain, index);
    // The frame and the fill are nested insets. In a cell of 40 by 20 the black outline covers 36
    // by 16 and the colour 32 by 12, which leaves a ring of one pixel between them.
    QRect r = option.rect.adjusted(2, 2, -2, -2);
    p->save();
    p->setPen(Qt::black);
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->fillRect(r.adjusted(2, 2, -2, -2), ToQColor(swatch));
    p->restore();
  }

 private:
  vcl::TVirtualStringTree& tree_;
};

// Hands closing, moving and resizing to the FormWindow instead of letting QDialog settle them
// alone. The form decides whether it closes; the dialog itself is hidden and deleted in the
// destructor of FormWindow.
class DialogWidget : public QDialog {
 public:
  DialogWidget(FormWindow& window, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), window_(window) {}
  void reject() override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  FormWindow& window_;
};

}  // namespace

// --- One shown form ------------------------------------------------------------

// A grid whose content widths the presenter reads to size its columns.
class GridWidget : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  using QTreeWidget::sizeHintForColumn;
};

// Ties one form to one dialog. The form is not owned and has to outlive this object, because the
// destructor still calls it. User input travels from widget signals and the event filter through
// Dispatch into the form; the observer methods bring the effects back to the widgets.
class FormWindow : public QObject, public vcl::FormObserver {
 public:
  FormWindow(TForm& form, bool modal) : form_(form), modal_(modal) {}
  ~FormWindow() override {
    // The observer is cut off first, so that no model change reaches widgets that are being
    // deleted, and the event filter goes before the dialog is hidden. dialog_ may already be null
    // here, because Qt deletes a dialog together with its parent window.
    form_.SetObserver(nullptr);
    if (dialog_) {
      QApplication::instance()->removeEventFilter(this);
      dialog_->hide();
      delete dialog_.data();
    }
  }

  void Build();
  void Place();
  TForm& Form() { return form_; }
  QDialog* Dialog() const { return dialog_; }
  // Null for a component without a widget, such as an image list, so callers have to check the
  // result.
  QWidget* WidgetOf(const TComponent& c) const {
    auto it = widgets_.find(&c);
    return it == widgets_.end() ? nullptr : it->second;
  }

  // Runs a user action into the model, then ends the modal loop when the
  // form got its result. An exception ends the loop and is thrown again
  // when ShowModal returns.
  template <class F>
  void Dispatch(F&& f) {
    // Once the window has ended, late events no longer reach the model.
    if (ended_) return;
    try {
      f();
      // A result alone does not close the dialog: ModalEnded has to agree as well. A modeless
      // window does not end this way, whatever its result.
      if (modal_ && form_.ModalResult() != vcl::mrNone && form_.ModalEnded()) End();
    } catch (...) {
      // Exceptions must not pass through Qt's event loop, so the exception is stored here. The
      // first one is kept and later ones are dropped, as the first is nearest to the cause.
      if (!error_) error_ = std::current_exception();
      End();
    }
    SyncFocus();
  }
  // Works before a loop exists too: the flag is set and ShowModal tests it before it enters the
  // loop. That test matters, because quit() has no effect on a loop that is not yet running.
  void End() {
    ended_ = true;
    if (loop_) loop_->quit();
  }
  bool Ended() const { return ended_; }
  std::exception_ptr Error() const { return error_; }
  void SetLoop(QEventLoop* loop) { loop_ = loop; }
  bool Syncing() const { return syncing_ > 0; }
  void GeometryFromWindow() {
    // Geometry events caused by Build, Place or a sync are ignored here, otherwise half-finished
    // sizes would be written into the form.
    if (!dialog_ || syncing_ || building_) return;
    ++syncing_;
    const QRect g = dialog_->geometry();
    // The position is that of the outer frame but the size is that of the inner area. This mirrors
    // Place, where move() positions the frame and resize() sets the inner size, so a geometry read
    // here can be applied again without the window drifting.
    form_.SetBounds(dialog_->frameGeometry().x(), dialog_->frameGeometry().y(), g.width(), g.height());
    --syncing_;
  }
  void WindowClose() {
    Dispatch([&] { form_.UserClose(); });
  }

  // vcl::FormObserver
  void ComponentChanged(TComponent& c, vcl::TProp prop) override;
  void ComponentAdded(TComponent& c) override;
  void ComponentRemoved(TComponent& c) override;
  void FocusChanged(TComponent* focused) override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void SyncAll();

 private:
  QWidget* BuildWidget(TComponent& c, QWidget* parent);
  void BuildChildren(TComponent& container, QWidget* host);
  void ApplyAlign(TComponent& container);
  // Brings a widget in line with its component; `prop` says what changed
  // (Other: everything).
  void Sync(TComponent& c, vcl::TProp prop = vcl::TProp::Other);
  void SyncTree(vcl::TVirtualStringTree& tree);
  void FitColumns(QTreeWidget& t, const vcl::TVirtualStringTree& tree);
  void PlaceEditors(vcl::TVirtualStringTree& tree);
  void SyncFocus();
  TComponent* ComponentAt(QObject* o) const;
  bool Inside(QObject* o) const;
  // Keeps the two maps as exact mirrors; ComponentRemoved has to erase from both. Containers are
  // mapped before their children are built, because ApplyAlign finds the container's widget
  // through this map.
  void Map(TComponent& c, QWidget* w) {
    widgets_[&c] = w;
    components_[w] = &c;
  }

  TForm& form_;
  bool modal_;
  // Guarded pointer: it turns null by itself when Qt deletes the dialog along with its parent.
  QPointer<QDialog> dialog_;
  std::map<const TComponent*, QWidget*> widgets_;
  std::map<const QObject*, TComponent*> components_;
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  bool building_ = false;
  // A counter and not a flag, because syncs nest: Sync calls SyncTree, and the inner one must not
  // lift the guard while the outer one is still at work.
  int syncing_ = 0;
  std::exception_ptr error_;
};

namespace {

// QDialog calls this when Escape reaches it. The base version is left out on purpose, since it
// would hide the dialog before the form has agreed to close.
void DialogWidget::reject() { window_.WindowClose(); }

void DialogWidget::closeEvent(QCloseEvent* e) {
  // The event is refused first, so Qt keeps the window open while the form decides.
  e->ignore();
  window_.WindowClose();
}

void DialogWidget::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  window_.GeometryFromWindow();
}

void DialogWidget::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  window_.GeometryFromWindow();
}

// The share of spare room for a child that sets no stretch of its own. Grids and rich text grow in
// both directions, while fields and containers grow along a row only. In a row of a label and an
// edit the values are 0 and 1, so the edit takes all the spare width.
int DefaultStretch(const TComponent& c, vcl::TLayout layout) {
  switch (c.Kind()) {
    case TComponentKind::TreeGrid:
    case TComponentKind::RichEdit:
      return 1;
    case TComponentKind::Edit:
    case TComponentKind::ComboBox:
    case TComponentKind::ProgressBar:
    case TComponentKind::ScrollBar:
      return layout == vcl::TLayout::Row ? 1 : 0;
    case TComponentKind::LayoutBox:
    case TComponentKind::GroupBox:
    case TComponentKind::Panel:
      return layout == vcl::TLayout::Row ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

void FormWindow::Build() {
  // Until the end of Build, building_ silences the observer methods and the geometry report. The
  // observer and the event filter are attached last, when the widgets exist and have their first
  // values.
  building_ = true;
  ++syncing_;
  QWidget* parent = nullptr;
  if (form_.OwnerMode() == vcl::TOwnerMode::ActiveWindow) {
    // An open modal dialog is preferred as parent to the active window, so that a nested dialog
    // stacks above the one it was opened from.
    parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
  }
  Qt::WindowFlags flags = Qt::Dialog;
  if (form_.BorderStyle() == vcl::TBorderStyle::bsToolWindow || form_.BorderStyle() == vcl::TBorderStyle::bsSizeToolWin) {
    flags = Qt::Tool;
  }
  if (form_.FormStyle() == vcl::TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // CustomizeWindowHint switches off the default title bar buttons; without it the close button
  // could appear on a form that does not want one.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (form_.CloseButton()) flags |= Qt::WindowCloseButtonHint;
  auto* dialog = new DialogWidget(*this, parent, flags);
  dialog_ = dialog;
  dialog->setFont(DialogFont());
  dialog->setWindowTitle(Display(form_.Caption()));
  dialog->setModal(modal_);
  Map(form_, dialog);
  BuildChildren(form_, dialog);
  for (TComponent* c : form_.Components()) Sync(*c);
  form_.SetObserver(this);
  QApplication::instance()->installEventFilter(this);
  --syncing_;
  building_ = false;
}

// Settles the size, then the position, then writes the outcome back into the form. It needs the
// widgets to be in sync already, because a form with a layout is measured by its contents.
void FormWindow::Place() {
  ++syncing_;
  const bool sizeable = form_.BorderStyle() == vcl::TBorderStyle::bsSizeable ||
                        form_.BorderStyle() == vcl::TBorderStyle::bsSizeToolWin;
  QSize size;
  if (form_.Layout() == vcl::TLayout::Absolute) {
    size = QSize(form_.ClientWidth(), form_.ClientHeight());
  } else {
    dialog_->adjustSize();
    // The contents set the size, the form's minimum may raise it, and an explicit width can widen
    // but not narrow it. With a hint of 300 by 200, a minimum width of 320 and an explicit width
    // of 400, the result is 400 by 200.
    size = dialog_->sizeHint().expandedTo(QSize(form_.MinWidth(), form_.MinHeight()));
    if (form_.HasExplicitWidth() && form_.Width() > 0) size.setWidth(std::max(size.width(), form_.Width()));
  }
  // A placement that was set overrides the computed size, just as it takes precedence for the
  // position below.
  if (form_.PlacementSet()) size = QSize(form_.Width(), form_.Height());
  if (sizeable) {
    dialog_->setMinimumSize(QSize(form_.MinWidth(), form_.MinHeight()));
    dialog_->resize(size);
  } else {
    dialog_->setFixedSize(size);
  }
  QScreen* screen = dialog_->parentWidget() ? dialog_->parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (form_.PlacementSet()) {
    dialog_->move(form_.Left(), form_.Top());
  } else if (form_.Position() == vcl::TPosition::poOwnerFormCenter && dialog_->parentWidget()) {
    const QRect pg = dialog_->parentWidget()->frameGeometry();
    // The size is halved around the parent's centre: with the centre at (500, 400) and a size of
    // 300 by 200 the dialog goes to (350, 300). Without a parent, poOwnerFormCenter falls through
    // to the next branch and is centred on the screen.
    dialog_->move(pg.center() - QPoint(size.width() / 2, size.height() / 2));
  } else if (form_.Position() != vcl::TPosition::poDesigned && screen) {
    const QRect sg = screen->availableGeometry();
    dialog_->move(sg.center() - QPoint(size.width() / 2, size.height() / 2));
  } else {
    dialog_->move(form_.Left(), form_.Top());
  }
  // The guard has to be lowered before GeometryFromWindow, which does nothing while it is raised.
  // Children are docked in between, now that the dialog has its final size.
  --syncing_;
  ApplyAlign(form_);
  GeometryFromWindow();
}

// Builds the children of one container, by coordinates for an absolute layout or in a box layout
// otherwise. BuildWidget calls back here for nested containers, so one call on the form builds the
// whole tree.
void FormWindow::BuildChildren(TComponent& container, QWidget* host) {
  const vcl::TLayout layout = container.Layout();
  if (layout == vcl::TLayout::Absolute) {
    for (TComponent* child : container.Children()) {
      if (QWidget* w = BuildWidget(*child, host)) {
        w->setGeometry(child->Left(), child->Top(), std::max(child->Width(), 1), std::max(child->Height(), 1));
      }
    }
    ApplyAlign(container);
    return;
  }
  auto* box = new QBoxLayout(layout == vcl::TLayout::Row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, host);
  int margin = 0;
  switch (container.Kind()) {
    case TComponentKind::Form:
      margin = 10;
      break;
    case TComponentKind::GroupBox:
      margin = 8;
      break;
    case TComponentKind::ToolBar:
      margin = 3;
      break;
    default:
      margin = 0;
  }
  box->setContentsMargins(margin, margin, margin, margin);
  box->setSpacing(container.Spacing());
  bool stretches = false;
  // A stretch in front of the first button pushes the buttons of a tool bar to the right end. It
  // stays the only stretch there, since each child's own is set to 0 below.
  if (container.Kind() == TComponentKind::ToolBar) box->addStretch(1);
  for (TComponent* child : container.Children()) {
    QWidget* w = BuildWidget(*child, host);
    if (!w) continue;
    // A negative stretch means that the component sets none; 0 is a real value and is respected.
    int stretch = child->Stretch() >= 0 ? child->Stretch() : DefaultStretch(*child, layout);
    if (container.Kind() == TComponentKind::ToolBar) stretch = 0;
    if (child->HasExplicitWidth() && child->Width() > 0) {
      w->setFixedWidth(child->Width());
      // In a row the stretch acts on the width, which has just been fixed, so the spare room goes
      // to the siblings. In a column it acts on the height and is kept.
      if (layout == vcl::TLayout::Row) stretch = 0;
    }
    if (child->HasExplicitHeight() && child->Height() > 0) w->setFixedHeight(child->Height());
    stretches |= stretch > 0;
    box->addWidget(w, stretch);
  }
  // If no child of a row stretches, an empty stretch at the end takes the spare room. Without it
  // the layout would spread the children over the row instead of keeping them together at the
  // left.
  if (!stretches && layout == vcl::TLayout::Row && container.Kind() != TComponentKind::ToolBar) box->addStretch(1);
}

// Docks the aligned children of an absolute container. Each one cuts its strip off the remaining
// rectangle and the client children get what is left. It runs again on each resize of the
// container and when a child's bounds change.
void FormWindow::ApplyAlign(TComponent& container) {
  if (container.Layout() != vcl::TLayout::Absolute) return;
  QWidget* host = WidgetOf(container);
  if (!host) return;
  QRect r = host->contentsRect();
  // A group box gets extra insets so that docked children stay clear of its title and border.
  if (QGroupBox* g = qobject_cast<QGroupBox*>(host)) r = g->contentsRect().adjusted(4, 16, -4, -4);
  const vcl::TAlign order[] = {vcl::TAlign::alTop, vcl::TAlign::alBottom, vcl::TAlign::alLeft, vcl::TAlign::alRight,
                               vcl::TAlign::alClient};
  // The order of the passes decides who gets the corners: top and bottom take the full width
  // before left and right share the height between them. Within one alignment the children dock in
  // list order. A child with alNone matches no pass and keeps its own bounds.
  for (vcl::TAlign a : order) {
    for (TComponent* child : container.Children()) {
      if (child->Align() != a) continue;
      QWidget* w = WidgetOf(*child);
      if (!w) continue;
      const int h = child->Height(), wd = child->Width();
      switch (a) {
        case vcl::TAlign::alTop:
          w->setGeometry(r.left(), r.top(), r.width(), h);
          r.setTop(r.top() + h);
          break;
        case vcl::TAlign::alBottom:
          // QRect's bottom is the last row inside, hence the +1. In a rectangle 200 by 100, a top
          // child of 20 leaves rows 20 to 99; a bottom child of 10 then starts at 99 + 1 - 10 =
          // 90, and the client gets rows 20 to 89, a height of 70.
          w->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
          r.setBottom(r.bottom() - h);
          break;
        case vcl::TAlign::alLeft:
          w->setGeometry(r.left(), r.top(), wd, r.height());
          r.setLeft(r.left() + wd);
          break;
        case vcl::TAlign::alRight:
          w->setGeometry(r.right() + 1 - wd, r.top(), wd, r.height());
          r.setRight(r.right() - wd);
          break;
        default:
          w->setGeometry(r);
          break;
      }
    }
  }
}

// Creates the widget for a component and connects its signals to the form's user actions; most of
// the values come later, from Sync. Signals that Qt also sends for changes made by code test
// syncing_ first. Returns null for kinds that have no widget here.
QWidget* FormWindow::BuildWidget(TComponent& c, QWidget* parent) {
  QWidget* w = nullptr;
  switch (c.Kind()) {
    case TComponentKind::Label: {
      auto* l = new QLabel(parent);
      // Without this Qt would guess the format and could render a caption that looks like markup
      // as rich text.
      l->setTextFormat(Qt::PlainText);
      w = l;
      break;
    }
    case TComponentKind::Edit: {
      auto& edit = static_cast<vcl::TEdit&>(c);
      auto* e = new QLineEdit(parent);
      connect(e, &QLineEdit::textChanged, this, [this, &edit, e](const QString& text) {
        if (syncing_) return;
        Dispatch([&] {
          // The caret is stored together with the text, so the form's code sees both in step when
          // it handles a keystroke.
          edit.SetText(S(text));
          edit.SetSel(e->cursorPosition(), 0);
        });
      });
      connect(e, &QLineEdit::selectionChanged, this, [this, &edit, e] {
        if (syncing_) return;
        // The raised counter stops the echo: if the form answers SetSel with a change notice, Sync
        // sets the selection on the widget again, and this handler then returns at once instead of
        // running in circles.
        ++syncing_;
        if (e->hasSelectedText()) {
          edit.SetSel(e->selectionStart(), static_cast<int>(e->selectedText().size()));
        } else {
          edit.SetSel(e->cursorPosition(), 0);
        }
        --syncing_;
      });
      w = e;
      break;
    }
    case TComponentKind::CheckBox:
    case TComponentKind::RadioButton: {
      QAbstractButton* b = nullptr;
      if (c.Kind() == TComponentKind::CheckBox) {
        b = new QCheckBox(parent);
      } else {
        auto* r = new QRadioButton(parent);
        // Which buttons exclude each other is left to the model. With Qt's own exclusion, buttons
        // under one parent would switch each other, and Sync could not clear the one that is
        // checked.
        r->setAutoExclusive(false);
        b = r;
      }
      // Qt sends `clicked` for the user's click but not for setChecked, so no guard is needed. Qt
      // has already flipped the widget by now; the Sync afterwards sets it to what the model
      // holds, in case the form did not accept the change.
      connect(b, &QAbstractButton::clicked, this, [this, &c] {
        Dispatch([&] { form_.UserClick(c); });
        if (!ended_) Sync(c);
      });
      w = b;
      break;
    }
    case TComponentKind::ComboBox: {
      auto& combo = static_cast<vcl::TComboBox&>(c);
      auto* cb = new QComboBox(parent);
      cb->setEditable(combo.Style() == vcl::TComboBoxStyle::csDropDown);
      // `activated` is sent for the user's choice only, while editTextChanged below also follows
      // setEditText and therefore needs the guard.
      connect(cb, QOverload<int>::of(&QComboBox::activated), this, [this, &combo](int index) {
        Dispatch([&] { form_.UserSelect(combo, index); });
      });
      if (cb->isEditable()) {
        connect(cb, &QComboBox::editTextChanged, this, [this, &combo](const QString& t) {
          if (syncing_) return;
          Dispatch([&] { combo.SetText(S(t)); });
        });
      }
      w = cb;
      break;
    }
    case TComponentKind::Panel: {
      auto& panel = static_cast<vcl::TPanel&>(c);
      auto* p = new PanelWidget(panel, parent);
      switch (panel.BevelOuter()) {
        case vcl::TBevelCut::bvNone:
          p->setFrameShape(QFrame::NoFrame);
          break;
        case vcl::TBevelCut::bvLowered:
          p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
          break;
        case vcl::TBevelCut::bvRaised:
          p->setFrameStyle(QFrame::Panel | QFrame::Raised);
          break;
      }
      if (c.Cursor() == vcl::TCursor::crHandPoint) p->setCursor(Qt::PointingHandCursor);
      w = p;
      // Mapped before its children are built, because ApplyAlign looks the container up while
      // BuildChildren is still running.
      Map(c, w);
      BuildChildren(c, p);
      break;
    }
    case TComponentKind::GroupBox: {
      auto* g = new QGroupBox(parent);
      w = g;
      Map(c, w);
      BuildChildren(c, g);
      break;
    }
    case TComponentKind::LayoutBox: {
      w = new QWidget(parent);
      Map(c, w);
      BuildChildren(c, w);
      break;
    }
    case TComponentKind::ToolBar: {
      w = new ToolBarWidget(parent);
      Map(c, w);
      BuildChildren(c, w);
      break;
    }
    case TComponentKind::Button: {
      auto* b = new QPushButton(parent);
      // In a dialog Qt makes push buttons automatic defaults, and Enter would press one by itself.
      // Enter is meant to go through the form's key handling instead.
      b->setAutoDefault(false);
      b->setDefault(false);
      connect(b, &QPushButton::clicked, this, [this, &c] { Dispatch([&] { form_.UserClick(c); }); });
      w = b;
      break;
    }
    case TComponentKind::SpeedButton:
    case TComponentKind::ToolButton: {
      auto& sb = static_cast<vcl::TSpeedButton&>(c);
      auto* b = new QToolButton(parent);
      // Clicking such a button leaves the focus in the field the user was working in.
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoRaise(sb.Flat() && c.Kind() == TComponentKind::SpeedButton);
      b->setToolButtonStyle(c.Kind() == TComponentKind::ToolButton ? Qt::ToolButtonTextBesideIcon
                                                                    : Qt::ToolButtonIconOnly);
      connect(b, &QToolButton::clicked, this, [this, &c] { Dispatch([&] { form_.UserClick(c); }); });
      w = b;
      break;
    }
    case TComponentKind::TreeGrid: {
      auto& tree = static_cast<vcl::TVirtualStringTree&>(c);
      // It has to be a GridWidget, because FitColumns casts to that type to reach
      // sizeHintForColumn.
      auto* t = new GridWidget(parent);
      t->setRootIsDecorated(false);
      t->setUniformRowHeights(true);
      t->setAllColumnsShowFocus(tree.FullRowSelect());
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->setItemDelegate(new SwatchDelegate(tree, t));
      t->header()->setSectionsMovable(true);
      connect(t, &QTreeWidget::currentItemChanged, this, [this, &tree, t](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (syncing_ || !item) return;
        const int row = t->indexOfTopLevelItem(item);
        // The current column may be -1 when there is none, so it is raised to 0 before it reaches
        // the model.
        Dispatch([&] { form_.UserFocusNode(tree, row, std::max(0, t->currentColumn())); });
      });
      connect(t, &QTreeWidget::itemClicked, this, [this, &tree, t](QTreeWidgetItem* item, int column) {
        if (syncing_) return;
        const int row = t->indexOfTopLevelItem(item);
        Dispatch([&] { form_.UserClickCell(tree, row, column); });
      });
      connect(t, &QTreeWidget::itemDoubleClicked, this, [this, &tree](QTreeWidgetItem*, int) {
        Dispatch([&] { form_.UserDblClick(tree); });
      });
      connect(t, &QTreeWidget::itemChanged, this, [this, &tree, t](QTreeWidgetItem* item, int column) {
        // This signal follows any change to an item, texts and colours included. The check box
        // sits in column 0, and the comparison with the model below filters out changes that left
        // its state alone.
        if (syncing_ || column != 0) return;
        const int row = t->indexOfTopLevelItem(item);
        const bool checked = item->checkState(0) == Qt::Checked;
        if (tree.Checked(row) == checked) return;
        Dispatch([&] { form_.UserSetChecked(tree, row, checked); });
        // Reads the rows back from the model, so that a refused tick is undone and other rows that
        // the form changed in response are shown.
        if (!ended_) SyncTree(tree);
      });
      // Stores the positions and widths of all columns after the user drags or resizes one, since
      // moving one column shifts others: when the third column is dragged to the front it gets
      // position 0 and the first two get 1 and 2. The counter is raised around SetColumnWidth so
      // that header changes made by a resulting sync do not come back here.
      auto headerChanged = [this, &tree, t] {
        if (syncing_) return;
        for (int i = 0; i < static_cast<int>(tree.Columns().size()); ++i) {
          tree.SetColumnPosition(i, t->header()->visualIndex(i));
          ++syncing_;
          tree.SetColumnWidth(i, t->header()->sectionSize(i));
          --syncing_;
        }
      };
      connect(t->header(), &QHeaderView::sectionResized, this, headerChanged);
      connect(t->header(), &QHeaderView::sectionMoved, this, headerChanged);
      w = t;
      Map(c, w);
      // Editors are children of the viewport and not of the grid, because PlaceEditors computes
      // their bounds in viewport coordinates, which leave out the header.
      for (TComponent* editor : c.Children()) BuildWidget(*editor, t->viewport());
      break;
    }
    case TComponentKind::Image: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignCenter);
      w = l;
      break;
    }
    case TComponentKind::ScrollBar: {
      auto& bar = static_cast<vcl::TScrollBar&>(c);
      auto* s = new QScrollBar(bar.ScrollKind() == vcl::TScrollBarKind::sbVertical ? Qt::Vertical : Qt::Horizontal,
                               parent);
      connect(s, &QScrollBar::valueChanged, this, [this, &bar](int v) {
        if (syncing_) return;
        Dispatch([&] { form_.UserScroll(bar, v); });
      });
      w = s;
      break;
    }
    case TComponentKind::UpDown: {
      auto& ud = static_cast<vcl::TUpDown&>(c);
      auto* box = new QWidget(parent);
      auto* lay = new QVBoxLayout(box);
      lay->setContentsMargins(0, 0, 0, 0);
      lay->setSpacing(0);
      // The control is made of two small buttons, up above down; up reports btNext and down
      // btPrev.
      for (bool up : {true, false}) {
        auto* b = new QToolButton(box);
        b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        connect(b, &QToolButton::clicked, this, [this, &ud, up] {
          Dispatch([&] { form_.UserArrow(ud, up ? vcl::TUDBtnType::btNext : vcl::TUDBtnType::btPrev); });
        });
        lay->addWidget(b);
      }
      w = box;
      break;
    }
    case TComponentKind::RichEdit: {
      auto* t = new QPlainTextEdit(parent);
      t->setReadOnly(true);
      t->setLineWrapMode(QPlainTextEdit::NoWrap);
      w = t;
      break;
    }
    case TComponentKind::StatusBar: {
      auto* f = new QFrame(parent);
      auto* lay = new QHBoxLayout(f);
      lay->setContentsMargins(2, 1, 2, 1);
      // The frame starts out empty. Sync adds one label per panel when it learns how many there
      // are.
      w = f;
      break;
    }
    case TComponentKind::ProgressBar: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      w = p;
      break;
    }
    case TComponentKind::ImageList:
    case TComponentKind::Form:
      return nullptr;
  }
  // Containers and the grid have mapped themselves above, ahead of their children; the rest are
  // entered here.
  if (widgets_.find(&c) == widgets_.end()) Map(c, w);
  // A component that is not a tab stop is left out of the Tab order but can still be focused with
  // the mouse.
  if (c.IsFocusable() && c.Kind() != TComponentKind::ToolBar && !c.TabStop()) w->setFocusPolicy(Qt::ClickFocus);
  return w;
}

// Copies the state of a component into its widget. Repeating it does no harm, and it does nothing
// for a component without a widget. syncing_ stays raised throughout, so signals caused by the
// setters do not come back as user input.
void FormWindow::Sync(TComponent& c, vcl::TProp prop) {
  QWidget* w = WidgetOf(c);
  if (!w) return;
  ++syncing_;
  if (&c != &form_) {
    w->setEnabled(c.Enabled());
    w->setVisible(c.Visible());
    w->setToolTip(Q(c.Hint()));
    if (c.FontBold() || !c.FontName().empty()) {
      QFont f = DialogFont();
      f.setBold(c.FontBold());
      if (!c.FontName().empty()) f.setFamily(Q(c.FontName()));
      w->setFont(f);
    }
    // Only free-standing components take their bounds from the model here. A box layout places its
    // own widgets, ApplyAlign places the docked ones, and PlaceEditors those inside a grid.
    if (c.Parent() && c.Parent()->Layout() == vcl::TLayout::Absolute && c.Align() == vcl::TAlign::alNone &&
        c.Parent()->Kind() != TComponentKind::TreeGrid) {
      w->setGeometry(c.Left(), c.Top(), std::max(c.Width(), 1), std::max(c.Height(), 1));
    }
  } else {
    w->setWindowTitle(Display(c.Caption()));
  }
  switch (c.Kind()) {
    case TComponentKind::Label: {
      auto& l = static_cast<vcl::TLabel&>(c);
      auto* ql = static_cast<QLabel*>(w);
      ql->setText(Q(l.Caption()));
      ql->setWordWrap(l.WordWrap());
      Qt::Alignment a = Qt::AlignVCenter;
      if (l.WordWrap()) a = Qt::AlignTop;
      a |= l.Alignment() == vcl::TAlignment::taRightJustify ? Qt::AlignRight
           : l.Alignment() == vcl::TAlignment::taCenter     ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
      ql->setAlignment(a);
      break;
    }
    case TComponentKind::Edit: {
      auto& e = static_cast<vcl::TEdit&>(c);
      auto* le = static_cast<QLineEdit*>(w);
      // Compared first because setText moves the caret to the end and drops the undo history, even
      // when the text is the same. Without the test, typing in the middle of a field would throw
      // the caret to its end.
      if (le->text() != Q(e.Text())) le->setText(Q(e.Text()));
      le->setReadOnly(e.ReadOnly());
      // The caret is the widget's own while the user types; the model moves
      // it only when it selects.
      if (prop != vcl::TProp::Selection && prop != vcl::TProp::Other) break;
      le->setAlignment(e.Alignment() == vcl::TAlignment::taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                       : e.Alignment() == vcl::TAlignment::taCenter     ? Qt::AlignCenter
                                                                        : Qt::AlignLeft | Qt::AlignVCenter);
      if (e.SelLength() > 0) {
        le->setSelection(e.SelStart(), e.SelLength());
      } else if (le->cursorPosition() != e.SelStart()) {
        le->setCursorPosition(e.SelStart());
      }
      break;
    }
    case TComponentKind::CheckBox: {
      auto* b = static_cast<QCheckBox*>(w);
      b->setText(Display(c.Caption()));
      b->setChecked(static_cast<vcl::TCheckBox&>(c).Checked());
      break;
    }
    case TComponentKind::RadioButton: {
      auto* b = static_cast<QRadioButton*>(w);
      b->setText(Display(c.Caption()));
      b->setChecked(static_cast<vcl::TRadioButton&>(c).Checked());
      break;
    }
    case TComponentKind::ComboBox: {
      auto& combo = static_cast<vcl::TComboBox&>(c);
      auto* cb = static_cast<QComboBox*>(w);
      QStringList items;
      for (const auto& i : combo.Items()) items << Q(i);
      QStringList current;
      for (int i = 0; i < cb->count(); ++i) current << cb->itemText(i);
      // Refilling the list resets the current entry, so it is done only when the items differ, and
      // the index is set afterwards.
      if (items != current) {
        cb->clear();
        cb->addItems(items);
      }
      cb->setCurrentIndex(combo.ItemIndex());
      // With no item chosen, an editable box holds free text, which has to be restored separately
      // from the index.
      if (cb->isEditable() && combo.ItemIndex() < 0) cb->setEditText(Q(combo.Text()));
      break;
    }
    case TComponentKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(Display(c.Caption()));
      break;
    case TComponentKind::Panel:
      w->update();
      break;
    case TComponentKind::Button:
      static_cast<QPushButton*>(w)->setText(Display(c.Caption()));
      break;
    case TComponentKind::SpeedButton:
    case TComponentKind::ToolButton: {
      auto& sb = static_cast<vcl::TSpeedButton&>(c);
      auto* b = static_cast<QToolButton*>(w);
      b->setText(Display(c.Caption()));
      b->setIcon(GlyphIcon(sb.Glyph(), b->style()));
      // A button with neither picture nor caption would be blank, so it gets three dots.
      if (sb.Glyph().empty() && c.Caption().empty() && c.Kind() == TComponentKind::SpeedButton) b->setText("...");
      if (!sb.Glyph().empty() && c.Kind() == TComponentKind::SpeedButton) b->setToolButtonStyle(Qt::ToolButtonIconOnly);
      break;
    }
    case TComponentKind::TreeGrid:
      SyncTree(static_cast<vcl::TVirtualStringTree&>(c));
      break;
    case TComponentKind::Image: {
      auto& img = static_cast<vcl::TImage&>(c);
      auto* l = static_cast<QLabel*>(w);
      // The component's own picture comes first, then a stock icon, then a named picture. The last
      // two are square and sized by the shorter side, with 16 as the least: an image of 40 by 24
      // gives a stock icon of 22 and a named picture of 24.
      if (img.Picture()) {
        l->setPixmap(BitmapPixmap(*img.Picture()));
      } else if (img.StockIcon() != 0) {
        l->setPixmap(StockIconPixmap(img.StockIcon(), std::max(16, std::min(c.Width(), c.Height()) - 2)));
      } else if (!img.ImageName().empty()) {
        l->setPixmap(NamedPixmap(img.ImageName(), std::max(16, std::min(c.Width(), c.Height()))));
      } else {
        l->clear();
      }
      break;
    }
    case TComponentKind::ScrollBar: {
      auto& bar = static_cast<vcl::TScrollBar&>(c);
      auto* s = static_cast<QScrollBar*>(w);
      // The range has to be set before the position, because Qt clamps a value to the range in
      // force at that moment.
      s->setRange(bar.Min(), bar.Max());
      s->setPageStep(std::max(1, bar.LargeChange()));
      s->setValue(bar.Position());
      break;
    }
    case TComponentKind::RichEdit: {
      auto& r = static_cast<vcl::TRichEdit&>(c);
      QStringList lines;
      for (const auto& l : r.Lines()) lines << Q(l);
      auto* t = static_cast<QPlainTextEdit*>(w);
      // Setting the text again would throw away the user's scroll position and selection, so it
      // happens only on a real change.
      if (t->toPlainText() != lines.join('\n')) t->setPlainText(lines.join('\n'));
      break;
    }
    case TComponentKind::StatusBar: {
      auto& sb = static_cast<vcl::TStatusBar&>(c);
      auto* lay = static_cast<QHBoxLayout*>(w->layout());
      // Labels are added as needed and kept afterwards. If the bar shrinks from three panels to
      // two, the third label is hidden below and can be used again later.
      while (lay->count() < static_cast<int>(sb.Panels().size())) {
        auto* l = new QLabel(w);
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        lay->addWidget(l, 1);
      }
      for (int i = 0; i < lay->count(); ++i) {
        auto* l = static_cast<QLabel*>(lay->itemAt(i)->widget());
        if (i < static_cast<int>(sb.Panels().size())) {
          const auto& p = sb.Panels()[static_cast<std::size_t>(i)];
          l->setText(Q(p.Text));
          if (p.Width > 0) l->setFixedWidth(p.Width);
          // A panel with a width keeps it; the panels without one share the remaining room
          // equally.
          lay->setStretch(i, p.Width > 0 ? 0 : 1);
          l->show();
        } else {
          l->hide();
        }
      }
      break;
    }
    case TComponentKind::ProgressBar: {
      auto& pb = static_cast<vcl::TProgressBar&>(c);
      auto* p = static_cast<QProgressBar*>(w);
      // The range is kept at least one step wide: with both ends at 0 Qt would show its moving
      // "busy" bar, so 0 to 0 becomes 0 to 1.
      p->setRange(pb.Min(), pb.Max() > pb.Min() ? pb.Max() : pb.Min() + 1);
      p->setValue(pb.Position());
      break;
    }
    default:
      break;
  }
  --syncing_;
}

// Rewrites header, rows and cells from the model, then the current row, and last the column widths
// and editors. Model rows are top-level items in the same order, so the row number serves as index
// on both sides.
void FormWindow::SyncTree(vcl::TVirtualStringTree& tree) {
  auto* t = static_cast<QTreeWidget*>(WidgetOf(tree));
  if (!t) return;
  ++syncing_;
  const auto& cols = tree.Columns();
  QStringList titles;
  for (const auto& col : cols) titles << Q(col.Text);
  t->setColumnCount(static_cast<int>(cols.size()));
  t->setHeaderLabels(titles);
  t->setHeaderHidden(!tree.ShowHeader());
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
    const auto& col = cols[static_cast<std::size_t>(i)];
    if (t->header()->sectionSize(i) != col.Width) t->header()->resizeSection(i, col.Width);
    // moveSection works with screen positions, and each move shifts other columns, so the current
    // position is looked up anew for each column. For columns A, B, C with positions 2, 0, 1,
    // moving A gives B, C, A, and the other two are then already in place. A position outside the
    // columns is ignored.
    const int visual = t->header()->visualIndex(i);
    if (col.Position >= 0 && col.Position < static_cast<int>(cols.size()) && visual != col.Position) {
      t->header()->moveSection(visual, col.Position);
    }
  }
  // Rows are dropped or added at the end and the others are reused, so the loop below has to reset
  // each property of a cell, defaults included, or values of an earlier row would remain.
  const int count = tree.RootNodeCount();
  while (t->topLevelItemCount() > count) delete t->takeTopLevelItem(t->topLevelItemCount() - 1);
  while (t->topLevelItemCount() < count) t->addTopLevelItem(new QTreeWidgetItem());
  for (int row = 0; row < count; ++row) {
    QTreeWidgetItem* item = t->topLevelItem(row);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (tree.HasCheckBox(row)) {
      flags |= Qt::ItemIsUserCheckable;
      item->setCheckState(0, tree.Checked(row) ? Qt::Checked : Qt::Unchecked);
    } else {
      // Qt draws a check box as soon as an item holds a check state, whatever its flags, so the
      // state itself has to be removed.
      item->setData(0, Qt::CheckStateRole, QVariant());
    }
    item->setFlags(flags);
    for (int col = 0; col < static_cast<int>(cols.size()); ++col) {
      item->setText(col, Q(tree.GetText(row, col)));
      item->setTextAlignment(col, cols[static_cast<std::size_t>(col)].Alignment == vcl::TAlignment::taCenter
                                      ? Qt::AlignCenter
                                  : cols[static_cast<std::size_t>(col)].Alignment == vcl::TAlignment::taRightJustify
                                      ? Qt::AlignRight | Qt::AlignVCenter
                                      : Qt::AlignLeft | Qt::AlignVCenter);
      const int image = tree.GetImageIndex(row, col);
      item->setIcon(col, image >= 0 && tree.Images() ? QIcon(NamedPixmap(tree.Images()->ImageName(image))) : QIcon());
      const vcl::TColor fg = tree.GetTextColor(row, col);
      item->setForeground(col, fg == vcl::clDefault ? t->palette().brush(QPalette::Text) : QBrush(ToQColor(fg)));
      const vcl::TColor bg = tree.GetBackground(row, col);
      item->setBackground(col, bg == vcl::clDefault ? QBrush() : QBrush(ToQColor(bg)));
    }
  }
  // A focused row that is out of range clears the current item. The raised counter keeps this from
  // being reported back as a user's move.
  if (tree.FocusedNode() >= 0 && tree.FocusedNode() < count) {
    t->setCurrentItem(t->topLevelItem(tree.FocusedNode()), std::max(0, tree.FocusedColumn()));
  } else {
    t->setCurrentItem(nullptr);
  }
  // Columns are fitted before editors are placed, because an editor takes its position and width
  // from the final sections.
  FitColumns(*t, tree);
  t->viewport()->update();
  PlaceEditors(tree);
  --syncing_;
}

// The declared widths suit the texts of one language; in another a title
// or a cell may need more. Each column gets at least what its title and
// its cells take in the dialog's font (the model keeps its own widths, which
// the user's resizing still changes), and the grid at least the width of
// all its columns, so that the window grows instead of showing a scroll bar.
void FormWindow::FitColumns(QTreeWidget& t, const vcl::TVirtualStringTree& tree) {
  const auto& cols = tree.Columns();
  int total = 0;
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
    const int declared = cols[static_cast<std::size_t>(i)].Width;
    const int title = tree.ShowHeader() ? t.header()->sectionSizeHint(i) : 0;
    // With a declared width of 60, a title that needs 72 and a widest cell of 65, the column gets
    // 72. A section that is already wider is left as it is.
    const int wanted = std::max({declared, title, static_cast<GridWidget&>(t).sizeHintForColumn(i)});
    if (t.header()->sectionSize(i) < wanted) t.header()->resizeSection(i, wanted);
    // What the columns need, not what they have: the last one stretches
    // over whatever room the window gives it.
    if (!t.header()->isSectionHidden(i)) total += wanted;
  }
  const int frame = 2 * t.frameWidth();
  const int bar = t.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &t);
  // Room for the vertical scroll bar is counted even when none is shown, so that its appearance
  // does not cover the last column. Columns of 72 and 100 with a frame of 1 and a bar of 16 make
  // 172 + 2 + 16 = 190.
  t.setMinimumWidth(total + frame + bar);
}

void FormWindow::PlaceEditors(vcl::TVirtualStringTree& tree) {
  auto* t = static_cast<QTreeWidget*>(WidgetOf(tree));
  // Outside an edit there is no cell to place editors over.
  if (!t || !tree.IsEditing()) return;
  QTreeWidgetItem* item = t->topLevelItem(tree.EditedNode());
  if (!item) return;
  const QRect rowRect = t->visualItemRect(item);
  const int x = t->header()->sectionViewportPosition(tree.EditedColumn());
  const int width = t->header()->sectionSize(tree.EditedColumn());
  // The cell's right and bottom edges lie just outside it, whereas QRect's bottom is the last row
  // inside, hence the +1.
  const vcl::TRect cell{x, rowRect.top(), x + width, rowRect.bottom() + 1};
  // The edit link is told the cell first, so that any bounds it gives its editors are the ones
  // read in the loop below. An editor without a size of its own fills the whole cell.
  if (tree.EditLink()) tree.EditLink()->SetBounds(cell);
  for (TComponent* editor : tree.Children()) {
    QWidget* w = WidgetOf(*editor);
    if (!w) continue;
    if (editor->Width() > 0 && editor->Height() > 0) {
      w->setGeometry(editor->Left(), editor->Top(), editor->Width(), editor->Height());
    } else {
      w->setGeometry(cell.Left, cell.Top, cell.Width(), cell.Height());
    }
    w->raise();
  }
}

void FormWindow::SyncAll() {
  for (TComponent* c : form_.Components()) Sync(*c);
  Sync(form_);
  // Docking follows the components' own sync, since it uses their current sizes, and the focus
  // comes last, when the widgets have their enabled and visible states.
  ApplyAlign(form_);
  SyncFocus();
}

void FormWindow::SyncFocus() {
  if (!dialog_ || ended_) return;
  TComponent* active = form_.ActiveControl();
  QWidget* w = active ? WidgetOf(*active) : nullptr;
  if (!w) return;
  QWidget* f = QApplication::focusWidget();
  // Focus on an inner widget counts as focus on the component, as with the text field inside an
  // editable combo box; moving it would disturb the user's typing.
  if (f == w || (f && w->isAncestorOf(f))) return;
  // The raised counter tells the FocusIn branch of the event filter that this move came from the
  // form and need not be reported to it.
  ++syncing_;
  w->setFocus(Qt::OtherFocusReason);
  --syncing_;
}

void FormWindow::ComponentChanged(TComponent& c, vcl::TProp prop) {
  if (building_) return;
  // The form's own bounds are written from the window by GeometryFromWindow, so they are not
  // pushed back to it here.
  if (&c == &form_ && prop == vcl::TProp::Bounds) return;
  Sync(c, prop);
  // A docked child that changes size moves its siblings too, so the whole parent is laid out
  // again.
  if (prop == vcl::TProp::Bounds && c.Parent()) ApplyAlign(*c.Parent());
}

void FormWindow::ComponentAdded(TComponent& c) {
  if (building_ || !c.Parent()) return;
  QWidget* parent = WidgetOf(*c.Parent());
  if (!parent) return;
  if (c.Parent()->Kind() == TComponentKind::TreeGrid) parent = static_cast<QTreeWidget*>(parent)->viewport();
  QWidget* w = BuildWidget(c, parent);
  if (!w) return;
  if (c.Parent()->Kind() != TComponentKind::TreeGrid && c.Parent()->Layout() != vcl::TLayout::Absolute) {
    if (auto* box = qobject_cast<QBoxLayout*>(WidgetOf(*c.Parent())->layout())) box->addWidget(w);
  }
  // Besides the values, this makes the new widget visible: Qt keeps a child hidden when it is
  // added to a window that is already shown.
  Sync(c);
  if (c.Parent()->Kind() == TComponentKind::TreeGrid) PlaceEditors(static_cast<vcl::TVirtualStringTree&>(*c.Parent()));
}

void FormWindow::ComponentRemoved(TComponent& c) {
  auto it = widgets_.find(&c);
  if (it == widgets_.end()) return;
  QWidget* w = it->second;
  // Both maps are cleared first, so that no event still under way can lead to the removed
  // component.
  widgets_.erase(it);
  components_.erase(w);
  w->hide();
  // Deletion is put off until control is back in the event loop, because the removal may have been
  // started by a signal of this very widget.
  w->deleteLater();
}

void FormWindow::FocusChanged(TComponent*) {
  if (!building_) SyncFocus();
}

// Climbs from an inner widget, such as a grid's viewport, to the nearest one that stands for a
// component. The search stops at the dialog, so it does not wander into the window that owns it.
TComponent* FormWindow::ComponentAt(QObject* o) const {
  for (; o; o = o->parent()) {
    auto it = components_.find(o);
    if (it != components_.end()) return it->second;
    if (o == dialog_) break;
  }
  return nullptr;
}

bool FormWindow::Inside(QObject* o) const {
  auto* w = qobject_cast<QWidget*>(o);
  // isAncestorOf looks within one window only, so widgets of a nested dialog do not count as
  // inside, even though that dialog may be a child of this one.
  return w && dialog_ && (w == dialog_ || dialog_->isAncestorOf(w));
}

// The filter is installed on the application and therefore sees the events of other windows too,
// so each branch first checks that the event concerns this dialog. Returning true keeps the event
// from the widget; false lets Qt handle it as usual.
bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (ended_ || !dialog_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      // Qt passes an unhandled key on to the parent widgets, and the filter would see it again for
      // each of them. Accepting it only at the focus widget reports it to the form once.
      if (!Inside(watched) || watched != QApplication::focusWidget()) return false;
      auto* ke = static_cast<QKeyEvent*>(event);
      vcl::TShiftState shift = 0;
      const vcl::Word vk = MapKey(ke, shift);
      bool eat = false;
      Dispatch([&] {
        if (vk != 0) {
          // The form gets a copy that it may change; setting it to 0 says that the key is used up,
          // and then no character is delivered either.
          vcl::Word k = vk;
          form_.UserKeyDown(k, shift);
          if (k == 0) {
            eat = true;
            return;
          }
        }
        const QString text = ke->text();
        if (text.isEmpty()) return;
        const char16_t u = text[0].unicode();
        const char ch = u < 128 ? static_cast<char>(u) : '\x80';
        // Control characters other than Enter, Backspace and Escape are left to Qt: Ctrl+C arrives
        // as 3 and still copies. The cast is needed because 0x80 may be negative as a plain char
        // and would then count as below 32.
        if (static_cast<unsigned char>(ch) < 32 && ch != '\r' && ch != '\b' && ch != '\x1b') return;
        const char typed = form_.UserKeyPress(ch);
        if (typed == 0) {
          eat = true;
        } else if (typed != ch) {
          // The form has replaced the character. If it turns "," into ".", the original key is
          // swallowed and "." is inserted at the caret instead.
          eat = true;
          if (auto* le = qobject_cast<QLineEdit*>(QApplication::focusWidget()); le && !le->isReadOnly()) {
            le->insert(QString(QChar(static_cast<char16_t>(static_cast<unsigned char>(typed)))));
          }
        }
      });
      // When the key has ended the dialog it is swallowed as well, so that Qt does not act on it
      // again in a window that is finished.
      return eat || ended_;
    }
    case QEvent::KeyRelease: {
      if (!Inside(watched) || watched != QApplication::focusWidget()) return false;
      auto* ke = static_cast<QKeyEvent*>(event);
      vcl::TShiftState shift = 0;
      const vcl::Word vk = MapKey(ke, shift);
      // While a key is held down Qt sends repeated releases; these are skipped, and the form hears
      // of the real one.
      if (vk != 0 && !ke->isAutoRepeat()) Dispatch([&] { form_.UserKeyUp(vk, shift); });
      return false;
    }
    case QEvent::FocusIn: {
      if (!Inside(watched) || syncing_) return false;
      TComponent* c = ComponentAt(watched);
      while (c && !c->IsFocusable()) c = c->Parent();
      // The focus may land on a part that cannot hold it in the model, so the loop above has
      // climbed to the nearest focusable component. It is reported only if the form does not
      // already have it as its active control.
      if (c && c != form_.ActiveControl() && c->CanFocus()) Dispatch([&] { form_.UserFocus(c); });
      return false;
    }
    case QEvent::Enter: {
      if (!Inside(watched)) return false;
      if (TComponent* c = ComponentAt(watched); c && c != &form_) Dispatch([&] { form_.UserHover(c); });
      return false;
    }
    case QEvent::Leave: {
      // Only leaving the whole dialog clears the hover; moving between components is covered by
      // the next Enter.
      if (watched == dialog_) Dispatch([&] { form_.UserHover(nullptr); });
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!Inside(watched)) return false;
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      // Looks for an exact match and does not climb, so a click on an inner part of another widget
      // is left alone. Panels, labels and images have no click signal connected; the other kinds
      // report through their own signals and would otherwise be counted twice.
      auto it = components_.find(watched);
      if (it == components_.end()) return false;
      TComponent* c = it->second;
      const TComponentKind k = c->Kind();
      if (k != TComponentKind::Panel && k != TComponentKind::Label && k != TComponentKind::Image) return false;
      // Qt sends a press and then a double-click event, so a double click reaches the form as one
      // UserClick followed by one UserDblClick.
      if (event->type() == QEvent::MouseButtonPress) {
        Dispatch([&] { form_.UserClick(*c); });
      } else {
        Dispatch([&] { form_.UserDblClick(*c); });
      }
      return true;
    }
    case QEvent::Resize: {
      auto it = components_.find(watched);
      // Docked children follow the new size of their container; the event itself still goes to the
      // widget.
      if (it != components_.end() && it->second->Layout() == vcl::TLayout::Absolute) ApplyAlign(*it->second);
      return false;
    }
    default:
      return false;
  }
}

// --- The presenter -------------------------------------------------------------

struct QtPresenter::Impl {
  std::map<const TForm*, std::unique_ptr<FormWindow>> modeless;
  // Not owned: the windows live in the running ShowModal calls, with the innermost last.
  std::vector<FormWindow*> modal;
  std::deque<ShownHook> hooks;
  bool hooksUsed = false;

  // Returns null for a form that is not being shown; modal windows are searched before modeless
  // ones.
  FormWindow* Find(const TForm& form) const {
    for (FormWindow* w : modal) {
      if (&w->Form() == &form) return w;
    }
    auto it = modeless.find(&form);
    return it == modeless.end() ? nullptr : it->second.get();
  }
};

void EnsureApplication() {
  // A host that already runs Qt keeps its own application object, as there can be only one per
  // process.
  if (QApplication::instance()) return;
  // These are static because QApplication keeps referring to argc and argv for as long as it
  // exists.
  static int argc = 1;
  static char name[] = "vexmont";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: the host may show dialogs until it ends.
  new QApplication(argc, argv);
}

// Handles what is waiting and returns when nothing is left or after about 50 milliseconds, so that
// a busy queue cannot hold the caller for long.
void ProcessEvents() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

namespace {
void Activate(QWidget* window) {
  window->raise();
  window->activateWindow();
  // Without a window system nothing activates the window, and key input
  // goes to the active window only.
  if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
    QApplication::setActiveWindow(window);
  }
}
}  // namespace

QtPresenter::QtPresenter() : impl_(std::make_unique<Impl>()) { EnsureApplication(); }

QtPresenter::~QtPresenter() = default;

// Hooks queue up and each ShowModal that gets as far as showing its dialog takes one, in the order
// in which they were added.
void QtPresenter::WhenShown(ShownHook hook) {
  impl_->hooksUsed = true;
  impl_->hooks.push_back(std::move(hook));
}

QWidget* QtPresenter::WidgetOf(const vcl::TComponent& component) const {
  const TForm* form = component.Owner();
  if (!form) return nullptr;
  FormWindow* w = impl_->Find(*form);
  return w ? w->WidgetOf(component) : nullptr;
}

QWidget* QtPresenter::WindowOf(const vcl::TForm& form) const {
  FormWindow* w = impl_->Find(form);
  return w ? w->Dialog() : nullptr;
}

vcl::TModalResult QtPresenter::ShowModal(TForm& form) {
  EnsureApplication();
  // Stops dialogs that keep opening each other. It is thrown before the window is built, so the
  // form is still untouched.
  if (impl_->modal.size() >= 32) throw EngineError("Too many dialogs open at once (" + form.Name() + ")");
  FormWindow window(form, true);
  window.Build();
  impl_->modal.push_back(&window);
  // The destructor runs on an exception as well. Being declared after `window`, it also runs
  // before the window is destroyed, so the list does not keep a pointer to a dead window.
  struct Pop {
    std::vector<FormWindow*>& modal;
    TForm& form;
    ~Pop() {
      modal.pop_back();
      form.EndShowing();
    }
  } pop{impl_->modal, form};

  form.BeginModal();
  // Synced after BeginModal, so that whatever that call changed in the form is already in the
  // widgets when Place measures them.
  window.SyncAll();
  window.Place();
  // The form may have received its result during BeginModal; the dialog is then never shown.
  if (!window.Ended() && form.ModalResult() != vcl::mrNone && form.ModalEnded()) window.End();
  if (!window.Ended()) {
    window.Dialog()->show();
    Activate(window.Dialog());
    // Showing and activating a window can make Qt choose a focus widget, so the form's active
    // control is set once more.
    window.SyncAll();
    QEventLoop loop;
    window.SetLoop(&loop);
    if (!impl_->hooks.empty()) {
      // The hook leaves the queue before it runs. If it opens another dialog, that nested
      // ShowModal takes the next hook and not this one again.
      ShownHook hook = std::move(impl_->hooks.front());
      impl_->hooks.pop_front();
      // A zero timer fires once the event loop runs, so the hook meets a live dialog. With the
      // dialog as context, the call is dropped if the dialog is deleted first.
      QTimer::singleShot(0, window.Dialog(), [&window, hook = std::move(hook), this] {
        window.Dispatch([&] { hook(window.Form(), *window.Dialog()); });
        // A test that did not end its dialog must not hang the run.
        if (!window.Ended() && impl_->hooksUsed) {
          window.Dispatch([&] { window.Form().UserClose(); });
          if (!window.Ended()) {
            // Closing the usual way was tried first, but the form may refuse; a cancel result and
            // End() then close it regardless.
            window.Form().SetModalResult(vcl::mrCancel);
            window.End();
          }
        }
      });
    }
    if (!window.Ended()) loop.exec();
    // The loop is a local of this block, so the window must not keep a pointer to it.
    window.SetLoop(nullptr);
  }
  // Thrown only now, outside Qt's event loop, so the caller sees the error as if the form's code
  // had been called directly.
  if (window.Error()) std::rethrow_exception(window.Error());
  return form.ModalResult();
}

// Shows the form and returns at once. BeginModal is called here too and is matched by EndShowing
// in HideModeless; until then the window is kept in the map and the form has to stay alive.
void QtPresenter::ShowModeless(TForm& form) {
  EnsureApplication();
  auto window = std::make_unique<FormWindow>(form, false);
  window->Build();
  form.BeginModal();
  window->SyncAll();
  window->Place();
  window->Dialog()->show();
  window->Dialog()->raise();
  impl_->modeless[&form] = std::move(window);
  // Lets the window appear while the caller goes on working. User input stays queued, so no button
  // handler can run in the middle of the caller's code.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPresenter::Repaint(TForm& form) {
  auto it = impl_->modeless.find(&form);
  if (it == impl_->modeless.end()) return;
  it->second->SyncAll();
  // repaint() draws at once, where update() would wait for an event loop that a busy caller may
  // not reach for a while. A form that is not shown modeless is ignored.
  it->second->Dialog()->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPresenter::HideModeless(TForm& form) {
  auto it = impl_->modeless.find(&form);
  // The window goes first and detaches itself as observer, so changes made by EndShowing no longer
  // reach any widget. EndShowing is called even if no window was found.
  if (it != impl_->modeless.end()) impl_->modeless.erase(it);
  form.EndShowing();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPresenter::ShowSimpleMessage(const std::string& text) {
  // The platform's plain message: the text and "OK", no icon.
  TForm f("frmSimpleMessage");
  f.SetCaption("Vexmont");
  f.SetBorderStyle(vcl::TBorderStyle::bsDialog);
  f.SetOwnerMode(vcl::TOwnerMode::ActiveWindow);
  auto* label = f.Add<vcl::TLabel>(&f, "Label1", text);
  label->SetWordWrap(text.size() > 60);
  auto* row = f.Add<vcl::TLayoutBox>(&f, "");
  row->SetLayout(vcl::TLayout::Row);
  // An empty label with stretch 1 takes the spare width of the row and so pushes the button to the
  // right.
  auto* spacer = f.Add<vcl::TLabel>(row, "");
  spacer->SetStretch(1);
  auto* ok = f.Add<vcl::TButton>(row, "Button1", "OK");
  ok->SetModalResult(vcl::mrOk);
  f.SetConfirmControl(ok);
  f.OnKeyDown = [&f](TComponent&, vcl::Word& key, vcl::TShiftState) {
    if (key == vcl::VK_ESCAPE || key == vcl::VK_RETURN) {
      // Zero marks the key as used up, so the event filter swallows it and neither the button nor
      // Qt acts on it again. Escape gives mrOk as well, because the message offers no other
      // answer.
      key = 0;
      f.SetModalResult(vcl::mrOk);
    }
  };
  ShowModal(f);
}

std::optional<std::string> QtPresenter::FileDialog(const vcl::FileDialogRequest& request) {
  EnsureApplication();
  // "Text (*.txt)|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)".
  QStringList filters;
  const QStringList parts = Q(request.filter).split('|');
  // The parts come in pairs of name and patterns, and an unpaired last part is dropped. The model
  // separates patterns with ";" and Qt with a blank, so "*.txt;*.log" becomes "*.txt *.log". A
  // name that already has a parenthesis is used as it stands.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
  }
  QFileDialog dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(),
                     Q(request.title));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
  if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  // Cancelling gives no value at all, which lets the caller tell it from a chosen path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return S(dialog.selectedFiles().front());
}

bool QtPresenter::ShowHelp(const std::string&, const std::string&) { return true; }

int QtPresenter::TextWidth(const std::string& text, const vcl::TComponent* control) {
  EnsureApplication();
  // Measures with the font the dialogs use, so that the result in pixels matches what will be
  // drawn; a null control means the plain font.
  QFont f = DialogFont();
  if (control && control->FontBold()) f.setBold(true);
  return QFontMetrics(f).horizontalAdvance(Q(text));
}

namespace {
// The presenter offers itself to VEXMONT_UI=qt when this library is part of
// the program.
const bool kRegistered = [] {
  // A factory is registered and not a finished presenter, because the constructor creates the
  // QApplication, which should not happen while static objects are still being initialised.
  vcl::RegisterPresenterFactory("qt", [] { return std::make_shared<QtPresenter>(); });
  return true;
}();
}  // namespace

}  // namespace vx::platform::qt
