#include "platform/PathParts.h"

namespace platform {
namespace {

// Index of the first character of the file name part.
qsizetype FileNameStart(const QString& fileName) {
  return fileName.lastIndexOf(kPathDelimiter) + 1;
}

// Index of the extension's dot, or -1 when the file name part has none.
qsizetype ExtensionStart(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot >= FileNameStart(fileName) ? dot : -1;
}

}  // namespace

QString ExtractFilePath(const QString& fileName) { return fileName.left(FileNameStart(fileName)); }

QString ExtractFileName(const QString& fileName) { return fileName.mid(FileNameStart(fileName)); }

QString ExtractFileExt(const QString& fileName) {
  const qsizetype dot = ExtensionStart(fileName);
  return dot < 0 ? QString() : fileName.mid(dot);
}

QString RemoveFileExt(const QString& fileName) {
  const qsizetype dot = ExtensionStart(fileName);
  return dot < 0 ? fileName : fileName.left(dot);
}

}  // namespace platform
