/*
 * Wraps Qt widgets as a form and its controls. Each control's constructor enters the wrapper in
 * its form's list and makes a Qt widget inside the form's widget, so the form deletes the wrappers
 * while Qt deletes the child widgets along with their parent. Clicks and drops arrive as Qt events
 * and reach the OnClick and OnDropFiles handlers through Application->Dispatch, so Application
 * must be set before such events come in. Closing and showing share one flag, which the window's
 * close event sets and Show clears.
 */
#include "platform/Forms.h"

#include "platform/Application.h"
#include "platform/Shell.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace platform {

namespace {

// The dropped local files' names as bytes: a file URL percent-encodes its
// name's bytes, which decoding the URL to text would lose where they are
// not UTF-8.
std::vector<TPath> LocalFiles(const QMimeData* mime) {
  std::vector<TPath> names;
  if (!mime) return names;
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing: a name with the lone byte E9
  // arrives as "%E9" and decodes to that byte again.
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile())
      names.push_back(TPath::FromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
  return names;
}

QFont MakeFont(const QFont& base, const TFontInfo& info) {
  QFont font(base);
  font.setFamilies({info.Name});
  // Both signs give a size in pixels here, so -12 and 12 yield the same font; zero keeps the size
  // of the base font.
  if (info.Height < 0) font.setPixelSize(-info.Height);
  else if (info.Height > 0) font.setPixelSize(info.Height);
  return font;
}

// NoRole stands for "no palette colour": SetColor then turns the background fill off, and
// SetFontColor leaves the text colour as it is.
QPalette::ColorRole RoleOf(TSystemColor color) {
  switch (color) {
    case TSystemColor::Window: return QPalette::Base;
    case TSystemColor::Highlight: return QPalette::Highlight;
    case TSystemColor::Default: break;
  }
  return QPalette::NoRole;
}

}  // namespace

// The form's window: turns drops of local files into WM_DROPFILES.
class TFormWidget : public QWidget {
public:
  // CustomizeWindowHint drops Qt's default decorations, so the window gets just the hints listed
  // and no maximize button.
  explicit TFormWidget(TForm* form)
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint),
        form_(form) {}

protected:
  void closeEvent(QCloseEvent* event) override {
    // Reached both from the user's close button and from TForm::Close, so the flag is right either
    // way.
    form_->closed_ = true;
    QWidget::closeEvent(event);
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    // A drag left unaccepted here is refused by Qt, and no drop event follows for it.
    if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* event) override {
    const std::vector<TPath> files = LocalFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    // The closure borrows `files` by reference, so it has to run before dropEvent returns.
    if (form_->OnDropFiles) Application->Dispatch([&] { form_->OnDropFiles(files); });
  }

private:
  TForm* form_;
};

// ---- TControl -------------------------------------------------------------

TControl::TControl(TForm* owner) { owner->controls_.push_back(this); }

// Does not take the control out of its form's list, so a control must be created with new and
// deleted by the form alone; deleting it elsewhere would make the form delete it twice.
TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
  Widget()->setGeometry(left, top, width, height);
}

void TControl::SetFont(const TFontInfo& font) { Widget()->setFont(MakeFont(Widget()->font(), font)); }

void TControl::SetColor(TSystemColor color) {
  QWidget* w = Widget();
  const QPalette::ColorRole role = RoleOf(color);
  // A child widget normally lets its parent show through; without the automatic fill the
  // background role would have no visible effect on a label.
  w->setAutoFillBackground(role != QPalette::NoRole);
  if (role != QPalette::NoRole) w->setBackgroundRole(role);
}

void TControl::SetFontColor(TSystemColor color) {
  QWidget* w = Widget();
  const QPalette::ColorRole role = RoleOf(color);
  QPalette p = w->palette();
  if (role != QPalette::NoRole) p.setColor(QPalette::WindowText, p.color(role));
  w->setPalette(p);
}

void TControl::SetArrowCursor() { Widget()->setCursor(Qt::ArrowCursor); }

void TControl::SendToBack() { Widget()->lower(); }

// ---- TLabel ---------------------------------------------------------------

TLabel::TLabel(TForm* owner) : TControl(owner), label_(new QLabel(owner->Widget())) {
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setTextFormat(Qt::PlainText);
}

// Returns the stored caption, since the widget may hold the elided text.
QString TLabel::Caption() const { return caption_; }

void TLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  if (autoSize_) {
    label_->setText(caption);
    label_->resize(label_->sizeHint());
    return;
  }
  // Elision uses the label's width and font at this moment, so SetBounds and SetFont belong before
  // SetCaption; a later resize does not elide again.
  label_->setText(label_->fontMetrics().elidedText(caption, Qt::ElideMiddle, label_->width()));
  label_->setToolTip(caption);
}

// Takes effect at the next SetCaption; a caption already shown keeps its text and size.
void TLabel::SetAutoSize(bool autoSize) { autoSize_ = autoSize; }

QWidget* TLabel::Widget() const { return label_; }

// ---- TButton --------------------------------------------------------------

namespace {

// Enter presses a focused button as Space does, as on every desktop.
class TPushButton : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      // Accepting the event keeps the key from travelling on to the parent widget. Enter with a
      // modifier such as Shift takes the base class's path below.
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

TButton::TButton(TForm* owner) : TControl(owner), button_(new TPushButton(owner->Widget())) {
  // OnClick is looked up at each click, so it may be assigned or replaced after construction, and
  // an empty one is skipped.
  QObject::connect(button_, &QPushButton::clicked, [this] {
    if (OnClick) Application->Dispatch(OnClick);
  });
}

void TButton::SetCaption(const QString& caption) { button_->setText(caption); }

QWidget* TButton::Widget() const { return button_; }

// ---- TEdit ----------------------------------------------------------------

TEdit::TEdit(TForm* owner) : TControl(owner), edit_(new QLineEdit(owner->Widget())) {}

QString TEdit::Text() const { return edit_->text(); }

void TEdit::SetText(const QString& text) { edit_->setText(text); }

QWidget* TEdit::Widget() const { return edit_; }

// ---- TStatusBar -----------------------------------------------------------

TStatusBar::TStatusBar(TForm* owner)
    : TControl(owner), bar_(new QWidget(owner->Widget())), panel_(new QLabel(bar_)) {
  auto* layout = new QHBoxLayout(bar_);
  layout->setContentsMargins(2, 2, 2, 2);
  panel_->setFrameShape(QFrame::Panel);
  panel_->setFrameShadow(QFrame::Sunken);
  panel_->setTextFormat(Qt::PlainText);
  layout->addWidget(panel_, 1);  // the last panel stretches to the right edge
}

// Index 0 is the one panel; other indexes read as empty text and are ignored by the setters.
QString TStatusBar::PanelText(int index) const { return index == 0 ? panel_->text() : QString(); }

void TStatusBar::SetPanelText(int index, const QString& text) {
  if (index == 0) panel_->setText(text);
}

void TStatusBar::SetPanelWidth(int index, int width) {
  // A minimum, not a fixed width: the layout still stretches the panel over the rest of the bar.
  if (index == 0) panel_->setMinimumWidth(width);
}

QWidget* TStatusBar::Widget() const { return bar_; }

// ---- TForm ----------------------------------------------------------------

TForm::TForm() : widget_(std::make_unique<TFormWidget>(this)) {}

TForm::~TForm() {
  // The widgets are still alive here, because widget_ is destroyed after this body; deleting a
  // wrapper leaves its Qt widget to that later step.
  for (TControl* c : controls_) delete c;
}

void TForm::SetCaption(const QString& caption) { widget_->setWindowTitle(caption); }

void TForm::SetClientSize(int width, int height) { widget_->setFixedSize(width, height); }

void TForm::SetFont(const TFontInfo& font) { widget_->setFont(MakeFont(widget_->font(), font)); }

void TForm::SetIcon(const QString& resource) { widget_->setWindowIcon(QIcon(resource)); }

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
  // Labels and plain widgets take no focus by default, so each listed control is made focusable
  // first. The loop below then links neighbours: a, b, c gives a to b and b to c, and a list of
  // one links nothing.
  for (TControl* c : controls) c->Widget()->setFocusPolicy(Qt::StrongFocus);
  for (std::size_t i = 1; i < controls.size(); ++i)
    QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
}

// Centres by the current size, so SetClientSize belongs before it. With 1920x1040 available from
// (0,0) and a 400x300 form, the centres (959,519) and (199,149) put the window at (760,370).
void TForm::Show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    widget_->move(screen->availableGeometry().center() - widget_->rect().center());
  closed_ = false;
  widget_->show();
}

// Only hides the window; the widget and its controls live on, so Show can bring the form back.
void TForm::Close() { widget_->close(); }

void TForm::DoCreate() {
  if (OnCreate) OnCreate();
}

QWidget* TForm::Widget() const { return widget_.get(); }

void TForm::SetAcceptFiles(bool accept) { widget_->setAcceptDrops(accept); }

// ---- Drop registration ----------------------------------------------------

void DragAcceptFiles(TForm* form, bool accept) {
  if (form) form->SetAcceptFiles(accept);
}

}  // namespace platform
