// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Widgets.h"

#include "platform/PathParts.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>

using platform::TPath;

namespace {

// Enter presses a focused button as Space does, as on every desktop.
class TPushButton : public QPushButton {
public:
  TPushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      event->accept();
      // click() also toggles a checkable button; returning here keeps the base class from handling
      // the key too.
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TPathLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  setToolTip(caption);
  setAccessibleDescription(caption);
  Elide();
}

void TPathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

// Shortens from the whole caption_, not from the text shown, so a label that grows again regains
// what was cut. Cutting in the middle keeps both ends of a path.
void TPathLabel::Elide() { setText(fontMetrics().elidedText(caption_, Qt::ElideMiddle, width())); }

QLabel* PlaceLabel(QWidget* parent, const QRect& place, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only the corner of `place` counts: {16, 24, 73, 14} puts the label at 16, 24, and adjustSize()
  // then sets its size from the caption.
  label->move(place.topLeft());
  label->adjustSize();  // labels size themselves to their caption
  return label;
}

QPushButton* PlaceButton(QWidget* parent, const QRect& place, const QString& caption, const QString& accessibleName) {
  auto* button = new TPushButton(caption, parent);
  button->setGeometry(place);
  button->setAccessibleName(accessibleName);
  return button;
}

TPathLabel* PlacePathLabel(QWidget* parent, const QRect& place) {
  auto* label = new TPathLabel(parent);
  label->setGeometry(place);
  // Without this the Base role below would not be painted.
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::Base);
  return label;
}

void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  label->adjustSize();
}

void SetReadText(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleDescription(text);
}

QFont FontOf(const QFont& base, const QString& family, int pixels) {
  QFont font(base);
  font.setFamilies({family});
  font.setPixelSize(pixels);
  return font;
}

std::vector<TPath> LocalFiles(const QMimeData* mime) {
  std::vector<TPath> names;
  if (!mime) return names;
  // Keeps the drop's order and skips URLs that are not local. The path is decoded from its
  // percent-encoded form straight to bytes, so a name that is not valid UTF-8 survives: %FF
  // becomes the one byte 0xFF.
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile())
      names.push_back(TPath::FromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
  return names;
}

bool HasWaveExtension(const TPath& name) {
  // Judges by the name alone, in either case: "A.WAV" passes.
  return platform::ExtractFileExt(name).Bytes().toLower() == QByteArrayLiteral(".wav");
}

TPath AbsoluteName(const TPath& name) {
  // An empty name stays empty; joined to the working folder it would name the folder itself.
  if (name.IsEmpty() || name.Bytes().startsWith('/')) return name;
  QByteArray relative = name.Bytes();
  while (relative.startsWith("./")) relative.remove(0, 2);
  // Only the working folder is encoded from text; the name's own bytes are kept as given. In
  // /home, "././a.wav" becomes "/home/a.wav", while a leading "../" stays in the result.
  return TPath::FromBytes(QFile::encodeName(QDir::currentPath()) + '/' + relative);
}
