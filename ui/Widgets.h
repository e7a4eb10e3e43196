// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's small pieces: plain Qt widgets placed at fixed positions, a
// label for a path, and the names of dropped files as bytes.

#include "platform/Path.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

#include <vector>

class QMimeData;
class QPushButton;
class QWidget;

// A label of fixed size for a path: a caption too long for it shows elided
// in the middle ("/home/…/take1.wav"), with the whole caption as its tooltip
// and its accessible description.
class TPathLabel : public QLabel {
public:
  explicit TPathLabel(QWidget* parent);
  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Elide();
  QString caption_;
};

// A label that sizes itself to its caption, a button (Enter presses it when
// focused, as Space does) and a path label, each at `place`.
QLabel* PlaceLabel(QWidget* parent, const QRect& place, const QString& caption);
QPushButton* PlaceButton(QWidget* parent, const QRect& place, const QString& caption, const QString& accessibleName);
TPathLabel* PlacePathLabel(QWidget* parent, const QRect& place);
// A label's caption, and its size to fit it.
void SetCaption(QLabel* label, const QString& caption);
// A label whose text a screen reader reads under its caption's name, as a
// path label's path is read: `text` shown, and given as its description.
void SetReadText(QLabel* label, const QString& text);
QFont FontOf(const QFont& base, const QString& family, int pixels);

// The dropped local files' names as bytes: a file URL percent-encodes its
// name's bytes, which decoding the URL to text would lose where they are
// not UTF-8.
std::vector<platform::TPath> LocalFiles(const QMimeData* mime);
// Recorders name their files in either case: "take1.wav", "ZOOM0001.WAV".
bool HasWaveExtension(const platform::TPath& name);
// A name relative to the working folder made absolute, byte for byte.
platform::TPath AbsoluteName(const platform::TPath& name);
