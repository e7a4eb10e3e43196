// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: choose a source file (dialog or drop), see its playing
// time and attributes, choose the destination folder and the correction,
// and make the corrected copy. A load and a copy run off the window's
// thread, one at a time; while one runs, the controls that start or change
// a job are disabled and the status bar shows how far it has come.

#include "platform/Path.h"
#include "ui/AlignmentPlot.h"
#include "ui/DayWindow.h"
#include "ui/FormTable.h"
#include "ui/JobRunner.h"
#include "ui/Widgets.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveInfo.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TFolderChooser;

// The source file: its path as bytes (Label6 shows it, readably) and what
// was loaded from it, which is empty before the first load and after a
// load that found no wave file.
struct TLoadedFile {
  platform::TPath Path;
  wave::TWaveInfo Info;
};

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QLabel* Label1;           // "対象WAV File"
  QPushButton* Button1;     // choose the source file
  TPathLabel* Label6;       // the source file's full path
  QLabel* Label2;           // the playing time
  QLabel* Label3;           // the attributes
  QLabel* Label4;           // "保存先フォルダ"
  QPushButton* Button3;     // choose the destination folder
  TPathLabel* Label5;       // the destination folder, ending with '/'
  QLabel* Label10;          // "補正時間(単位:1/1000秒)"
  QPushButton* Button4;     // flip the correction's sign
  QLineEdit* Edit1;         // the correction in milliseconds
  QPushButton* Button2;     // make the corrected copy
  QPushButton* MoreButton;  // "詳細": unfolds the panel of every form, and folds it again
  QLabel* Label7;           // the notice line
  QLabel* Label9;           // the web address
  QStatusBar* StatusBar1;   // progress and end of a job, in its one panel

  // The panel under the controls, shown while MoreButton is pressed.
  QWidget* MorePanel;
  QLabel* FormLabel;              // "補正の形"
  QComboBox* FormCombo;           // the correction's form, in TCorrection's order
  QLabel* ValueLabel;             // "補正の値"
  QLineEdit* ValueEdit;           // the form's value: a duration, a count, a ratio, a file
  QPushButton* BrowseValueButton; // "参照": the file to compare with
  QCheckBox* SmoothCheck;         // "編集点を目立たなく": the edits placed as --smooth places them
  QLabel* PlanCaption;            // "計画"
  QLabel* PlanLabel;              // what WAV作成 would write, or why it cannot
  QLabel* AlignmentLabel;         // the offset and the drift measured
  QPushButton* CopyOffsetButton;  // the offset to the clipboard
  TAlignmentPlot* AlignmentPlot;  // the measurement's picture
  QPushButton* DayButton;         // "一日の同期…": opens the day window

  // The forms of the correction, in the order FormCombo lists them
  // (kFormRows' order).
  enum class TCorrection { Milliseconds, To, Like, Frames, Ratio, Ppm, Sync, Align };
  TCorrection Correction() const;
  void SetCorrection(TCorrection correction);
  // The file the form compares with (--like's, or the camera's), as bytes.
  const platform::TPath& ValueFile() const { return valueFile_; }
  void SetValueFile(const platform::TPath& file);
  // Whether the panel is shown.
  bool Unfolded() const;
  // The command line that measures against the camera's sound (by default
  // the one beside this program).
  void SetCommandLine(const platform::TPath& program) { commandLine_ = program; }
  // Opens the day window beside this one (the same one each time, as it
  // was left), and brings it to the front.
  void OpenDayWindow();
  TDayWindow* DayWindow() const { return dayWindow_.get(); }
  // The measurement shown: the offset and the drift as --plan states them.
  struct TMeasurement {
    platform::TPath Source, Camera;
    double OffsetSeconds = 0, DriftPpm = 0;
    std::int64_t K = 0;
    std::uint64_t FramesBefore = 0;
    std::uint32_t Rate = 0;
    QString Output;  // the copy's name, or empty where none would be made
    std::vector<TPlotWindow> Windows;
  };
  const std::optional<TMeasurement>& Measurement() const { return measurement_; }
  void CopyOffsetClick();

  // The status bar's one panel.
  QString StatusText() const;

  const TLoadedFile& LoadedFile() const { return loaded_; }
  const platform::TPath& DestinationFolder() const { return destination_; }
  // Set the destination folder together with the label that shows it.
  void SetDestinationFolder(const platform::TPath& folder);

  // Files dropped on the window: the first is loaded, the rest ignored.
  void WMDropFiles(const std::vector<platform::TPath>& files);
  // A file named when the program starts ("Open with"), loaded as a
  // dropped file is; a relative name counts from the working folder.
  void OpenFile(const platform::TPath& name);
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // Starts loading `path`: once it has loaded, Label6, Label2 and Label3
  // show it, and `then` runs (the drop and the dialog set the destination).
  void LoadWaveInfo(const platform::TPath& path, std::function<void()> then = {});
  // Starts the copy of the loaded file corrected by the form chosen (by
  // Edit1's milliseconds unless the panel says otherwise) into the
  // destination folder. Refusals (no number, no destination) are reported
  // before anything starts.
  void MakeCorrectedWave();
  // Starts measuring the loaded file against the camera's file, where the
  // form is the camera's sound and both are given; a value that names no
  // file is not measured, and the plan line says so.
  void MeasureAlignment();

  // Whether a load, a copy or a measurement is running.
  bool Busy() const { return jobs_.Busy(); }
  // The folder chooser while it is open.
  TFolderChooser* FolderChooser() const { return chooser_; }
  // The message of the last error report, for the tests' sake.
  const QString& LastErrorMessage() const { return lastError_; }

  // The error report: a message box over the window with the error's
  // message, the stop icon and an OK button.
  void ReportError(const std::exception& error);

signals:
  // A job has ended, well or not, and the window takes commands again.
  void JobFinished();

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  using TJobCalls = TJobRunner::TCalls;
  using TWork = TJobRunner::TWork;

  // Runs `handler`, reporting an error that leaves it.
  void Guard(const std::function<void()>& handler);
  // Runs `work` on a thread of its own. Back on the window's thread, `done`
  // is told whether it succeeded, and then its error, if any, is reported.
  void StartJob(TWork work, std::function<void(bool succeeded)> done);
  void FinishJob(std::exception_ptr error, const std::function<void(bool)>& done);
  void EnableCommands(bool enable);
  void SetStatusText(const QString& text);
  void SetSourcePath(const platform::TPath& path);
  void ClearLoaded();
  void MakePanel();
  void SetFolded(bool folded);
  // The form chosen has changed: each form keeps its own value, so one
  // form's value is never taken for another's.
  void ChangeForm();
  const TFormRow& FormRow() const;
  // The controls the form allows, while no job runs.
  void UpdateFormControls();
  // The plan line, and the measurement's texts, for the form, the value and
  // the loaded file as they now are.
  void UpdatePlan();
  void ShowMeasurement();
  // The correction the form and its value ask for; nothing where the value
  // is empty. Raises the value's refusals.
  std::optional<wave::TCorrectionForm> AskedForm() const;
  void MakeAlignedWave();

  QLabel* statusPanel_;
  TLoadedFile loaded_;
  platform::TPath destination_;
  TFolderChooser* chooser_ = nullptr;
  TJobRunner jobs_{this};
  QString lastError_;
  bool commandsEnabled_ = true;
  platform::TPath valueFile_;
  // Each form's value while another is chosen, and the form shown.
  struct TFormValue {
    QString Text;
    platform::TPath File;
  };
  std::array<TFormValue, kFormCount> values_;
  TCorrection shownForm_ = TCorrection::Milliseconds;
  platform::TPath commandLine_;
  std::optional<TMeasurement> measurement_;
  std::unique_ptr<TDayWindow> dayWindow_;
  QString measurementFailure_;  // why the last measurement failed
};
