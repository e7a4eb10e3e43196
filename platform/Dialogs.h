#pragma once
// The file-open dialog and the message dialog.

#include "platform/Path.h"

#include <QString>

namespace platform {

// Asks the user for one existing file.
class TOpenDialog {
public:
  // "description|pattern", e.g. "WAVEファイル(*.wav)|*.wav"; more entries
  // may follow, each as another description|pattern pair.
  QString Filter;
  // The chosen file's full name once Execute() has returned true.
  TPath FileName;

  // Shows the dialog modally; true when the user confirmed a file.
  bool Execute();
};

enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// Shows `text` in a modal message box with one OK button, the icon of its
// type and the window system's title for it (確認 for a confirmation).
void MessageDlg(const QString& text, TMsgDlgType type);

}  // namespace platform
