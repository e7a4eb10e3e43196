#pragma once
// The destination folder chooser.

#include "platform/FolderBrowser.h"
#include "platform/Path.h"

#include <optional>

// Asks the user for a folder, opening beside the main window on
// `initialPath` (expanded down to it; nothing selected when it is empty).
// Gives the picked folder's path, or nothing when the user cancels.
std::optional<platform::TPath> BrowseFolder(const platform::TPath& initialPath);

// The browser's callback: selects the initial folder, shows the selected
// folder's path in the status line, and refuses a typed folder that does
// not exist with a message, keeping the browser open.
bool BrowseCallback(platform::TFolderBrowser& browser, const platform::TBrowseEvent& event,
                    const platform::TPath& initialPath);
