// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parts of a file name, with this platform's separator '/'. They work on the
// name's bytes, so a name that is not valid UTF-8 splits the same way.

#include "platform/Path.h"

namespace platform {

inline constexpr char kPathDelimiter = '/';

// The folder of the running program's own file, with its '/' (links
// resolved, as the system knows it); empty where the system does not say.
TPath ProgramFolder();

// Everything up to and including the last '/'; empty when there is none.
TPath ExtractFilePath(const TPath& fileName);

// What follows the last '/' (the whole name when there is none).
TPath ExtractFileName(const TPath& fileName);

// From the last '.' of the file name part to its end, dot included; empty
// when the file name part has no '.'.
TPath ExtractFileExt(const TPath& fileName);

// `fileName` with its last extension (as ExtractFileExt finds it) removed.
TPath RemoveFileExt(const TPath& fileName);

// `folder` with a closing '/' (an empty folder stays empty).
TPath IncludeTrailingDelimiter(const TPath& folder);

// `fileName` from the root: a relative name joined to the working folder,
// then "." and empty parts dropped and each ".." taking the part before it
// away, by the name alone (as an editor's file URL wants it; links are
// not followed). Raises EFOpenError where the working folder is unknown.
TPath AbsolutePath(const TPath& fileName);

}  // namespace platform
