#pragma once
// Parts of a file name, with this platform's separator '/'.

#include <QString>

namespace platform {

inline constexpr char16_t kPathDelimiter = u'/';

// Everything up to and including the last '/'; empty when there is none.
QString ExtractFilePath(const QString& fileName);

// What follows the last '/' (the whole text when there is none).
QString ExtractFileName(const QString& fileName);

// From the last '.' of the file name part to its end, dot included; empty
// when the file name part has no '.'.
QString ExtractFileExt(const QString& fileName);

// `fileName` with its last extension (as ExtractFileExt finds it) removed.
QString RemoveFileExt(const QString& fileName);

}  // namespace platform
