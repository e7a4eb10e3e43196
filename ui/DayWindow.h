// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The day window: a shooting day's cameras and takes dropped in, measured
// by varnelo-cli --plan in the background, every match shown in a table
// and a picture of the day, and the copies, timelines and synced clips
// written by varnelo-cli's real run. The window never measures or writes
// itself: what it writes is what the command line writes for the same day.
// One run at a time; while one runs, the controls that would change the
// day wait, and 中止 ends it as an interrupt does, leaving no file.

#include "platform/Path.h"
#include "ui/AlignmentPlot.h"
#include "ui/CommandLine.h"
#include "ui/DayPicture.h"
#include "ui/DayRun.h"
#include "ui/DayTable.h"
#include "ui/JobRunner.h"
#include "ui/Widgets.h"

#include <QDateTime>
#include <QListWidget>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;

// A list of paths that takes dropped files and folders and removes the
// chosen row by Delete. Of takes, each row is one path. Of cameras, a row
// is a camera: a folder of its clips, or its recordings, as many as were
// chosen or dropped together (each folder dropped with them a camera of its
// own); the rows move by dragging too.
class TPathList : public QListWidget {
  Q_OBJECT

public:
  enum class TOf { Takes, Cameras };
  TPathList(QWidget* parent, TOf of);
  // Each row's paths, in the list's order.
  std::vector<std::vector<platform::TPath>> Rows() const;
  // Every path of every row.
  std::vector<platform::TPath> Paths() const;
  // A row of the paths not listed yet, where any is left.
  void Add(const std::vector<platform::TPath>& row);
  void Add(const platform::TPath& path) { Add(std::vector<platform::TPath>{path}); }
  // Adds what was chosen or dropped together: of cameras, the files one row
  // and each folder one; of takes, a row each.
  void AddTogether(const std::vector<platform::TPath>& paths);
  void SetRows(const std::vector<std::vector<platform::TPath>>& rows);
  void RemoveChosen();
  void MoveChosen(int by);

signals:
  void Changed();

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  TOf of_;
};

class TDayWindow : public QWidget {
  Q_OBJECT

public:
  explicit TDayWindow(QWidget* parent = nullptr);
  ~TDayWindow() override;

  QLabel* CamerasLabel;           // "カメラ"
  TPathList* CameraList;          // a camera a row: a folder, or its recordings; the first is followed
  QPushButton* AddCameraFolderButton, *AddCameraFileButton, *CameraUpButton, *CameraDownButton, *RemoveCameraButton;
  QLabel* TakesLabel;             // "テイク"
  TPathList* TakeList;            // files and folders of takes
  QPushButton* AddTakeFolderButton, *AddTakeFileButton, *RemoveTakeButton;
  QLabel* DestinationLabel;       // "保存先フォルダ"
  TPathLabel* DestinationPath;
  QPushButton* DestinationButton;
  std::array<QCheckBox*, kTimelineForms.size()> TimelineChecks;
  QCheckBox* MuxCheck;            // the synced clips
  QCheckBox* SmoothCheck;         // "編集点を目立たなく"
  QCheckBox* KeepTimecodeCheck;   // the takes' own TimeReference kept
  QPushButton* MeasureButton;     // "照合"
  QPushButton* WriteButton;       // "書き出し"
  QPushButton* CancelButton;      // "中止"
  QPushButton* OpenFolderButton;  // the destination in the file manager
  QProgressBar* Progress;
  QLabel* StatusLabel;
  QTableView* Table;
  TDayPicture* Picture;
  TAlignmentPlot* Plot;           // the chosen take's measurement
  QSplitter* Splitter;            // the setup and the table above, the pictures below
  QSplitter* PictureSplitter;     // the day's picture, and the measurement's

  TDayModel& Model() { return model_; }
  TDaySetup Setup() const;
  void SetDestination(const platform::TPath& folder);
  // The command line that measures and writes (by default the one beside
  // this program).
  void SetCommandLine(const platform::TPath& program) { commandLine_ = program; }

  void Measure();
  void Write();
  void Cancel();
  void OpenFolder();
  // Shows the row of `source` chosen, as clicking its bar does.
  void ChooseSource(const QString& source);
  // The model's row under the table's row `viewRow`, as the table sorts.
  int ModelRow(int viewRow) const;
  void CopyChosenRows();

  bool Busy() const { return jobs_.Busy(); }
  QString StatusText() const;
  // The folders of the run, for the tests' sake: the synced clips' folder
  // the window made for a run, removed again where the run left it empty.
  const std::optional<platform::TPath>& MadeMuxFolder() const { return madeMux_; }

signals:
  // A run has ended, well or not, or was cancelled.
  void RunFinished();

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MakeControls();
  void EnableControls();
  void ShowChosen();
  void SetStatus(const QString& text, int percent = -1);
  void StartRun(const std::vector<platform::TPath>& args, std::function<void(const TCommandLineRun&)> done);
  void EndRun();
  void RestoreSettings();
  void SaveSettings() const;
  platform::TPath BrowseFolder(const QString& key, const QString& title);
  std::vector<platform::TPath> BrowseFiles(const QString& key, const QString& title, const QString& filter);
  void RemoveMadeMuxFolder();

  TDayModel model_;
  QSortFilterProxyModel* sorted_;
  TJobRunner jobs_{this};
  platform::TPath commandLine_;
  platform::TPath destination_;
  std::optional<platform::TPath> madeMux_;
  // What the running run has named as written, and when it began.
  std::shared_ptr<std::vector<QByteArray>> runWrote_;
  QDateTime runStarted_;
  bool measured_ = false;  // the table shows the day as set up now
};
