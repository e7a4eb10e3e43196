/*
 * Shows a folder chooser made of Qt widgets and connects it to its caller through a plain function
 * callback and numbered messages. SHBrowseForFolderW builds the dialog on the stack and runs a
 * nested event loop until it is accepted or rejected. Meanwhile selections and failed typed names
 * go out to the callback, which gets the window's handle and can send messages back to set the
 * selection or the status line. An accepted path returns as a heap-allocated ITEMIDLIST that the
 * caller owns and gives back through the shared allocator.
 */
#include "platform/ShellBrowse.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace platform {
namespace {

// The browser's window. It answers the messages a callback sends it.
class TBrowseDialog : public QDialog, public TWindow {
public:
  explicit TBrowseDialog(const BROWSEINFOW& info) : info_(info) {
    setObjectName(QStringLiteral("BrowseForFolderDialog"));
    setWindowTitle(QStringLiteral("フォルダの参照"));
    setWindowModality(Qt::NonModal);
    resize(360, 420);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(info.lpszTitle ? QString::fromUtf16(info.lpszTitle) : QString(), this);
    title->setObjectName(QStringLiteral("Title"));
    title->setWordWrap(true);
    layout->addWidget(title);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setTextFormat(Qt::PlainText);
    status_->setVisible(info.ulFlags & BIF_STATUSTEXT);
    layout->addWidget(status_);

    model_.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    model_.setRootPath(RootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("FolderTree"));
    tree_->setModel(&model_);
    for (int column = 1; column < model_.columnCount(); ++column) tree_->hideColumn(column);
    tree_->header()->hide();
    layout->addWidget(tree_, 1);
    // setModel gives the tree a new selection model, so this connection has to come after it.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { SelectionChanged(current); });

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FolderEdit"));
    edit_->setVisible(info.ulFlags & BIF_EDITBOX);
    layout->addWidget(edit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    layout->addWidget(buttons);
    // OK goes through TryAccept instead of straight to accept, because an empty choice or the
    // callback can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

  // Runs the browser's own loop. Unlike exec(), this leaves every other
  // window enabled, as a browser without an owner should.
  LPITEMIDLIST Run() {
    show();
    // Focus on the tree would make its first item current, which would be
    // a selection the user never made.
    edit_->setFocus();
    // Sent once the widgets exist and before the loop starts, so the callback can set the first
    // selection and status text from here.
    Notify(BFFM_INITIALIZED, 0);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // picked_ stays null unless Finish ran, so a cancelled dialog returns nullptr.
    return picked_.isNull() ? nullptr : new ITEMIDLIST{picked_};
  }

  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case BFFM_SETSELECTIONW: {
        // A non-zero wParam marks lParam as a text pointer, zero as an item list pointer. A null
        // pointer of either kind gives an empty path, which clears the selection.
        const QString path = wParam ? TextFromParam(lParam)
                                    : (lParam ? reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam)->Path : QString());
        Select(path);
        return 1;
      }
      case BFFM_SETSTATUSTEXTW:
        status_->setText(TextFromParam(lParam));
        return 1;
      default:
        return 0;
    }
  }

private:
  QString RootPath() const {
    return info_.pidlRoot && !info_.pidlRoot->Path.isEmpty() ? info_.pidlRoot->Path : QDir::rootPath();
  }

  // Without a callback the answer is 0, so a typed folder that does not exist closes the dialog.
  int Notify(UINT msg, LPARAM lParam) {
    return info_.lpfn ? info_.lpfn(this, msg, lParam, info_.lParam) : 0;
  }

  void Select(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
      tree_->selectionModel()->clearCurrentIndex();
      tree_->clearSelection();
      return;
    }
    // Setting the current index runs SelectionChanged when the index differs, so a selection made
    // by the callback is reported back to it as well.
    const QModelIndex index = model_.index(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }

  void SelectionChanged(const QModelIndex& current) {
    const QString path = current.isValid() ? model_.filePath(current) : QString();
    if (info_.ulFlags & BIF_EDITBOX) edit_->setText(path);
    // The item lives on the stack for the duration of the callback; a callback that wants the path
    // later must copy it.
    ITEMIDLIST item{path};
    Notify(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
  }

  QString SelectedPath() const {
    const QModelIndex current = tree_->currentIndex();
    return current.isValid() ? model_.filePath(current) : QString();
  }

  void TryAccept() {
    const QString typed = (info_.ulFlags & BIF_EDITBOX) ? edit_->text() : QString();
    if (typed.isEmpty()) {
      // With nothing typed and nothing selected, OK does nothing and the dialog stays open.
      if (SelectedPath().isEmpty()) return;
      Finish(SelectedPath());
      return;
    }
    // A typed name counts from the selected folder unless it is absolute.
    const QString base = SelectedPath().isEmpty() ? RootPath() : SelectedPath();
    // With "/home" selected, "music/../new" resolves to "/home/new", while "/tmp" ignores the
    // base. A selection puts its full path in the edit box, so accepting it unedited resolves to
    // that same folder.
    const QString resolved = QDir::cleanPath(QDir(base).absoluteFilePath(typed));
    if (QFileInfo(resolved).isDir()) {
      Finish(resolved);
      return;
    }
    // The callback gets the name as typed, not the resolved path. An answer of 0 falls through to
    // reject, which the caller cannot tell from a cancel.
    if ((info_.ulFlags & BIF_VALIDATE) && Notify(BFFM_VALIDATEFAILEDW, TextParam(typed)) != 0) return;
    reject();
  }

  void Finish(const QString& path) {
    picked_ = path;
    // The root has no file name, so picking "/" stores an empty display name.
    if (info_.pszDisplayName) *info_.pszDisplayName = QFileInfo(path).fileName();
    accept();
  }

  // The structure is copied but its pointers are not followed: the root item and the display name
  // string must outlive Run.
  BROWSEINFOW info_;
  QFileSystemModel model_;
  QTreeView* tree_;
  QLabel* status_;
  QLineEdit* edit_;
  QString picked_;
};

IMalloc theAllocator;

}  // namespace

// The block must be an ITEMIDLIST made with new, since delete also destroys its QString; null is
// accepted.
void IMalloc::Free(void* block) { delete static_cast<ITEMIDLIST*>(block); }

std::uint32_t IMalloc::Release() { return 1; }  // one shared allocator, never freed

HRESULT SHGetMalloc(IMalloc** allocator) {
  if (!allocator) return E_FAIL;
  *allocator = &theAllocator;
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* item) {
  if (!item || folder != CSIDL_DESKTOP) return E_FAIL;
  *item = new ITEMIDLIST{QDir::rootPath()};
  return S_OK;
}

LPITEMIDLIST SHBrowseForFolderW(const BROWSEINFOW* info) {
  if (!info) return nullptr;
  TBrowseDialog dialog(*info);
  return dialog.Run();
}

bool SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, QString& path) {
  path = item ? item->Path : QString();
  return !path.isEmpty();
}

}  // namespace platform
