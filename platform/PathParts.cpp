// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathParts.h"

#include "platform/Errors.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace platform {
namespace {

// Index of the first byte of the file name part.
qsizetype FileNameStart(const QByteArray& fileName) { return fileName.lastIndexOf(kPathDelimiter) + 1; }

// Index of the extension's dot, or -1 when the file name part has none.
qsizetype ExtensionStart(const QByteArray& fileName) {
  // The last dot may belong to a folder: in "a.b/c" it is at 1 while the name starts at 4, so the
  // result is -1. A leading dot counts, which makes all of ".profile" an extension.
  const qsizetype dot = fileName.lastIndexOf('.');
  return dot >= FileNameStart(fileName) ? dot : -1;
}

}  // namespace

TPath ProgramFolder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink cuts a long target silently and adds no terminator, so a full buffer counts as
  // unknown and the length is passed on explicitly.
  if (n <= 0 || n == static_cast<ssize_t>(sizeof self)) return {};
  return ExtractFilePath(TPath::FromBytes(QByteArray(self, static_cast<qsizetype>(n))));
}

TPath ExtractFilePath(const TPath& fileName) {
  const QByteArray& b = fileName.Bytes();
  return TPath::FromBytes(b.left(FileNameStart(b)));
}

TPath ExtractFileName(const TPath& fileName) {
  const QByteArray& b = fileName.Bytes();
  return TPath::FromBytes(b.mid(FileNameStart(b)));
}

TPath ExtractFileExt(const TPath& fileName) {
  const QByteArray& b = fileName.Bytes();
  const qsizetype dot = ExtensionStart(b);
  return dot < 0 ? TPath() : TPath::FromBytes(b.mid(dot));
}

TPath RemoveFileExt(const TPath& fileName) {
  const QByteArray& b = fileName.Bytes();
  const qsizetype dot = ExtensionStart(b);
  return dot < 0 ? fileName : TPath::FromBytes(b.left(dot));
}

TPath IncludeTrailingDelimiter(const TPath& folder) {
  if (folder.IsEmpty() || folder.EndsWith(kPathDelimiter)) return folder;
  return TPath::FromBytes(folder.Bytes() + kPathDelimiter);
}

TPath AbsolutePath(const TPath& fileName) {
  QByteArray whole = fileName.Bytes();
  if (!whole.startsWith(kPathDelimiter)) {
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) throw EFOpenError(fileName, TFileReason::System(errno));
    // A working folder of "/" gives a doubled slash here; the empty part it produces is dropped
    // below.
    whole = QByteArray(here) + kPathDelimiter + whole;
  }
  QList<QByteArray> parts;
  for (const QByteArray& part : whole.split(kPathDelimiter)) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to take away, so "/a/../../b" becomes "/b".
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  // A closing '/' is lost, as in "/a/b/" to "/a/b"; with no parts left the result is "/".
  return TPath::FromBytes(kPathDelimiter + parts.join(kPathDelimiter));
}

}  // namespace platform
