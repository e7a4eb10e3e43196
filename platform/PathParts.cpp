// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathParts.h"

#include <unistd.h>

namespace platform {
namespace {

// Index of the first byte of the file name part.
qsizetype FileNameStart(const QByteArray& fileName) { return fileName.lastIndexOf(kPathDelimiter) + 1; }

// Index of the extension's dot, or -1 when the file name part has none.
qsizetype ExtensionStart(const QByteArray& fileName) {
  const qsizetype dot = fileName.lastIndexOf('.');
  return dot >= FileNameStart(fileName) ? dot : -1;
}

}  // namespace

TPath ProgramFolder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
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

}  // namespace platform
