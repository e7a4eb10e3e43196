// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FileFolder.h"

#include "platform/Translate.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using platform::TPath;

namespace {

// Room between the main window and a chooser placed beside it.
constexpr int kPlacementGap = 8;
// How far a chooser that fits on neither side is moved from the main
// window's corner, so that window's title and first controls stay in view.
constexpr int kPlacementOffset = 48;
constexpr QSize kChooserSize{360, 420};

// Whether a typed path names a hidden folder (a component beginning with
// "."), which the tree then has to show.
bool NamesHiddenFolder(const QString& typed) {
  const QStringList parts = typed.split(u'/', Qt::SkipEmptyParts);
  return std::any_of(parts.begin(), parts.end(), [](const QString& part) {
    return part.startsWith(u'.') && part != QStringLiteral(".") && part != QStringLiteral("..");
  });
}

}  // namespace

QString ResolveTypedFolder(const QString& typed, const QString& base) {
  QString path = typed;
  if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
  return QDir::cleanPath(QDir(base).absoluteFilePath(path));
}

TFolderChooser::TFolderChooser(QWidget* mainWindow, const TPath& initialPath,
                               std::function<void(const std::optional<TPath>&)> done)
    : QDialog(mainWindow), initialPath_(initialPath), done_(std::move(done)) {
  setObjectName(QStringLiteral("BrowseForFolderDialog"));
  setWindowTitle(QCoreApplication::translate("FolderBrowser", "フォルダの参照"));
  setWindowModality(Qt::NonModal);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kChooserSize);

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QCoreApplication::translate("FileFolder", "フォルダを選択して下さい。"), this);
  title->setObjectName(QStringLiteral("Title"));
  title->setWordWrap(true);
  layout->addWidget(title);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusText"));
  status_->setTextFormat(Qt::PlainText);
  // A long path is cut at the chooser's edge rather than widening it off
  // the screen.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(status_);

  model_.setIconProvider(&icons_);
  ShowHiddenFolders(false);
  model_.setRootPath(QDir::rootPath());
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setModel(&model_);
  for (int column = 1; column < model_.columnCount(); ++column) tree_->hideColumn(column);
  tree_->header()->hide();
  layout->addWidget(tree_, 1);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { SelectionChanged(current); });
  // The model reads folders as they are opened: the selection can be
  // scrolled into view only once the folders above it are read.
  connect(&model_, &QFileSystemModel::directoryLoaded, this, [this] { ScrollToSelection(); });

  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("FolderEdit"));
  layout->addWidget(edit_);
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (NamesHiddenFolder(text)) ShowHiddenFolders(true);
    UpdateOk();
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("FolderBrowser", "キャンセル"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  UpdateOk();
  // Focus on the tree would make its first item current, which would be a
  // selection the user never made.
  edit_->setFocus();
  if (mainWindow) PlaceBeside(mainWindow->frameGeometry());
}

void TFolderChooser::done(int result) {
  QDialog::done(result);
  if (!done_) return;
  // Told once, whichever way the chooser ends.
  const auto tell = std::move(done_);
  done_ = nullptr;
  tell(result == QDialog::Accepted ? picked_ : std::nullopt);
}

void TFolderChooser::SetSelection(const TPath& folder) {
  const QString path = QString::fromUtf8(folder.Bytes());
  if (path.isEmpty() || !QFileInfo(path).isDir()) {
    selecting_.clear();
    tree_->selectionModel()->clearCurrentIndex();
    tree_->clearSelection();
    return;
  }
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (NamesHiddenFolder(absolute)) ShowHiddenFolders(true);
  selecting_ = absolute;
  tree_->setCurrentIndex(model_.index(absolute));
  ScrollToSelection();
}

void TFolderChooser::ScrollToSelection() {
  if (selecting_.isEmpty()) return;
  const QModelIndex index = model_.index(selecting_);
  if (!index.isValid()) return;
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);  // expands every folder above it
}

void TFolderChooser::SetStatusText(const QString& text) { status_->setText(text); }

QString TFolderChooser::StatusText() const { return status_->text(); }

void TFolderChooser::PlaceBeside(const QRect& main) {
  const QScreen* screen = QGuiApplication::screenAt(main.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  if (room.isValid()) setMaximumSize(room.size());
  QRect frame(QPoint(main.right() + 1 + kPlacementGap, main.top()), size());
  if (room.isValid() && !room.contains(frame)) {
    frame.moveRight(main.left() - 1 - kPlacementGap);
    if (!room.contains(frame)) frame.moveTopLeft(main.topLeft() + QPoint(kPlacementOffset, kPlacementOffset));
  }
  // Whatever the side, the whole chooser stays on the screen.
  if (room.isValid()) {
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
  }
  move(frame.topLeft());
}

void TFolderChooser::ShowHiddenFolders(bool show) {
  QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (show) filter |= QDir::Hidden;
  if (model_.filter() != filter) model_.setFilter(filter);
}

void TFolderChooser::SelectionChanged(const QModelIndex& current) {
  const QString path = current.isValid() ? model_.filePath(current) : QString();
  edit_->setText(path);
  UpdateOk();
  BrowseCallback(*this, TBrowseSelectionChanged{TPath::FromQt(path)}, initialPath_);
}

QString TFolderChooser::SelectedPath() const {
  const QModelIndex current = tree_->currentIndex();
  return current.isValid() ? model_.filePath(current) : QString();
}

// OK needs a folder to choose: a selection or a typed name.
void TFolderChooser::UpdateOk() { ok_->setEnabled(!edit_->text().isEmpty() || !SelectedPath().isEmpty()); }

void TFolderChooser::TryAccept() {
  const QString typed = edit_->text();
  if (typed.isEmpty()) {
    if (SelectedPath().isEmpty()) return;
    picked_ = TPath::FromQt(SelectedPath());
    accept();
    return;
  }
  // A typed name counts from the selected folder unless it is absolute.
  const QString resolved = ResolveTypedFolder(typed, SelectedPath().isEmpty() ? QDir::rootPath() : SelectedPath());
  if (QFileInfo(resolved).isDir()) {
    picked_ = TPath::FromQt(resolved);
    accept();
    return;
  }
  if (!BrowseCallback(*this, TBrowseValidateFailed{typed}, initialPath_)) reject();
}

TFolderChooser* BrowseFolder(QWidget* mainWindow, const TPath& initialPath,
                             std::function<void(const std::optional<TPath>&)> done) {
  auto* chooser = new TFolderChooser(mainWindow, initialPath, std::move(done));
  chooser->show();
  BrowseCallback(*chooser, TBrowseInitialized{}, initialPath);
  return chooser;
}

bool BrowseCallback(TFolderChooser& chooser, const TBrowseEvent& event, const TPath& initialPath) {
  if (std::holds_alternative<TBrowseInitialized>(event)) {
    chooser.SetSelection(initialPath);
  } else if (const auto* changed = std::get_if<TBrowseSelectionChanged>(&event)) {
    chooser.SetStatusText(changed->Folder.Display());
  } else if (const auto* failed = std::get_if<TBrowseValidateFailed>(&event)) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("Dialogs", "確認"), NoSuchFolderMessage(failed->Typed),
                    QMessageBox::Ok, &chooser);
    box.exec();
    return true;
  }
  return false;
}
