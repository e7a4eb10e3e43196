// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Path.h"

#include <QStringList>

#include <memory>

#include <dirent.h>

namespace platform {
namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF,
// or a sequence cut short).
int Utf8SequenceAt(const QByteArray& s, qsizetype i) {
  const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (int k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// The entry of `folder` whose name Qt shows as `shown`, when exactly one does.
QByteArray FindEntryShownAs(const QByteArray& folder, const QString& shown) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.isEmpty() ? "." : folder.constData()),
                                                 ::closedir);
  if (!dir) return {};
  QByteArray found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    if (QString::fromUtf8(name) == shown) {
      found = name;
      ++matches;
    }
  }
  return matches == 1 ? found : QByteArray();
}

}  // namespace

TPath TPath::FromBytes(QByteArray bytes) {
  TPath p;
  p.bytes_ = std::move(bytes);
  return p;
}

TPath TPath::FromQt(const QString& text) {
  if (!text.contains(QChar::ReplacementCharacter)) return TPath(text);
  const QStringList parts = text.split(u'/');
  QByteArray path;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '/';
    QByteArray part = parts[i].toUtf8();
    if (parts[i].contains(QChar::ReplacementCharacter)) {
      // `path` is the folder so far, with its closing '/'.
      const QByteArray real = FindEntryShownAs(path, parts[i]);
      if (!real.isEmpty()) part = real;
    }
    path += part;
  }
  return FromBytes(path);
}

QString TPath::Display() const {
  QString text;
  text.reserve(bytes_.size());
  for (qsizetype i = 0; i < bytes_.size();) {
    const int length = Utf8SequenceAt(bytes_, i);
    if (length == 0) {
      text += QStringLiteral("\\x") +
              QStringLiteral("%1").arg(static_cast<unsigned char>(bytes_[i]), 2, 16, QLatin1Char('0')).toUpper();
      ++i;
    } else {
      text += QString::fromUtf8(bytes_.constData() + i, length);
      i += length;
    }
  }
  return text;
}

}  // namespace platform
