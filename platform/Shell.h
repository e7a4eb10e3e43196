#pragma once
// Files dropped on a window from a file manager.

#include "platform/Path.h"
#include "platform/Window.h"

#include <vector>

namespace platform {

// Sent to a window that accepts files when local files are dropped on it;
// wParam is the drop's HDROP.
inline constexpr UINT WM_DROPFILES = 0x0233;

// The names of the files of one drop: full local paths, byte for byte as
// the file manager gave them, in its order, of any length.
struct TDropFiles {
  std::vector<TPath> FileNames;
  bool Finished = false;
};
using HDROP = TDropFiles*;

// Makes `window` (a form) a target for files dropped from a file manager.
void DragAcceptFiles(HWND window, bool accept);

// The number of files in the drop.
UINT DragQueryFileCount(HDROP drop);

// The full name of file `index` of the drop; empty when there is none.
TPath DragQueryFileW(HDROP drop, UINT index);

// Releases the drop. A handler that does not is covered: the form releases
// the drop after its handler returns.
void DragFinish(HDROP drop);

}  // namespace platform
