// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DayWindow.h"

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/PathParts.h"
#include "plan/PlanJson.h"
#include "plan/ProgressLine.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

using platform::TPath;

namespace {

// Lets a user set up a day, runs the command line to measure or write it, and shows the outcome in
// a table, a picture and a plot. The lists and check boxes are read into a TDaySetup, whose
// argument list StartRun hands to a job; when that ends, the callback from Measure or Write fills
// model_ or marks its rows. measured_ tells whether the table still belongs to the day as set up,
// and EnableControls follows each change of state. Cancel, also reached by closing or destroying
// the window, ends the run and removes what it left.
constexpr int kPathRole = Qt::UserRole;  // a row's paths, a QByteArrayList
constexpr int kStateColumnWidth = 320;

// The day window's own settings: the last folders, its size and its
// splitters. The main window keeps none; this file is the day window's.
std::unique_ptr<QSettings> DaySettings() {
  // Opened anew for each use: the object writes its changes when it is destroyed, so callers keep
  // it just for the length of one method.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(folder + QStringLiteral("/varnelo/day-window.conf"), QSettings::IniFormat);
}

namespace setting {
const QString kGeometry = QStringLiteral("window/geometry"), kSplitter = QStringLiteral("window/splitter"),
              kPictures = QStringLiteral("window/pictures"), kHeader = QStringLiteral("window/table"),
              kDestination = QStringLiteral("folders/destination"), kCameras = QStringLiteral("folders/cameras"),
              kTakes = QStringLiteral("folders/takes");
}  // namespace setting

QPushButton* Button(const QString& caption, const QString& accessibleName) {
  auto* button = new QPushButton(caption);
  button->setAccessibleName(accessibleName);
  button->setAutoDefault(true);  // Enter presses it when focused, as Space does
  return button;
}

QCheckBox* Check(const QString& caption) {
  auto* box = new QCheckBox(caption);
  box->setAccessibleName(caption);
  return box;
}

TPath WithDelimiter(const TPath& folder) { return platform::IncludeTrailingDelimiter(folder); }

}  // namespace

// ---------------------------------------------------------------------------

TPathList::TPathList(QWidget* parent, TOf of) : QListWidget(parent), of_(of) {
  setAcceptDrops(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The order of the cameras matters, as the first one is followed, so their rows can be dragged
  // about. The takes' list just receives drops.
  if (of == TOf::Cameras) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Without this a row dragged within the list could be copied, and one camera would stand there
    // twice.
    setDefaultDropAction(Qt::MoveAction);
  } else {
    setDragDropMode(QAbstractItemView::DropOnly);
  }
  connect(model(), &QAbstractItemModel::rowsMoved, this, &TPathList::Changed);
}

// One inner list for each row, which for the cameras means one camera. The paths come from the
// bytes kept with the item, not from its caption, so a name that does not display faithfully still
// leads to its file.
std::vector<std::vector<TPath>> TPathList::Rows() const {
  std::vector<std::vector<TPath>> rows;
  for (int i = 0; i < count(); ++i) {
    std::vector<TPath>& row = rows.emplace_back();
    for (const QByteArray& bytes : item(i)->data(kPathRole).value<QByteArrayList>()) row.push_back(TPath::FromBytes(bytes));
  }
  return rows;
}

std::vector<TPath> TPathList::Paths() const {
  std::vector<TPath> paths;
  for (const std::vector<TPath>& row : Rows()) paths.insert(paths.end(), row.begin(), row.end());
  return paths;
}

// Puts the given paths into one row, leaving out those the list already has in any row and repeats
// among the given. With A listed, adding A, B, B and C makes one row of B and C.
void TPathList::Add(const std::vector<TPath>& given) {
  const std::vector<TPath> known = Paths();
  QByteArrayList bytes;
  QStringList shown;
  for (const TPath& path : given) {
    if (std::find(known.begin(), known.end(), path) != known.end() || bytes.contains(path.Bytes())) continue;
    bytes << path.Bytes();
    shown << path.Display();
  }
  // Nothing new makes no row and no signal, so dropping a known file again does not void the
  // measurement.
  if (bytes.isEmpty()) return;
  // An item made with the list as its parent appends itself and belongs to the list.
  auto* row = new QListWidgetItem(shown.join(QStringLiteral(", ")), this);
  row->setData(kPathRole, QVariant::fromValue(bytes));
  row->setToolTip(shown.join(u'\n'));
  setCurrentItem(row);
  emit Changed();
}

// Decides what shares a row. For the cameras, files given at once become one row, that is one
// camera, while each folder gets its own; for the takes each path has its own row. Dropping folder
// F with clips a and b on the cameras gives F, then "a, b".
void TPathList::AddTogether(const std::vector<TPath>& paths) {
  std::vector<TPath> files;
  for (const TPath& path : paths) {
    if (of_ == TOf::Cameras && !platform::IsFolder(path)) files.push_back(path);
    else Add(path);
  }
  Add(files);
}

// The signal after the loop is needed for an empty list, where no Add is there to tell of the
// change.
void TPathList::SetRows(const std::vector<std::vector<TPath>>& rows) {
  clear();
  for (const std::vector<TPath>& row : rows) Add(row);
  emit Changed();
}

void TPathList::RemoveChosen() {
  const int row = currentRow();
  if (row < 0) return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete takeItem(row);
  emit Changed();
}

// Moves the chosen row by `by` places, or does nothing where that would leave the list. The target
// counts after the row is taken out: in A, B, C, moving B by 1 leaves A, C and inserts at 2,
// giving A, C, B.
void TPathList::MoveChosen(int by) {
  const int row = currentRow(), to = row + by;
  if (row < 0 || to < 0 || to >= count()) return;
  QListWidgetItem* moved = takeItem(row);
  insertItem(to, moved);
  setCurrentRow(to);
  emit Changed();
}

// A drag of the list's own row is left to QListWidget, which does the reordering. Anything from
// outside is taken if it holds local files and the list is enabled, which it is not during a run.
void TPathList::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this) return QListWidget::dragEnterEvent(event);
  if (isEnabled() && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
  else event->ignore();
}

// Asked again while the drag moves over the list: the base class judges by its own kinds of data
// and could refuse the files accepted on entering.
void TPathList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this) return QListWidget::dragMoveEvent(event);
  if (isEnabled() && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
  else event->ignore();
}

void TPathList::dropEvent(QDropEvent* event) {
  if (event->source() == this) {
    QListWidget::dropEvent(event);
    emit Changed();
    return;
  }
  const std::vector<TPath> files = LocalFiles(event->mimeData());
  if (!isEnabled() || files.empty()) return event->ignore();
  event->acceptProposedAction();
  std::vector<TPath> dropped;
  // Names are made absolute before Add compares them with those already listed, so one file is not
  // taken for two.
  for (const TPath& file : files) dropped.push_back(AbsoluteName(file));
  AddTogether(dropped);
}

// Both keys remove the chosen row, as the button does; other keys keep the list's own handling.
void TPathList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    RemoveChosen();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

TDayWindow::TDayWindow(QWidget* parent) : QWidget(parent, Qt::Window), commandLine_(CommandLineProgram()) {
  setObjectName(QStringLiteral("DayWindow"));
  setWindowTitle(QCoreApplication::translate("DayWindow", "一日の同期 — Varnelo"));
  setWindowIcon(QIcon(QStringLiteral(":/varnelo.png")));
  // The order matters: RestoreSettings works on the splitters and the destination's label, which
  // MakeControls creates, and EnableControls then judges the state they leave.
  MakeControls();
  RestoreSettings();
  EnableControls();
}

TDayWindow::~TDayWindow() {
  // A run still going when the window goes ends as 中止 ends it.
  Cancel();
  // Cancel returns at once where no run is going on. A folder still noted from a run that ended by
  // an exception is removed here.
  RemoveMadeMuxFolder();
}

// Creates the widgets, arranges them, sets the tab order and connects the signals, in that order:
// the later steps use pointers the earlier ones set. Called once, from the constructor.
void TDayWindow::MakeControls() {
  CamerasLabel = new QLabel(QCoreApplication::translate("DayWindow", "カメラ（最初のカメラの時計に合わせます）"));
  CameraList = new TPathList(this, TPathList::TOf::Cameras);
  CameraList->setAccessibleName(QCoreApplication::translate("DayWindow", "カメラ"));
  CamerasLabel->setBuddy(CameraList);
  AddCameraFolderButton = Button(QCoreApplication::translate("DayWindow", "フォルダを参照…"), QCoreApplication::translate("DayWindow", "カメラのフォルダを参照"));
  AddCameraFileButton = Button(QCoreApplication::translate("DayWindow", "ファイルを参照…"), QCoreApplication::translate("DayWindow", "カメラのファイルを参照"));
  CameraUpButton = Button(QCoreApplication::translate("DayWindow", "上へ"), QCoreApplication::translate("DayWindow", "カメラを上へ"));
  CameraDownButton = Button(QCoreApplication::translate("DayWindow", "下へ"), QCoreApplication::translate("DayWindow", "カメラを下へ"));
  RemoveCameraButton = Button(QCoreApplication::translate("DayWindow", "削除"), QCoreApplication::translate("DayWindow", "カメラを削除"));
  TakesLabel = new QLabel(QCoreApplication::translate("DayWindow", "テイク（ファイルかフォルダ）"));
  TakeList = new TPathList(this, TPathList::TOf::Takes);
  TakeList->setAccessibleName(QCoreApplication::translate("DayWindow", "テイク"));
  TakesLabel->setBuddy(TakeList);
  AddTakeFolderButton = Button(QCoreApplication::translate("DayWindow", "フォルダを参照…"), QCoreApplication::translate("DayWindow", "テイクのフォルダを参照"));
  AddTakeFileButton = Button(QCoreApplication::translate("DayWindow", "ファイルを参照…"), QCoreApplication::translate("DayWindow", "テイクのファイルを参照"));
  RemoveTakeButton = Button(QCoreApplication::translate("DayWindow", "削除"), QCoreApplication::translate("DayWindow", "テイクを削除"));
  DestinationLabel = new QLabel(QCoreApplication::translate("Unit1", "保存先フォルダ"));
  DestinationPath = new TPathLabel(this);
  DestinationPath->setAccessibleName(DestinationLabel->text());
  DestinationPath->setMinimumWidth(200);
  DestinationButton = Button(QCoreApplication::translate("Unit1", "参照"), QCoreApplication::translate("DayWindow", "保存先フォルダを参照"));
  for (std::size_t i = 0; i < kTimelineForms.size(); ++i)
    TimelineChecks[i] = Check(QString::fromLatin1(kTimelineForms[i].Caption));
  MuxCheck = Check(QCoreApplication::translate("DayWindow", "同期したクリップ (MOV)"));
  SmoothCheck = Check(QCoreApplication::translate("Unit1", "編集点を目立たなく"));
  KeepTimecodeCheck = Check(QCoreApplication::translate("DayWindow", "テイクのタイムコードのまま"));
  MeasureButton = Button(QCoreApplication::translate("DayWindow", "照合"), QCoreApplication::translate("DayWindow", "照合"));
  WriteButton = Button(QCoreApplication::translate("DayWindow", "書き出し"), QCoreApplication::translate("DayWindow", "書き出し"));
  CancelButton = Button(QCoreApplication::translate("DayWindow", "中止"), QCoreApplication::translate("DayWindow", "中止"));
  OpenFolderButton = Button(QCoreApplication::translate("DayWindow", "フォルダを開く"), QCoreApplication::translate("DayWindow", "保存先フォルダを開く"));
  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->setAccessibleName(QCoreApplication::translate("DayWindow", "進み具合"));
  StatusLabel = new QLabel(this);
  // The status carries file names and the command line's own words; as plain text, a "<" among
  // them is not taken for markup.
  StatusLabel->setTextFormat(Qt::PlainText);
  StatusLabel->setWordWrap(true);
  StatusLabel->setAccessibleName(QCoreApplication::translate("DayWindow", "状況"));

  // The table shows model_ through this proxy, so a row number of the view is not one of the model
  // once a header is clicked. ModelRow, ShowChosen and ChooseSource translate between the two.
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(&model_);
  sorted_->setSortRole(TDayModel::kSortRole);
  Table = new QTableView(this);
  Table->setModel(sorted_);
  Table->setSortingEnabled(true);
  Table->sortByColumn(-1, Qt::AscendingOrder);  // in the command line's order until a header is clicked
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->setAlternatingRowColors(true);
  Table->setWordWrap(false);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Table->setContextMenuPolicy(Qt::CustomContextMenu);
  Table->setAccessibleName(QCoreApplication::translate("DayWindow", "照合の結果"));
  // The table would handle Ctrl+C itself and copy a single cell, so the window looks at its keys
  // first, in eventFilter.
  Table->installEventFilter(this);
  Picture = new TDayPicture(this);
  Picture->setAccessibleName(QCoreApplication::translate("DayWindow", "一日の図"));
  Picture->setMinimumHeight(120);
  Picture->setFocusPolicy(Qt::NoFocus);  // the table holds the same, for the keyboard
  Plot = new TAlignmentPlot(this);
  Plot->setAccessibleName(QCoreApplication::translate("DayWindow", "照合の図"));
  Plot->setMinimumSize(240, 160);
  Plot->setFocusPolicy(Qt::NoFocus);

  // The setup: cameras and takes side by side, each with its buttons.
  auto* setup = new QWidget(this);
  auto* grid = new QGridLayout(setup);
  grid->addWidget(CamerasLabel, 0, 0);
  grid->addWidget(CameraList, 1, 0);
  auto* cameraButtons = new QVBoxLayout;
  for (QPushButton* b : {AddCameraFolderButton, AddCameraFileButton, CameraUpButton, CameraDownButton, RemoveCameraButton})
    cameraButtons->addWidget(b);
  cameraButtons->addStretch();
  grid->addLayout(cameraButtons, 1, 1);
  grid->addWidget(TakesLabel, 0, 2);
  grid->addWidget(TakeList, 1, 2);
  auto* takeButtons = new QVBoxLayout;
  for (QPushButton* b : {AddTakeFolderButton, AddTakeFileButton, RemoveTakeButton}) takeButtons->addWidget(b);
  takeButtons->addStretch();
  grid->addLayout(takeButtons, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  auto* destination = new QHBoxLayout;
  destination->addWidget(DestinationLabel);
  destination->addWidget(DestinationPath, 1);
  destination->addWidget(DestinationButton);
  grid->addLayout(destination, 2, 0, 1, 4);
  auto* forms = new QHBoxLayout;
  forms->addWidget(new QLabel(QCoreApplication::translate("DayWindow", "タイムライン:")));
  for (QCheckBox* c : TimelineChecks) forms->addWidget(c);
  forms->addStretch();
  grid->addLayout(forms, 3, 0, 1, 4);
  auto* options = new QHBoxLayout;
  for (QCheckBox* c : {MuxCheck, SmoothCheck, KeepTimecodeCheck}) options->addWidget(c);
  options->addStretch();
  grid->addLayout(options, 4, 0, 1, 4);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {MeasureButton, WriteButton, CancelButton}) actions->addWidget(b);
  actions->addWidget(Progress, 1);
  actions->addWidget(OpenFolderButton);
  grid->addLayout(actions, 5, 0, 1, 4);
  grid->addWidget(StatusLabel, 6, 0, 1, 4);

  // The lists show a few rows and scroll; the table takes the height.
  for (TPathList* list : {CameraList, TakeList}) list->setMaximumHeight(list->fontMetrics().height() * 7);
  // Maximum stops the setup from growing past its size hint, so that a taller window gives its
  // height to the table.
  setup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(setup);
  topLayout->addWidget(Table, 1);
  PictureSplitter = new QSplitter(Qt::Horizontal, this);
  PictureSplitter->addWidget(Picture);
  PictureSplitter->addWidget(Plot);
  PictureSplitter->setStretchFactor(0, 3);
  PictureSplitter->setStretchFactor(1, 1);
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->addWidget(top);
  Splitter->addWidget(PictureSplitter);
  Splitter->setStretchFactor(0, 3);
  Splitter->setStretchFactor(1, 2);
  Splitter->setChildrenCollapsible(false);
  // First sizes, for a window with no settings yet; RestoreSettings replaces them where a state
  // was saved.
  Splitter->setSizes({480, 240});
  PictureSplitter->setSizes({640, 340});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter);
  resize(1000, 720);
  // Tab goes as the eye does: the cameras, the takes, the destination, the
  // forms, the actions, the table.
  QWidget* last = CameraList;
  std::vector<QWidget*> order{AddCameraFolderButton, AddCameraFileButton, CameraUpButton, CameraDownButton,
                              RemoveCameraButton, TakeList, AddTakeFolderButton, AddTakeFileButton, RemoveTakeButton,
                              DestinationButton};
  order.insert(order.end(), TimelineChecks.begin(), TimelineChecks.end());
  order.insert(order.end(), {MuxCheck, SmoothCheck, KeepTimecodeCheck, MeasureButton, WriteButton, CancelButton,
                             OpenFolderButton, Table});
  for (QWidget* next : order) {
    // setTabOrder links two widgets at a time, so the chain is built from each widget to the next;
    // a new control has to be put into `order` at its place.
    setTabOrder(last, next);
    last = next;
  }

  // A change of the day leaves the table showing a day that is no longer.
  const auto changed = [this] {
    // The rows stay in view, but Write will clear them before it runs, since they may not match
    // the files it produces.
    measured_ = false;
    EnableControls();
  };
  connect(CameraList, &TPathList::Changed, this, changed);
  connect(TakeList, &TPathList::Changed, this, changed);
  // The buttons that move and remove depend on the current row, so they are judged anew when it
  // changes; the measurement is not touched.
  connect(CameraList, &QListWidget::currentRowChanged, this, [this] { EnableControls(); });
  connect(TakeList, &QListWidget::currentRowChanged, this, [this] { EnableControls(); });
  // Just these two boxes void a measurement, as they are among the words of the --plan run. The
  // timeline forms and the synced clips are passed to the writing run alone.
  for (QCheckBox* c : {SmoothCheck, KeepTimecodeCheck}) connect(c, &QCheckBox::toggled, this, changed);
  connect(AddCameraFolderButton, &QPushButton::clicked, this, [this] {
    const TPath folder = BrowseFolder(setting::kCameras, QCoreApplication::translate("DayWindow", "カメラのフォルダ"));
    if (!folder.IsEmpty()) CameraList->Add(folder);
  });
  connect(AddCameraFileButton, &QPushButton::clicked, this, [this] {
    CameraList->AddTogether(BrowseFiles(setting::kCameras, QCoreApplication::translate("DayWindow", "カメラのファイル"), {}));
  });
  connect(CameraUpButton, &QPushButton::clicked, this, [this] { CameraList->MoveChosen(-1); });
  connect(CameraDownButton, &QPushButton::clicked, this, [this] { CameraList->MoveChosen(1); });
  connect(RemoveCameraButton, &QPushButton::clicked, CameraList, &TPathList::RemoveChosen);
  connect(AddTakeFolderButton, &QPushButton::clicked, this, [this] {
    const TPath folder = BrowseFolder(setting::kTakes, QCoreApplication::translate("DayWindow", "テイクのフォルダ"));
    if (!folder.IsEmpty()) TakeList->Add(folder);
  });
  connect(AddTakeFileButton, &QPushButton::clicked, this, [this] {
    TakeList->AddTogether(BrowseFiles(setting::kTakes, QCoreApplication::translate("DayWindow", "テイクのファイル"),
                                      QCoreApplication::translate("DayWindow", "WAV ファイル (*.wav *.WAV)")));
  });
  connect(RemoveTakeButton, &QPushButton::clicked, TakeList, &TPathList::RemoveChosen);
  connect(DestinationButton, &QPushButton::clicked, this, [this] {
    const TPath folder = BrowseFolder(setting::kDestination, DestinationLabel->text());
    if (!folder.IsEmpty()) SetDestination(folder);
  });
  connect(MeasureButton, &QPushButton::clicked, this, &TDayWindow::Measure);
  connect(WriteButton, &QPushButton::clicked, this, &TDayWindow::Write);
  connect(CancelButton, &QPushButton::clicked, this, &TDayWindow::Cancel);
  connect(OpenFolderButton, &QPushButton::clicked, this, &TDayWindow::OpenFolder);
  // The selection model is created by setModel above, so this connection has to come after it, and
  // a later setModel would leave it tied to the old one.
  connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowChosen(); });
  connect(Table, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QCoreApplication::translate("DayWindow", "行をコピー"), this, &TDayWindow::CopyChosenRows);
    // The signal gives the position within the viewport, below the header, so it is mapped from
    // there.
    menu.exec(Table->viewport()->mapToGlobal(at));
  });
  connect(Picture, &TDayPicture::BarClicked, this, &TDayWindow::ChooseSource);
}

// Takes the day from the controls as they stand at this moment. The result is a copy, so a run can
// keep it whatever the controls do later.
TDaySetup TDayWindow::Setup() const {
  TDaySetup day;
  day.Cameras = CameraList->Rows();
  day.Takes = TakeList->Paths();
  day.Destination = destination_;
  for (std::size_t i = 0; i < kTimelineForms.size(); ++i) day.Timelines[i] = TimelineChecks[i]->isChecked();
  day.Mux = MuxCheck->isChecked();
  day.Smooth = SmoothCheck->isChecked();
  day.KeepTimecode = KeepTimecodeCheck->isChecked();
  return day;
}

void TDayWindow::SetDestination(const TPath& folder) {
  // TimelineFile and MuxFolder append names straight to the folder, so it must end with its
  // delimiter; an empty path stays empty, since that means no destination.
  destination_ = folder.IsEmpty() ? folder : WithDelimiter(folder);
  DestinationPath->SetCaption(destination_.Display());
  // The plan names the copies inside the destination, and Write compares those names with what the
  // run reports, so another folder voids the measurement.
  measured_ = false;
  EnableControls();
}

// The one place where the controls are switched on or off, to be called after any change of the
// lists, the destination or the run. The inputs are locked during a run, which also lets Cancel
// read the same day from them that the run was given.
void TDayWindow::EnableControls() {
  const bool idle = !Busy();
  for (QWidget* w : std::initializer_list<QWidget*>{CameraList, AddCameraFolderButton, AddCameraFileButton, TakeList,
                                                     AddTakeFolderButton, AddTakeFileButton, DestinationButton, MuxCheck,
                                                     SmoothCheck, KeepTimecodeCheck})
    w->setEnabled(idle);
  for (QCheckBox* c : TimelineChecks) c->setEnabled(idle);
  const int camera = CameraList->currentRow();
  CameraUpButton->setEnabled(idle && camera > 0);
  // With three cameras, rows 0 and 1 can go down and row 2 cannot; with no current row, which is
  // -1, both directions are off.
  CameraDownButton->setEnabled(idle && camera >= 0 && camera + 1 < CameraList->count());
  RemoveCameraButton->setEnabled(idle && camera >= 0);
  RemoveTakeButton->setEnabled(idle && TakeList->currentRow() >= 0);
  const bool day = CameraList->count() > 0 && TakeList->count() > 0;
  MeasureButton->setEnabled(idle && day);
  // Measuring does without a destination; writing needs one.
  WriteButton->setEnabled(idle && day && !destination_.IsEmpty());
  CancelButton->setEnabled(!idle);
  OpenFolderButton->setEnabled(!destination_.IsEmpty());
}

QString TDayWindow::StatusText() const { return StatusLabel->text(); }

void TDayWindow::SetStatus(const QString& text, int percent) {
  SetReadText(StatusLabel, text);
  // A negative percentage changes the text and leaves the bar where it is.
  if (percent >= 0) Progress->setValue(percent);
}

int TDayWindow::ModelRow(int viewRow) const { return sorted_->mapToSource(sorted_->index(viewRow, 0)).row(); }

// Plots the alignment of the table's current row. Rows without a plan, such as refused takes and
// clips, and plans without an alignment clear the plot, so that it does not go on showing another
// take.
void TDayWindow::ShowChosen() {
  const QModelIndex current = Table->selectionModel()->currentIndex();
  const int row = current.isValid() ? sorted_->mapToSource(current).row() : -1;
  if (row < 0 || row >= static_cast<int>(model_.Rows().size()) || !model_.Rows()[static_cast<std::size_t>(row)].File)
    return Plot->Clear();
  const plan::TFilePlan& p = model_.Day().Files[*model_.Rows()[static_cast<std::size_t>(row)].File];
  if (!p.Align) return Plot->Clear();
  std::vector<TPlotWindow> windows;
  // The plot gets its own small records, so it does not depend on model_, which the next run
  // clears.
  for (const plan::TWindow& w : p.Align->Windows) windows.push_back({w.At, w.LagSeconds, w.Used});
  Plot->Show(windows, p.Align->OffsetSeconds, p.Align->DriftPpm,
             p.Rate ? static_cast<double>(p.FramesBefore) / static_cast<double>(p.Rate) : 0);
}

// Answers a press on a bar. The source is looked up in the model and mapped to the view's row;
// making it current sets off ShowChosen through the selection's signal. A matched clip has a bar
// but no row of its own, so a press on it changes nothing.
void TDayWindow::ChooseSource(const QString& source) {
  const std::optional<int> row = model_.RowOf(source);
  if (!row) return;
  const QModelIndex at = sorted_->mapFromSource(model_.index(*row, 0));
  Table->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Table->scrollTo(at);
}

void TDayWindow::CopyChosenRows() {
  // A set puts the rows into the order seen on screen; the selection may list them in the order
  // they were chosen.
  std::set<int> rows;
  for (const QModelIndex& i : Table->selectionModel()->selectedRows()) rows.insert(i.row());
  QStringList lines;
  for (const int viewRow : rows) lines << model_.RowText(ModelRow(viewRow));
  if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

void TDayWindow::keyPressEvent(QKeyEvent* event) {
  // The cancel key ends a run where there is one; otherwise it goes on to the base class like
  // other keys.
  if (event->matches(QKeySequence::Cancel) && Busy()) return Cancel();
  QWidget::keyPressEvent(event);
}

bool TDayWindow::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+C in the table copies the chosen rows whole, not one cell.
  if (watched == Table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopyChosenRows();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Runs the command line as a job and calls `done` with its result, unless the job ends in an
// exception, whose message becomes the status instead. Either way EndRun follows. `done` therefore
// has to judge the exit code itself, since RunCommandLineToEnd returns a failed run as it ended.
void TDayWindow::StartRun(const std::vector<TPath>& args, std::function<void(const TCommandLineRun&)> done) {
  const TPath program = commandLine_;
  // Shared by the job, which fills it, and the closing callback, which reads it, so it lives on
  // after this method returns.
  auto run = std::make_shared<TCommandLineRun>();
  // Cancel compares this with a timeline's time of change to tell the run's file from an older
  // one, so it is taken before the run can write.
  runStarted_ = QDateTime::currentDateTime();
  // A new list for each run, held by the job and by the window: the job adds output lines as they
  // come, and Cancel reads them to know which finished files to remove.
  runWrote_ = std::make_shared<std::vector<QByteArray>>();
  jobs_.Start(
      [bar = Progress, program, args, run, wrote = runWrote_](const TJobRunner::TCalls& calls) {
        *run = RunCommandLineToEnd(
            program, args,
            [&](const QString& word, int percent) {
              calls.Show(word.isEmpty() ? DayWritingMessage(percent) : DayMeasuringMessage(word, percent));
              // The job does not touch the bar itself: invokeMethod with the bar as its context
              // passes the call to the thread the bar lives in.
              QMetaObject::invokeMethod(bar, [bar, percent] { bar->setValue(percent); });
            },
            calls.Check, [&](const QByteArray& line) { wrote->push_back(line); });
      },
      [this](const QString& text) { SetReadText(StatusLabel, text); },
      [this, run, done](std::exception_ptr error) {
        if (error) {
          try {
            // Rethrown just to reach the message: a platform::Exception has it as Unicode text,
            // while another standard exception's what() is read in the local encoding.
            std::rethrow_exception(error);
          } catch (const platform::Exception& e) {
            SetStatus(DayFailedMessage(e.Message()), 0);
          } catch (const std::exception& e) {
            SetStatus(DayFailedMessage(QString::fromLocal8Bit(e.what())), 0);
          }
        } else {
          // The result is shown before EndRun, so whoever listens to RunFinished finds the table
          // and the status already up to date.
          done(*run);
        }
        EndRun();
      });
  // After the start, so that the inputs are locked and 中止 becomes available.
  EnableControls();
}

// The common end of finished, failed and cancelled runs: the controls are judged anew first, then
// the signal is sent.
void TDayWindow::EndRun() {
  EnableControls();
  emit RunFinished();
}

void TDayWindow::Measure() {
  if (Busy()) return;
  if (CameraList->count() == 0) return SetStatus(NoCamerasMessage());
  if (TakeList->count() == 0) return SetStatus(NoTakesMessage());
  std::vector<TPath> args;
  try {
    // Listing the take folders can raise. It is done before anything is cleared, so an unreadable
    // folder leaves the last result in view.
    args = MeasureArguments(Setup());
  } catch (const platform::Exception& e) {
    return SetStatus(DayFailedMessage(e.Message()));
  }
  // The old result goes before the run starts, so that it is not taken for the new one while the
  // measuring lasts.
  model_.Clear();
  Picture->Show(model_);
  Plot->Clear();
  SetStatus(DayMeasuringMessage({}, 0), 0);
  StartRun(args, [this](const TCommandLineRun& run) {
    // The whole standard output is the plan. It is read before the exit code is judged, because a
    // day with no takes in it, planned or failed, counts as a failure even where the run ended
    // with 0.
    plan::TDayReading day = plan::ReadDay(run.Out);
    // Exit 1 is a day with some files refused: the rows tell them. Any
    // other end is the run's own failure.
    if ((run.ExitCode != 0 && run.ExitCode != 1) || (day.Files.empty() && day.Failed.empty()))
      return SetStatus(DayFailedMessage(FailureOf(run.Errors)), 0);
    model_.SetDay(std::move(day));
    Picture->Show(model_);
    // From here on the rows belong to the day as set up, and Write may mark them.
    measured_ = true;
    int synced = 0, refused = 0, unmatched = 0;
    for (const TDayRow& row : model_.Rows()) {
      // A row with a plan is a take that was placed, whatever its state. With 8 of these and 2
      // refused the message tells of 10 takes; the unmatched clips are counted apart.
      if (row.File) ++synced;
      if (row.State == TDayState::Refused) ++refused;
      if (row.State == TDayState::NoTakeMatched) ++unmatched;
    }
    SetStatus(DayMeasuredMessage(synced + refused, synced, refused, unmatched), 100);
    Table->resizeColumnsToContents();
    // A long reason shows whole in its tooltip; the column stays in view.
    Table->setColumnWidth(TDayModel::State, std::min(Table->columnWidth(TDayModel::State), kStateColumnWidth));
  });
}

void TDayWindow::Write() {
  if (Busy() || destination_.IsEmpty()) return;
  // One copy of the setup serves the arguments, the folder and the closing callback, so they agree
  // on the names.
  const TDaySetup day = Setup();
  std::vector<TPath> args;
  try {
    // Built before the folder is made, so that a failure here leaves nothing behind on the disk.
    args = WriteArguments(day);
  } catch (const platform::Exception& e) {
    return SetStatus(DayFailedMessage(e.Message()));
  }
  // The synced clips' folder, made for the run where it is not there yet
  // (and removed again where the run leaves nothing in it).
  madeMux_.reset();
  if (day.Mux && !platform::IsFolder(MuxFolder(day))) {
    // mkdir makes one level, so the destination itself has to exist. Where it fails, the status
    // names the folder and no run is started.
    if (!QDir().mkdir(QString::fromUtf8(MuxFolder(day).Bytes())))
      return SetStatus(DayFailedMessage(MuxFolder(day).Display()));
    // Noted only when this run made it: a folder that was there before is not removed, even if it
    // is empty.
    madeMux_ = MuxFolder(day);
  }
  // The table tells the day as set up now, or nothing: a day changed since
  // its measurement has no rows the run's files belong to.
  if (!measured_) {
    model_.Clear();
    Picture->Show(model_);
    Plot->Clear();
  }
  SetStatus(DayWritingMessage(0), 0);
  StartRun(args, [this, day](const TCommandLineRun& run) {
    // The copies and the synced clips, each named on its line.
    std::set<QByteArray> written;
    // The last line's end leaves an empty piece after the split, which is passed over.
    for (const QByteArray& line : run.Out.split('\n'))
      if (!line.isEmpty()) written.insert(line);
    int copies = 0, synced = 0, timelines = 0;
    // The closing '/' keeps a copy whose name merely begins like the folder out of the clips:
    // "synced/a.mov" is a clip, "synced-a.wav" a copy.
    const QByteArray muxFolder = MuxFolder(day).Bytes() + '/';
    for (const QByteArray& line : written) ++(line.startsWith(muxFolder) ? synced : copies);
    // Each take's row: written where its copy's name came back, else the
    // command line's last word on that file.
    const QStringList errors = run.Errors.split(u'\n', Qt::SkipEmptyParts);
    // SetWritten changes a row in place and does not add or remove any, so the loop over the rows
    // stays valid.
    for (const TDayRow& row : model_.Rows()) {
      if (!row.File) continue;
      const std::optional<QString>& output = model_.Day().Files[*row.File].Output;
      // Without a planned output name there is nothing to compare, and the row keeps its measured
      // state.
      if (!output) continue;
      if (written.count(output->toUtf8())) {
        model_.SetWritten(row.Source, std::nullopt);
        continue;
      }
      const QString prefix = QLatin1String(plan::kProgramPrefix) + row.Source + QStringLiteral(": ");
      // The run's last word is the fallback. A line that starts with the program's prefix and this
      // take's name replaces it, and where there are several the last one stands.
      QString reason = FailureOf(run.Errors);
      for (const QString& line : errors)
        if (line.startsWith(prefix)) reason = line.mid(prefix.size());
      model_.SetWritten(row.Source, reason);
    }
    for (std::size_t form = 0; form < kTimelineForms.size(); ++form)
      if (day.Timelines[form] && platform::FileIdOf(TimelineFile(day, form))) ++timelines;
    // Before the exit code is judged, so that the folder is also cleared away after a run that
    // failed.
    RemoveMadeMuxFolder();
    if (run.ExitCode != 0 && run.ExitCode != 1) return SetStatus(DayFailedMessage(FailureOf(run.Errors)), 0);
    QString text = DayWrittenMessage(copies, timelines, synced);
    // Exit 1 means that some files failed and the rest were done, so the status gives the counts
    // and the reason below them.
    if (run.ExitCode != 0) text += u'\n' + DayFailedMessage(FailureOf(run.Errors));
    SetStatus(text, 100);
  });
}

// Ends the run, removes its files and the folder made for it, and reports the end itself. It does
// nothing without a run, so the destructor and closeEvent can call it freely.
void TDayWindow::Cancel() {
  if (!Busy()) return;
  // Ended as Ctrl-C ends varnelo-cli: it removes what it had begun. What
  // it had finished of the run goes too (the copies and synced clips it
  // named, the timelines it wrote since the run began): a cancelled run
  // leaves no file.
  jobs_.Abandon();
  if (runWrote_ && !runWrote_->empty()) {
    for (const QByteArray& file : *runWrote_) QFile::remove(QFile::decodeName(file));
    // The inputs have been locked since the run began, so this is the day it was started with.
    const TDaySetup day = Setup();
    for (std::size_t form = 0; form < kTimelineForms.size(); ++form) {
      // A timeline is not named among the output lines, so its time of change decides: one older
      // than the run's start is from an earlier run and stays.
      const QFileInfo timeline(QFile::decodeName(TimelineFile(day, form).Bytes()));
      if (day.Timelines[form] && timeline.exists() && timeline.lastModified() >= runStarted_)
        QFile::remove(timeline.filePath());
    }
  }
  runWrote_.reset();
  // After the files above are gone, as the folder can be removed only once it is empty.
  RemoveMadeMuxFolder();
  SetStatus(CancelledMessage(), 0);
  EndRun();
}

void TDayWindow::RemoveMadeMuxFolder() {
  if (!madeMux_) return;
  QDir().rmdir(QString::fromUtf8(madeMux_->Bytes()));  // only where it is empty
  madeMux_.reset();
}

void TDayWindow::OpenFolder() {
  if (!destination_.IsEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(destination_.Bytes())));
}

// Opens at the folder last chosen under `key` and remembers the new choice. A dismissed dialog
// gives an empty path, which the callers test for, and leaves the remembered folder as it was.
TPath TDayWindow::BrowseFolder(const QString& key, const QString& title) {
  const std::unique_ptr<QSettings> settings = DaySettings();
  const QString chosen = QFileDialog::getExistingDirectory(this, title, settings->value(key).toString(),
                                                           QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return {};
  settings->setValue(key, chosen);
  // encodeName turns Qt's text back into the file system's bytes, the form in which TPath takes a
  // name.
  return TPath::FromBytes(QFile::encodeName(chosen));
}

// As BrowseFolder, for several files: the folder of the first one is remembered, and a dismissed
// dialog gives an empty list, which adds nothing.
std::vector<TPath> TDayWindow::BrowseFiles(const QString& key, const QString& title, const QString& filter) {
  const std::unique_ptr<QSettings> settings = DaySettings();
  const QStringList chosen = QFileDialog::getOpenFileNames(this, title, settings->value(key).toString(), filter, nullptr,
                                                           QFileDialog::DontUseNativeDialog);
  std::vector<TPath> files;
  for (const QString& file : chosen) files.push_back(TPath::FromBytes(QFile::encodeName(file)));
  if (!chosen.isEmpty()) settings->setValue(key, QFileInfo(chosen.front()).absolutePath());
  return files;
}

void TDayWindow::RestoreSettings() {
  const std::unique_ptr<QSettings> settings = DaySettings();
  if (settings->contains(setting::kGeometry)) restoreGeometry(settings->value(setting::kGeometry).toByteArray());
  // With nothing saved, restoreState is given an empty array, refuses it and leaves the splitter
  // at its first sizes.
  Splitter->restoreState(settings->value(setting::kSplitter).toByteArray());
  PictureSplitter->restoreState(settings->value(setting::kPictures).toByteArray());
  const QString destination = settings->value(setting::kDestination).toString();
  // A folder that no longer exists, such as one on a drive now absent, is not taken up, so Write
  // stays off until another is chosen.
  if (!destination.isEmpty() && QFileInfo(destination).isDir()) SetDestination(TPath::FromBytes(QFile::encodeName(destination)));
}

void TDayWindow::SaveSettings() const {
  const std::unique_ptr<QSettings> settings = DaySettings();
  settings->setValue(setting::kGeometry, saveGeometry());
  settings->setValue(setting::kSplitter, Splitter->saveState());
  settings->setValue(setting::kPictures, PictureSplitter->saveState());
  // Without a destination the stored one is kept, so a folder that was merely absent this time is
  // tried again at the next start.
  if (!destination_.IsEmpty()) settings->setValue(setting::kDestination, QFile::decodeName(destination_.Bytes()));
  // Writes the settings out now; otherwise status() below could not yet know of a failure to save
  // them.
  settings->sync();
  // Not remembered is no loss of work: said, and the window closes.
  if (settings->status() != QSettings::NoError)
    std::fprintf(stderr, "varnelo: %s\n", qUtf8Printable(QCoreApplication::translate("DayWindow", "一日の同期の設定を %1 に保存できませんでした").arg(settings->fileName())));
}

void TDayWindow::closeEvent(QCloseEvent* event) {
  // A run still going ends as 中止 ends it.
  Cancel();
  // The window's places are saved before the close is accepted, while the geometry and the
  // splitters are still as the user left them.
  SaveSettings();
  event->accept();
}
