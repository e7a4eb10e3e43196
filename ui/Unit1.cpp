// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Unit1.h"

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/PathParts.h"
#include "platform/Translate.h"
#include "ui/CommandLine.h"
#include "ui/FileFolder.h"
#include "ui/Messages.h"
#include "ui/WindowLayout.h"
#include "wave/correct/CopyRequest.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

using platform::TPath;

namespace {

// The captions of the two information labels while no file is loaded.
QString PlayingTimeCaption() { return QCoreApplication::translate("Unit1", "演奏時間"); }
QString AttributesCaption() { return QCoreApplication::translate("Unit1", "WAV属性"); }

}  // namespace

// ---- The jobs ---------------------------------------------------------------

void TForm1::StartJob(TWork work, std::function<void(bool)> done) {
  SetStatusText(QString());
  EnableCommands(false);
  jobs_.Start(
      std::move(work), [this](const QString& text) { SetStatusText(text); },
      [this, done = std::move(done)](std::exception_ptr error) { FinishJob(error, done); });
}

void TForm1::FinishJob(std::exception_ptr error, const std::function<void(bool)>& done) {
  EnableCommands(true);
  // A failed job leaves no progress and no earlier "finished" behind.
  SetStatusText(QString());
  Guard([&] {
    if (done) done(!error);
    if (error) std::rethrow_exception(error);
  });
  emit JobFinished();
}

void TForm1::EnableCommands(bool enable) {
  commandsEnabled_ = enable;
  for (QWidget* control : std::initializer_list<QWidget*>{Button1, Button2, Button3, FormCombo, SmoothCheck})
    control->setEnabled(enable);
  UpdateFormControls();
}

void TForm1::UpdateFormControls() {
  const TCorrection form = Correction();
  const bool milliseconds = form == TCorrection::Milliseconds;
  Edit1->setEnabled(commandsEnabled_ && milliseconds);
  Button4->setEnabled(commandsEnabled_ && milliseconds);
  ValueEdit->setEnabled(commandsEnabled_ && !milliseconds);
  BrowseValueButton->setEnabled(commandsEnabled_ && FormRow().TakesFile);
  CopyOffsetButton->setEnabled(form == TCorrection::Align && measurement_.has_value());
}

// ---- The window -------------------------------------------------------------

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Varnelo v" VARNELO_VERSION));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(FontOf(font(), QStringLiteral("Tahoma"), 12));
  setWindowIcon(QIcon(QStringLiteral(":/varnelo.png")));
  setAcceptDrops(true);

  // Made in the order they are seen, top to bottom and left to right, which
  // is also the order a screen reader reads them in. Each label is made
  // before the button it touches, so it lies beneath it (Label5 under the
  // second 参照 by a pixel) and every button shows its whole border.
  Label1 = PlaceLabel(this, {16, 24, 73, 14}, QCoreApplication::translate("Unit1", "対象WAV File"));
  Button1 = PlaceButton(this, {240, 16, 75, 21}, QCoreApplication::translate("Unit1", "参照"), QCoreApplication::translate("Unit1", "対象WAV Fileを参照"));
  Label6 = PlacePathLabel(this, {8, 41, 297, 25});
  Label6->setAccessibleName(Label1->text());
  Label2 = PlaceLabel(this, {16, 72, 48, 14}, PlayingTimeCaption());
  Label3 = PlaceLabel(this, {16, 88, 52, 14}, AttributesCaption());
  Label4 = PlaceLabel(this, {16, 120, 71, 14}, QCoreApplication::translate("Unit1", "保存先フォルダ"));
  Label5 = PlacePathLabel(this, {16, 136, 297, 25});
  Label5->setAccessibleName(Label4->text());
  Button3 = PlaceButton(this, {240, 112, 73, 25}, QCoreApplication::translate("Unit1", "参照"), QCoreApplication::translate("Unit1", "保存先フォルダを参照"));
  Label10 = PlaceLabel(this, {16, 176, 138, 14}, QCoreApplication::translate("Unit1", "補正時間(単位:1/1000秒)"));
  Button4 = PlaceButton(this, {160, 176, 41, 17}, QCoreApplication::translate("Unit1", "＋／－"), QCoreApplication::translate("Unit1", "符号を反転"));
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(207, 173, 65, 20);
  Edit1->setAccessibleName(Label10->text());
  Button2 = PlaceButton(this, {16, 208, 75, 25}, QCoreApplication::translate("Unit1", "WAV作成"), QCoreApplication::translate("Unit1", "WAV作成"));
  MoreButton = PlaceButton(this, {96, 208, 60, 25}, QCoreApplication::translate("Unit1", "詳細"), QCoreApplication::translate("Unit1", "詳細"));
  MoreButton->setCheckable(true);
  Label7 = PlaceLabel(this, {167, 234, 163, 14}, QCoreApplication::translate("Unit1", "ミリ秒単位のWAV長さ補正"));
  Label9 = PlaceLabel(this, {226, 254, 104, 12}, QStringLiteral("www.example.org"));
  Label9->setCursor(Qt::ArrowCursor);
  Label9->setFont(FontOf(font(), QStringLiteral("ＭＳ Ｐゴシック"), 12));
  QPalette link = Label9->palette();
  link.setColor(QPalette::WindowText, link.color(QPalette::Highlight));
  Label9->setPalette(link);
  Label9->adjustSize();
  MakePanel();
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setGeometry(0, kStatusTop, kClientWidth, kClientHeight - kStatusTop);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setAccessibleName(QCoreApplication::translate("Unit1", "状態"));
  statusPanel_ = new QLabel(StatusBar1);
  statusPanel_->setTextFormat(Qt::PlainText);
  statusPanel_->setFrameShape(QFrame::Panel);
  statusPanel_->setFrameShadow(QFrame::Sunken);
  statusPanel_->setMinimumWidth(kStatusPanelWidth);
  StatusBar1->addWidget(statusPanel_, 1);  // the one panel reaches the right edge

  for (QWidget* control : std::initializer_list<QWidget*>{Button1, Button2, Button3, Edit1, Button4})
    control->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Edit1);
  setTabOrder(Edit1, Button4);
  // The panel's controls after these, in the order seen.
  QWidget* last = Button4;
  for (QWidget* control : std::initializer_list<QWidget*>{MoreButton, FormCombo, ValueEdit, BrowseValueButton, SmoothCheck,
                                                          CopyOffsetButton, DayButton}) {
    control->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(last, control);
    last = control;
  }

  connect(Button1, &QPushButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guard([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guard([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guard([this] { Button4Click(); }); });
  // A changed correction is a new job to come: the last one's "finished" goes.
  connect(Edit1, &QLineEdit::textEdited, this, [this] {
    if (StatusText() == FinishedMessage()) SetStatusText(QString());
    UpdatePlan();
  });
  connect(MoreButton, &QPushButton::toggled, this, [this](bool pressed) { SetFolded(!pressed); });
  connect(FormCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (StatusText() == FinishedMessage()) SetStatusText(QString());
    ChangeForm();
    UpdateFormControls();
    UpdatePlan();
    QMetaObject::invokeMethod(this, [this] { MeasureAlignment(); }, Qt::QueuedConnection);
  });
  connect(ValueEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (StatusText() == FinishedMessage()) SetStatusText(QString());
    valueFile_ = TPath(text);
    UpdatePlan();
  });
  connect(ValueEdit, &QLineEdit::editingFinished, this, [this] { MeasureAlignment(); });
  connect(SmoothCheck, &QCheckBox::toggled, this, [this] { UpdatePlan(); });
  connect(BrowseValueButton, &QPushButton::clicked, this, [this] {
    Guard([this] {
      QFileDialog dialog(this);
      dialog.setObjectName(QStringLiteral("ValueDialog"));
      dialog.setFileMode(QFileDialog::ExistingFile);
      if (FormRow().Kind == wave::TFormKind::Like) dialog.setNameFilter(QCoreApplication::translate("Unit1", "WAVEファイル(*.wav)"));
      if (!loaded_.Path.IsEmpty())
        dialog.setDirectory(QFile::decodeName(platform::ExtractFilePath(loaded_.Path).Bytes()));
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetValueFile(TPath::FromQt(dialog.selectedFiles().front()));
    });
  });
  connect(CopyOffsetButton, &QPushButton::clicked, this, [this] { CopyOffsetClick(); });
  connect(DayButton, &QPushButton::clicked, this, [this] { OpenDayWindow(); });
  commandLine_ = CommandLineProgram();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  // Before any member goes: a job's calls reach the window.
  jobs_.Abandon();
  // The value box that has the focus loses it as the window goes, and its
  // editingFinished would reach a window no longer there.
  disconnect(ValueEdit, nullptr, this, nullptr);
}

QString TForm1::StatusText() const { return statusPanel_->text(); }

void TForm1::SetStatusText(const QString& text) { statusPanel_->setText(text); }

void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const platform::EAbort&) {
    // Ended on purpose; nothing to report.
  } catch (const std::exception& e) {
    ReportError(e);
  }
}

void TForm1::ReportError(const std::exception& error) {
  const auto* ours = dynamic_cast<const platform::Exception*>(&error);
  lastError_ = ours ? ours->Message() : QString::fromLocal8Bit(error.what());
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnelo"), lastError_, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Only what a drop would load is accepted: the first file, a wave file by
  // its name, and not while a job runs. Anything else shows "no drop".
  const std::vector<TPath> files = LocalFiles(event->mimeData());
  if (!Busy() && !files.empty() && HasWaveExtension(files.front()) && !platform::IsFolder(files.front()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<TPath> files = LocalFiles(event->mimeData());
  if (Busy() || files.empty()) return;
  event->acceptProposedAction();
  Guard([&] { WMDropFiles(files); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A job still running is abandoned: a copy then leaves no file.
  jobs_.Abandon();
  if (chooser_) chooser_->close();
  QWidget::closeEvent(event);
}

void TForm1::WMDropFiles(const std::vector<TPath>& files) {
  if (!files.empty()) OpenFile(files.front());
}

void TForm1::OpenFile(const TPath& name) {
  const TPath file = AbsoluteName(name);
  if (!HasWaveExtension(file)) {
    SetDestinationFolder(platform::ExtractFilePath(loaded_.Path));
    return;
  }
  LoadWaveInfo(file, [this] { SetDestinationFolder(platform::ExtractFilePath(loaded_.Path)); });
}

void TForm1::Button1Click() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QCoreApplication::translate("Unit1", "WAVEファイル(*.wav)"));
  if (!loaded_.Path.IsEmpty())
    dialog.setDirectory(QFile::decodeName(platform::ExtractFilePath(loaded_.Path).Bytes()));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    // Qt decodes names to text; FromQt finds the file a name stood for.
    LoadWaveInfo(TPath::FromQt(dialog.selectedFiles().front()),
                 [this] { SetDestinationFolder(platform::ExtractFilePath(loaded_.Path)); });
    return;
  }
  SetDestinationFolder(platform::ExtractFilePath(loaded_.Path));
}

void TForm1::Button2Click() { MakeCorrectedWave(); }

void TForm1::Button3Click() {
  if (chooser_) {
    chooser_->raise();
    chooser_->activateWindow();
    return;
  }
  // The chooser opens on the current destination. Cancelling it leaves no
  // destination, which a copy then asks for.
  chooser_ = BrowseFolder(this, destination_, [this](const std::optional<TPath>& folder) {
    chooser_ = nullptr;
    SetDestinationFolder(folder ? platform::IncludeTrailingDelimiter(*folder) : TPath());
  });
}

void TForm1::Button4Click() {
  // The flipped value must be a correction too: -2147483648 has no opposite
  // in 32 bits, and is refused as the box would refuse it.
  const QString flipped = QString::number(-std::int64_t{platform::StrToInt(Edit1->text())});
  Edit1->setText(QString::number(platform::StrToInt(flipped)));
}

void TForm1::SetSourcePath(const TPath& path) {
  loaded_.Path = path;
  Label6->SetCaption(path.Display());
}

void TForm1::SetDestinationFolder(const TPath& folder) {
  destination_ = folder;
  Label5->SetCaption(folder.Display());
  UpdatePlan();
}

void TForm1::ClearLoaded() {
  // Nothing stays loaded, so a later copy cannot pair the path now shown
  // with the previous file's format, and the texts say so too.
  loaded_.Info = wave::TWaveInfo{};
  SetCaption(Label2, PlayingTimeCaption());
  SetCaption(Label3, AttributesCaption());
  UpdatePlan();
}

void TForm1::LoadWaveInfo(const TPath& path, std::function<void()> then) {
  auto info = std::make_shared<wave::TWaveInfo>();
  StartJob(
      [path, info](const TJobCalls& calls) {
        int shown = -1;
        // Only a long load (a search through a large file) reports progress.
        *info = wave::ReadWaveInfo(path, [&](std::uint64_t done, std::uint64_t total) {
          const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
          if (percent == shown) return calls.Check();
          shown = percent;
          calls.Show(QCoreApplication::translate("Unit1", "読み込み中 %1%").arg(percent));
        });
      },
      [this, path, info, then = std::move(then)](bool succeeded) {
        // The file's path stands beside its texts only once it has loaded;
        // a failed load shows the file it tried, with nothing loaded.
        SetSourcePath(path);
        if (!succeeded) return ClearLoaded();
        loaded_.Info = *info;
        SetCaption(Label2, wave::MakePlayingTimeText(*info));
        SetCaption(Label3, wave::MakeAttributeText(info->Header));
        UpdatePlan();
        // Measured once this load's job has ended.
        QMetaObject::invokeMethod(this, [this] { MeasureAlignment(); }, Qt::QueuedConnection);
        if (then) then();
      });
}

void TForm1::MakeCorrectedWave() {
  if (Correction() == TCorrection::Align) return MakeAlignedWave();
  wave::TCorrectionForm form;
  if (Correction() == TCorrection::Milliseconds) {
    form.Milliseconds = platform::StrToInt(Edit1->text());
  } else {
    const std::optional<wave::TCorrectionForm> asked = AskedForm();
    if (!asked) throw platform::Exception(NoValueMessage());
    form = *asked;
  }
  // An empty destination (a cancelled folder chooser) would put the copy
  // wherever the program happened to start.
  if (destination_.IsEmpty()) throw platform::Exception(NoDestinationMessage());
  const TLoadedFile source = loaded_;
  // The plan is made here, as varnelo-cli makes it, so a refused correction
  // starts no job.
  const wave::TFilePlan plan = wave::PlanFile(source.Path, source.Info, form, destination_);
  if (!plan.Output) return SetStatusText(AlreadyOfTheLengthMessage());
  const bool smooth = SmoothCheck->isChecked();
  StartJob(
      [source, plan, smooth](const TJobCalls& calls) {
        // The edits as varnelo-cli places them for one file, --smooth's
        // window half a millisecond.
        const wave::TEditFrames edits =
            smooth ? wave::StartSmoothEdits({{&source.Info, source.Path}}, *plan.Plan,
                                            wave::SmoothWindowFrames(wave::SmoothWindowOf({}), source.Info.Header.SampleRate))
                   : wave::TEditFrames(*plan.Plan);
        wave::WriteCorrectedWave(
            source.Info, source.Path, *plan.Output, edits, plan.Asked,
            [&](std::uint64_t, int percent) { calls.Show(ProcessingMessage(percent)); },
            // Between blocks too, so an abandoned copy stops soon.
            [&](std::uint64_t, std::uint64_t) { calls.Check(); });
      },
      [this](bool succeeded) {
        if (succeeded) SetStatusText(FinishedMessage());
      });
}
