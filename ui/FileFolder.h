#pragma once
// The destination folder chooser.

#include "platform/ShellBrowse.h"

#include <QString>

// Asks the user for a folder, opening on `initialPath` (nothing selected
// when it is empty). `result` becomes the picked folder's path; it keeps
// its value when the user cancels or the chooser cannot be shown.
void BrowseFolder(const QString& initialPath, QString& result);

// The browser's callback: selects the initial folder, shows the selected
// folder's path in the status line, and refuses a typed folder that does
// not exist with a message, keeping the browser open.
int BrowseCallback(platform::HWND window, platform::UINT msg, platform::LPARAM lParam,
                   platform::LPARAM data);
