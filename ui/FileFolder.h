// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The destination folder chooser: a tree of the file system's folders with
// a title, a status line showing the selected folder's path, and an edit
// box for a typed folder. It is not modal: the main window stays usable
// while it is open, and it closes with it.

#include "platform/Path.h"

#include <QDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>

#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// What the chooser tells BrowseCallback.
struct TBrowseInitialized {};  // the chooser is up, nothing selected yet
struct TBrowseSelectionChanged {
  platform::TPath Folder;  // the newly selected folder; empty when nothing is selected
};
struct TBrowseValidateFailed {
  QString Typed;  // the name typed in the edit box, as typed
};
using TBrowseEvent = std::variant<TBrowseInitialized, TBrowseSelectionChanged, TBrowseValidateFailed>;

class TFolderChooser : public QDialog {
  Q_OBJECT

public:
  // `done` is told the picked folder, or nothing when the user cancels or
  // the chooser closes otherwise; the chooser then deletes itself.
  TFolderChooser(QWidget* mainWindow, const platform::TPath& initialPath,
                 std::function<void(const std::optional<platform::TPath>&)> done);

  // Selects `folder`, expanding the tree down to it and scrolling it into
  // view; an empty path or one that is not a folder selects nothing.
  void SetSelection(const platform::TPath& folder);
  void SetStatusText(const QString& text);
  QString StatusText() const;

protected:
  void done(int result) override;

private:
  void PlaceBeside(const QRect& main);
  void ShowHiddenFolders(bool show);
  void SelectionChanged(const QModelIndex& current);
  void ScrollToSelection();
  QString SelectedPath() const;
  void UpdateOk();
  void TryAccept();

  platform::TPath initialPath_;
  std::function<void(const std::optional<platform::TPath>&)> done_;
  QFileIconProvider icons_;  // the platform's folder icons, also without an icon theme
  QFileSystemModel model_;
  QTreeView* tree_;
  QLabel* status_;
  QLineEdit* edit_;
  QPushButton* ok_;
  QString selecting_;  // a folder to scroll to once the tree has loaded down to it
  std::optional<platform::TPath> picked_;
};

// Opens the chooser beside `mainWindow` on `initialPath` (nothing selected
// when it is empty) and returns it; `done` is told the outcome.
TFolderChooser* BrowseFolder(QWidget* mainWindow, const platform::TPath& initialPath,
                             std::function<void(const std::optional<platform::TPath>&)> done);

// The chooser's answers: selects the initial folder once it is up, shows the
// selected folder's path in the status line, and refuses a typed folder that
// does not exist with a message over the chooser, keeping it open (true).
bool BrowseCallback(TFolderChooser& chooser, const TBrowseEvent& event, const platform::TPath& initialPath);

// A typed folder as the chooser takes it: "~" and "~/…" in the home folder,
// a relative name from `base`.
QString ResolveTypedFolder(const QString& typed, const QString& base);
