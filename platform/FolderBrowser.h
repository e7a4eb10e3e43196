#pragma once
// The folder browser: a chooser of a folder of the file system, with a
// title, a status line, an edit box for a typed folder, and a callback told
// of its start, of each new selection and of a typed folder that does not
// exist. It has no owner window: every other window stays usable meanwhile.

#include "platform/Path.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace platform {

class TForm;

// What the browser tells its callback.
struct TBrowseInitialized {};  // the browser is up, nothing selected yet
struct TBrowseSelectionChanged {
  TPath Folder;  // the newly selected folder; empty when nothing is selected
};
struct TBrowseValidateFailed {
  QString Typed;  // the name typed in the edit box, as typed
};
using TBrowseEvent = std::variant<TBrowseInitialized, TBrowseSelectionChanged, TBrowseValidateFailed>;

// The browser as its callback sees it.
class TFolderBrowser {
public:
  // Selects `folder`, expanding the tree down to it; an empty path or one
  // that is not a folder selects nothing.
  virtual void SetSelection(const TPath& folder) = 0;
  virtual void SetStatusText(const QString& text) = 0;

protected:
  ~TFolderBrowser() = default;
};

// Answers one event. For TBrowseValidateFailed, true keeps the browser open
// for a corrected name and false closes it as cancelled; otherwise the
// result is not used.
using TBrowseCallback = std::function<bool(TFolderBrowser& browser, const TBrowseEvent& event)>;

struct TBrowseRequest {
  QString Title;           // shown above the tree
  bool StatusText = false; // a status line the callback can set
  bool EditBox = false;    // an edit box for a typed folder
  bool Validate = false;   // tell the callback of a typed name that is no folder
  TBrowseCallback Callback;
  // The browser opens beside this window (not over it), without being
  // owned by it; null centres it on the screen.
  const TForm* PlaceBeside = nullptr;
};

// Shows the browser until the user picks a folder (its path) or cancels
// (nothing).
std::optional<TPath> BrowseForFolder(const TBrowseRequest& request);

}  // namespace platform
