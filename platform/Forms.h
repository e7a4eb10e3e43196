#pragma once
// Forms and their controls: a fixed-size window holding labels, buttons, a
// single-line edit and a status bar, placed by pixel.

#include "platform/Path.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {

class TForm;
class TFormWidget;

using TNotifyEvent = std::function<void()>;

// The colours a control can take from the window system's palette.
enum class TSystemColor { Default, Window, Highlight };

struct TFontInfo {
  QString Name;
  int Height = -12;  // negative: the character height in pixels
};

// A control placed on a form. The form owns it: `new TLabel(form)` hands
// the new control to the form, which deletes it with itself.
class TControl {
public:
  explicit TControl(TForm* owner);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  void SetBounds(int left, int top, int width, int height);
  void SetFont(const TFontInfo& font);
  void SetColor(TSystemColor color);      // the background
  void SetFontColor(TSystemColor color);  // the text
  void SetArrowCursor();
  // Puts the control beneath every other control of its form.
  void SendToBack();

  // The control's widget; tests drive it through this too.
  virtual QWidget* Widget() const = 0;
};

class TLabel : public TControl {
public:
  explicit TLabel(TForm* owner);
  QString Caption() const;
  // A label of fixed size shows a caption too long for it elided in the
  // middle ("/home/…/take1.wav"), with the whole caption as its tooltip.
  void SetCaption(const QString& caption);
  // Labels size themselves to their caption unless told not to.
  void SetAutoSize(bool autoSize);
  QWidget* Widget() const override;

private:
  QLabel* label_;
  QString caption_;
  bool autoSize_ = true;
};

class TButton : public TControl {
public:
  explicit TButton(TForm* owner);
  void SetCaption(const QString& caption);
  // Runs through the application's dispatch: an error is reported there.
  TNotifyEvent OnClick;
  QWidget* Widget() const override;

private:
  QPushButton* button_;
};

class TEdit : public TControl {
public:
  explicit TEdit(TForm* owner);
  QString Text() const;
  void SetText(const QString& text);
  QWidget* Widget() const override;

private:
  QLineEdit* edit_;
};

// A status bar along the bottom of the form with one text panel, which as
// the last panel reaches the right edge.
class TStatusBar : public TControl {
public:
  explicit TStatusBar(TForm* owner);
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  void SetPanelWidth(int index, int width);
  QWidget* Widget() const override;

private:
  QWidget* bar_;
  QLabel* panel_;
};

// A top-level window of fixed size with a single border, a system menu and
// a minimize box, placed in the centre of the desktop.
class TForm {
public:
  TForm();
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  void SetCaption(const QString& caption);
  void SetClientSize(int width, int height);
  void SetFont(const TFontInfo& font);
  void SetIcon(const QString& resource);
  // Controls in the order that Tab moves through them.
  void SetTabOrder(const std::vector<TControl*>& controls);
  void Show();
  void Close();
  // Whether the window has been closed since it was last shown.
  bool Closed() const { return closed_; }

  // Runs once, after the application object has stored the form.
  TNotifyEvent OnCreate;
  void DoCreate();

  // Files dropped from a file manager on a form that accepts them: their
  // full local paths, byte for byte as the file manager gave them, in its
  // order, of any length. Runs through the application's dispatch.
  std::function<void(const std::vector<TPath>& files)> OnDropFiles;
  void SetAcceptFiles(bool accept);

  QWidget* Widget() const;

private:
  friend class TControl;
  friend class TFormWidget;

  std::unique_ptr<TFormWidget> widget_;
  bool closed_ = false;
  std::vector<TControl*> controls_;  // owned
};

}  // namespace platform
