#pragma once
// Files dropped on a window from a file manager.

namespace platform {

class TForm;

// Makes `form` a target for files dropped from a file manager; its
// OnDropFiles receives them.
void DragAcceptFiles(TForm* form, bool accept);

}  // namespace platform
