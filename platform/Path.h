// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names as the kernel sees them: bytes. A Linux file name need not be
// valid UTF-8, and Qt's text conversions replace what they cannot decode,
// so a name that went through QString may name another file or none. Every
// path the program opens, creates or names in a copy's name is a TPath,
// built from the exact bytes it was given; text is made of it only to be
// shown.

#include <QByteArray>
#include <QString>

#include <compare>

namespace platform {

class TPath {
public:
  TPath() = default;
  // The UTF-8 bytes of a name given as text (typed, or made by the program).
  TPath(const QString& text) : bytes_(text.toUtf8()) {}  // NOLINT: implicit on purpose
  static TPath FromBytes(QByteArray bytes);

  // A path as Qt's own file dialogs and models give it: where Qt could not
  // decode a name it put U+FFFD. Each such component is looked up in its
  // folder and replaced by the one entry whose decoded name matches; when
  // there is none, or more than one, the component stays as the text says
  // (and so names no file, which opening then reports).
  static TPath FromQt(const QString& text);

  const QByteArray& Bytes() const noexcept { return bytes_; }
  const char* CStr() const noexcept { return bytes_.constData(); }
  bool IsEmpty() const noexcept { return bytes_.isEmpty(); }
  bool EndsWith(char c) const noexcept { return bytes_.endsWith(c); }

  // The name for people: valid UTF-8 as its text, each other byte as an
  // escape such as \xE9, so no two names look alike by a silent replacement.
  QString Display() const;

  TPath& operator+=(const TPath& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  friend TPath operator+(TPath a, const TPath& b) { return a += b; }
  friend bool operator==(const TPath& a, const TPath& b) noexcept { return a.bytes_ == b.bytes_; }
  friend std::strong_ordering operator<=>(const TPath& a, const TPath& b) noexcept {
    const int c = a.bytes_.compare(b.bytes_);
    return c < 0 ? std::strong_ordering::less
                 : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

private:
  QByteArray bytes_;
};

}  // namespace platform
