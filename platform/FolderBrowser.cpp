#include "platform/FolderBrowser.h"

#include "platform/Forms.h"
#include "platform/Translate.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace platform {
namespace {

// Room between the main window and a browser placed beside it.
constexpr int kPlacementGap = 8;
// How far a browser that fits on neither side is moved from the main
// window's corner, so that window's title and first controls stay in view.
constexpr int kPlacementOffset = 48;

// Whether a typed path names a hidden folder (a component beginning with
// "."), which the tree then has to show.
bool NamesHiddenFolder(const QString& typed) {
  const QStringList parts = typed.split(u'/', Qt::SkipEmptyParts);
  return std::any_of(parts.begin(), parts.end(), [](const QString& part) {
    return part.startsWith(u'.') && part != QStringLiteral(".") && part != QStringLiteral("..");
  });
}

class TBrowseDialog : public QDialog, public TFolderBrowser {
public:
  explicit TBrowseDialog(const TBrowseRequest& request) : request_(request) {
    setObjectName(QStringLiteral("BrowseForFolderDialog"));
    setWindowTitle(Translate("FolderBrowser", "フォルダの参照"));
    setWindowModality(Qt::NonModal);
    resize(360, 420);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(request.Title, this);
    title->setObjectName(QStringLiteral("Title"));
    title->setWordWrap(true);
    layout->addWidget(title);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setTextFormat(Qt::PlainText);
    status_->setVisible(request.StatusText);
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

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FolderEdit"));
    edit_->setVisible(request.EditBox);
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (NamesHiddenFolder(text)) ShowHiddenFolders(true);
      UpdateOk();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate("FolderBrowser", "キャンセル"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateOk();
    if (request.PlaceBeside) PlaceBeside(request.PlaceBeside->Widget()->frameGeometry());
  }

  // Runs the browser's own loop. Unlike exec(), this leaves every other
  // window enabled, as a browser without an owner should.
  std::optional<TPath> Run() {
    show();
    // Focus on the tree would make its first item current, which would be
    // a selection the user never made.
    edit_->setFocus();
    Notify(TBrowseInitialized{});
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (picked_.isNull()) return std::nullopt;
    return TPath::FromQt(picked_);
  }

  void SetSelection(const TPath& folder) override {
    const QString path = QString::fromUtf8(folder.Bytes());
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
      tree_->selectionModel()->clearCurrentIndex();
      tree_->clearSelection();
      return;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (NamesHiddenFolder(absolute)) ShowHiddenFolders(true);
    const QModelIndex index = model_.index(absolute);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);  // expands every folder above it
  }

  void SetStatusText(const QString& text) override { status_->setText(text); }

private:
  void PlaceBeside(const QRect& main) {
    const QScreen* screen = QGuiApplication::screenAt(main.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QRect frame(QPoint(main.right() + 1 + kPlacementGap, main.top()), size());
    if (room.isValid() && !room.contains(frame)) {
      frame.moveRight(main.left() - 1 - kPlacementGap);
      if (!room.contains(frame)) {
        frame.moveTopLeft(main.topLeft() + QPoint(kPlacementOffset, kPlacementOffset));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        frame.moveRight(std::min(frame.right(), room.right()));
      }
    }
    move(frame.topLeft());
  }

  void ShowHiddenFolders(bool show) {
    QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (show) filter |= QDir::Hidden;
    if (model_.filter() != filter) model_.setFilter(filter);
  }

  bool Notify(const TBrowseEvent& event) {
    return request_.Callback ? request_.Callback(*this, event) : false;
  }

  void SelectionChanged(const QModelIndex& current) {
    const QString path = current.isValid() ? model_.filePath(current) : QString();
    if (request_.EditBox) edit_->setText(path);
    UpdateOk();
    Notify(TBrowseSelectionChanged{TPath::FromQt(path)});
  }

  QString SelectedPath() const {
    const QModelIndex current = tree_->currentIndex();
    return current.isValid() ? model_.filePath(current) : QString();
  }

  QString TypedPath() const { return request_.EditBox ? edit_->text() : QString(); }

  // OK needs a folder to choose: a selection or a typed name.
  void UpdateOk() { ok_->setEnabled(!TypedPath().isEmpty() || !SelectedPath().isEmpty()); }

  void TryAccept() {
    const QString typed = TypedPath();
    if (typed.isEmpty()) {
      if (!SelectedPath().isEmpty()) Finish(SelectedPath());
      return;
    }
    // A typed name counts from the selected folder unless it is absolute.
    const QString base = SelectedPath().isEmpty() ? QDir::rootPath() : SelectedPath();
    const QString resolved = QDir::cleanPath(QDir(base).absoluteFilePath(typed));
    if (QFileInfo(resolved).isDir()) {
      Finish(resolved);
      return;
    }
    if (request_.Validate && Notify(TBrowseValidateFailed{typed})) return;
    reject();
  }

  void Finish(const QString& path) {
    picked_ = path;
    accept();
  }

  TBrowseRequest request_;
  QFileIconProvider icons_;  // the platform's folder icons, also without an icon theme
  QFileSystemModel model_;
  QTreeView* tree_;
  QLabel* status_;
  QLineEdit* edit_;
  QPushButton* ok_;
  QString picked_;
};

}  // namespace

std::optional<TPath> BrowseForFolder(const TBrowseRequest& request) {
  TBrowseDialog dialog(request);
  return dialog.Run();
}

}  // namespace platform
