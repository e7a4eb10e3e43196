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
#include "wave/correct/CopyRequest.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"

#include <QCheckBox>
#include <QClipboard>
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

using platform::TPath;

namespace {

// The captions of the two information labels while no file is loaded.
QString PlayingTimeCaption() { return QCoreApplication::translate("Unit1", "演奏時間"); }
QString AttributesCaption() { return QCoreApplication::translate("Unit1", "WAV属性"); }
QString FinishedText() { return QCoreApplication::translate("Unit1", "終わりました"); }

QString ProcessingText(int percent) { return QCoreApplication::translate("Unit1", "処理中 %1%").arg(percent); }

// The window's fixed layout, in pixels at 96 dpi; the panel of every form
// lies under it, above the status bar, while it is unfolded.
constexpr int kClientWidth = 338;
constexpr int kClientHeight = 294;
constexpr int kStatusTop = 272;
constexpr int kStatusPanelWidth = 50;
constexpr int kPanelHeight = 350;

// The dropped local files' names as bytes: a file URL percent-encodes its
// name's bytes, which decoding the URL to text would lose where they are
// not UTF-8.
std::vector<TPath> LocalFiles(const QMimeData* mime) {
  std::vector<TPath> names;
  if (!mime) return names;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile())
      names.push_back(TPath::FromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
  return names;
}

// Recorders name their files in either case: "take1.wav", "ZOOM0001.WAV".
bool HasWaveExtension(const TPath& name) {
  return platform::ExtractFileExt(name).Bytes().toLower() == QByteArrayLiteral(".wav");
}

// A name relative to the working folder made absolute, byte for byte.
TPath Absolute(const TPath& name) {
  if (name.IsEmpty() || name.Bytes().startsWith('/')) return name;
  QByteArray relative = name.Bytes();
  while (relative.startsWith("./")) relative.remove(0, 2);
  return TPath::FromBytes(QFile::encodeName(QDir::currentPath()) + '/' + relative);
}

QFont FontOf(const QFont& base, const QString& family, int pixels) {
  QFont font(base);
  font.setFamilies({family});
  font.setPixelSize(pixels);
  return font;
}

// Enter presses a focused button as Space does, as on every desktop.
class TPushButton : public QPushButton {
public:
  TPushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

QLabel* PlaceLabel(QWidget* parent, const QRect& place, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->move(place.topLeft());
  label->adjustSize();  // labels size themselves to their caption
  return label;
}

QPushButton* PlaceButton(QWidget* parent, const QRect& place, const QString& caption, const QString& accessibleName) {
  auto* button = new TPushButton(caption, parent);
  button->setGeometry(place);
  button->setAccessibleName(accessibleName);
  return button;
}

TPathLabel* PlacePathLabel(QWidget* parent, const QRect& place) {
  auto* label = new TPathLabel(parent);
  label->setGeometry(place);
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::Base);
  return label;
}

void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  label->adjustSize();
}

}  // namespace

// ---- TPathLabel -------------------------------------------------------------

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TPathLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  setToolTip(caption);
  setAccessibleDescription(caption);
  Elide();
}

void TPathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TPathLabel::Elide() { setText(fontMetrics().elidedText(caption_, Qt::ElideMiddle, width())); }

// ---- The jobs ---------------------------------------------------------------

// A load or a copy on a thread of its own. The window's thread sets
// `Cancel` to abandon it (the work's callbacks then raise EAbort) and
// joins the thread before the job is let go.
struct TForm1::TJob {
  std::atomic<bool> Cancel{false};
  std::thread Thread;
};

void TForm1::StartJob(TWork work, std::function<void(bool)> done) {
  SetStatusText(QString());
  EnableCommands(false);
  job_ = std::make_unique<TJob>();
  TJob* job = job_.get();
  job->Thread = std::thread([this, job, work = std::move(work), done = std::move(done)]() mutable {
    TJobCalls calls;
    calls.Check = [job] {
      if (job->Cancel) platform::Abort();
    };
    // The job's texts reach the status bar through the window's queue.
    calls.Show = [this, job](const QString& text) {
      if (job->Cancel) platform::Abort();
      QMetaObject::invokeMethod(this, [this, text] { SetStatusText(text); }, Qt::QueuedConnection);
    };
    std::exception_ptr error;
    try {
      work(calls);
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this, job, error, done = std::move(done)] { FinishJob(job, error, done); }, Qt::QueuedConnection);
  });
}

void TForm1::FinishJob(const TJob* job, std::exception_ptr error, const std::function<void(bool)>& done) {
  // A job abandoned by closing the window was let go there.
  if (job_.get() != job) return;
  job_->Thread.join();
  job_.reset();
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
  BrowseValueButton->setEnabled(commandsEnabled_ && (form == TCorrection::Like || form == TCorrection::Align));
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
                                                          CopyOffsetButton}) {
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
    if (StatusText() == FinishedText()) SetStatusText(QString());
    UpdatePlan();
  });
  connect(MoreButton, &QPushButton::toggled, this, [this](bool pressed) { SetFolded(!pressed); });
  connect(FormCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (StatusText() == FinishedText()) SetStatusText(QString());
    UpdateFormControls();
    UpdatePlan();
    QMetaObject::invokeMethod(this, [this] { MeasureAlignment(); }, Qt::QueuedConnection);
  });
  connect(ValueEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (StatusText() == FinishedText()) SetStatusText(QString());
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
      if (Correction() == TCorrection::Like) dialog.setNameFilter(QCoreApplication::translate("Unit1", "WAVEファイル(*.wav)"));
      if (!loaded_.Path.IsEmpty())
        dialog.setDirectory(QFile::decodeName(platform::ExtractFilePath(loaded_.Path).Bytes()));
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetValueFile(TPath::FromQt(dialog.selectedFiles().front()));
    });
  });
  connect(CopyOffsetButton, &QPushButton::clicked, this, [this] { CopyOffsetClick(); });
  commandLine_ = CommandLineProgram();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  if (job_) {
    job_->Cancel = true;
    job_->Thread.join();
  }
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
  if (job_) {
    job_->Cancel = true;
    job_->Thread.join();
    job_.reset();
  }
  if (chooser_) chooser_->close();
  QWidget::closeEvent(event);
}

void TForm1::WMDropFiles(const std::vector<TPath>& files) {
  if (!files.empty()) OpenFile(files.front());
}

void TForm1::OpenFile(const TPath& name) {
  const TPath file = Absolute(name);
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
            [&](std::uint64_t, int percent) { calls.Show(ProcessingText(percent)); },
            // Between blocks too, so an abandoned copy stops soon.
            [&](std::uint64_t, std::uint64_t) { calls.Check(); });
      },
      [this](bool succeeded) {
        if (succeeded) SetStatusText(FinishedText());
      });
}

// ---- The panel of every form ------------------------------------------------

void TForm1::MakePanel() {
  MorePanel = new QWidget(this);
  MorePanel->setGeometry(0, kStatusTop, kClientWidth, kPanelHeight);
  MorePanel->hide();
  FormLabel = PlaceLabel(MorePanel, {16, 10, 0, 0}, QCoreApplication::translate("Unit1", "補正の形"));
  FormCombo = new QComboBox(MorePanel);
  FormCombo->setGeometry(120, 6, 202, 22);
  FormCombo->addItems({QCoreApplication::translate("Unit1", "ミリ秒"), QCoreApplication::translate("Unit1", "目標の長さ"),
                       QCoreApplication::translate("Unit1", "別のファイルと同じ長さ"), QCoreApplication::translate("Unit1", "フレーム数"),
                       QCoreApplication::translate("Unit1", "比率"), QStringLiteral("ppm"),
                       QCoreApplication::translate("Unit1", "2点で合わせる"), QCoreApplication::translate("Unit1", "映像の音に合わせる")});
  // Named by its caption too where the platform's reader takes a combo
  // box's name from its label (as on Linux, where its name is its text).
  FormCombo->setAccessibleName(FormLabel->text());
  FormLabel->setBuddy(FormCombo);
  ValueLabel = PlaceLabel(MorePanel, {16, 36, 0, 0}, QCoreApplication::translate("Unit1", "補正の値"));
  ValueEdit = new QLineEdit(MorePanel);
  ValueEdit->setGeometry(120, 32, 132, 22);
  ValueEdit->setAccessibleName(ValueLabel->text());
  ValueLabel->setBuddy(ValueEdit);
  // A file dropped on the value is the panel's to take.
  ValueEdit->setAcceptDrops(false);
  BrowseValueButton = PlaceButton(MorePanel, {256, 32, 66, 22}, QCoreApplication::translate("Unit1", "参照"),
                                  QCoreApplication::translate("Unit1", "比べるファイルを参照"));
  SmoothCheck = new QCheckBox(QCoreApplication::translate("Unit1", "編集点を目立たなく"), MorePanel);
  SmoothCheck->setGeometry(16, 60, 306, 20);
  SmoothCheck->setAccessibleName(SmoothCheck->text());
  PlanCaption = PlaceLabel(MorePanel, {16, 86, 0, 0}, QCoreApplication::translate("Unit1", "計画"));
  PlanLabel = new QLabel(MorePanel);
  PlanLabel->setGeometry(60, 86, 262, 46);
  PlanLabel->setTextFormat(Qt::PlainText);
  PlanLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlanLabel->setWordWrap(true);
  PlanLabel->setAccessibleName(PlanCaption->text());
  AlignmentLabel = new QLabel(MorePanel);
  AlignmentLabel->setGeometry(16, 134, 306, 16);
  AlignmentLabel->setTextFormat(Qt::PlainText);
  AlignmentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  CopyOffsetButton = PlaceButton(MorePanel, {16, 154, 130, 24}, QCoreApplication::translate("Unit1", "オフセットをコピー"),
                                 QCoreApplication::translate("Unit1", "オフセットをコピー"));
  AlignmentPlot = new TAlignmentPlot(MorePanel);
  AlignmentPlot->setGeometry(8, 182, 322, 164);
  AlignmentPlot->setAcceptDrops(false);
  AlignmentPlot->setFocusPolicy(Qt::NoFocus);
  MorePanel->setAcceptDrops(true);
  MorePanel->installEventFilter(this);
}

bool TForm1::Unfolded() const { return MorePanel->isVisible(); }

void TForm1::SetFolded(bool folded) {
  // Folded, the window is its first layout exactly; unfolded, it grows
  // downward by the panel, the status bar staying at its foot.
  MorePanel->setVisible(!folded);
  const int grown = folded ? 0 : kPanelHeight;
  StatusBar1->move(0, kStatusTop + grown);
  setFixedSize(kClientWidth, kClientHeight + grown);
  // Grown past the foot of the screen, the window moves up to stay on it.
  if (const QScreen* screen = this->screen(); screen && !folded) {
    const QRect room = screen->availableGeometry();
    const int over = frameGeometry().top() + (frameGeometry().height() - height()) + height() - room.bottom();
    if (over > 0) move(x(), std::max(room.top(), y() - over));
  }
  if (MoreButton->isChecked() == folded) MoreButton->setChecked(!folded);
}

TForm1::TCorrection TForm1::Correction() const { return static_cast<TCorrection>(FormCombo->currentIndex()); }

void TForm1::SetCorrection(TCorrection correction) { FormCombo->setCurrentIndex(static_cast<int>(correction)); }

void TForm1::SetValueFile(const TPath& file) {
  valueFile_ = file;
  ValueEdit->setText(file.Display());
  UpdatePlan();
  MeasureAlignment();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A file dropped on the panel is the value of a form that takes one;
  // for any other form the drop loads the source, as anywhere in the window.
  if (watched != MorePanel || (event->type() != QEvent::DragEnter && event->type() != QEvent::Drop))
    return QWidget::eventFilter(watched, event);
  const bool takesFile = Correction() == TCorrection::Like || Correction() == TCorrection::Align;
  auto* drop = static_cast<QDropEvent*>(event);
  if (!takesFile) {
    if (event->type() == QEvent::DragEnter) dragEnterEvent(static_cast<QDragEnterEvent*>(event));
    else dropEvent(drop);
    return true;
  }
  const std::vector<TPath> files = LocalFiles(drop->mimeData());
  if (Busy() || files.empty() || platform::IsFolder(files.front())) {
    event->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) Guard([&] { SetValueFile(Absolute(files.front())); });
  return true;
}

std::optional<wave::TCorrectionForm> TForm1::AskedForm() const {
  wave::TCorrectionForm form;
  const TCorrection correction = Correction();
  if (correction == TCorrection::Milliseconds) {
    if (Edit1->text().isEmpty()) return std::nullopt;
    form.Milliseconds = platform::StrToInt(Edit1->text());
    return form;
  }
  if (ValueEdit->text().isEmpty()) return std::nullopt;
  static constexpr wave::TFormKind kKinds[] = {wave::TFormKind::Milliseconds, wave::TFormKind::To,
                                               wave::TFormKind::Like,         wave::TFormKind::Frames,
                                               wave::TFormKind::Ratio,        wave::TFormKind::Ppm,
                                               wave::TFormKind::Sync,         wave::TFormKind::Align};
  const wave::TFormKind kind = kKinds[static_cast<int>(correction)];
  return wave::ParseForm(kind, kind == wave::TFormKind::Like ? valueFile_.Bytes() : ValueEdit->text().toUtf8());
}

void TForm1::UpdatePlan() {
  ShowMeasurement();
  PlanLabel->clear();
  if (loaded_.Info.Header.SampleRate == 0 && loaded_.Info.DataSize == 0) return;  // nothing loaded
  if (Correction() == TCorrection::Align) {
    if (measurement_) {
      const TMeasurement& m = *measurement_;
      const std::uint64_t magnitude = m.K < 0 ? 0 - static_cast<std::uint64_t>(m.K) : static_cast<std::uint64_t>(m.K);
      PlanLabel->setText(m.Output.isEmpty() ? AlreadyOfTheLengthMessage()
                                            : PlanMessage(m.K, wave::SignedDecimal({m.K, m.Rate ? m.Rate : 1}, 6),
                                                          m.FramesBefore / (magnitude ? magnitude : 1), m.Output));
    } else {
      PlanLabel->setText(measurementFailure_);
    }
    return;
  }
  try {
    const std::optional<wave::TCorrectionForm> form = AskedForm();
    if (!form) return;
    const wave::TFilePlan f = wave::PlanFile(loaded_.Path, loaded_.Info, *form, destination_);
    if (!f.Output) return PlanLabel->setText(AlreadyOfTheLengthMessage());
    const std::uint32_t rate = loaded_.Info.Header.SampleRate;
    PlanLabel->setText(PlanMessage(f.K, wave::SignedDecimal({f.K, rate ? rate : 1}, 6), f.Plan->Total / f.Plan->K,
                                   platform::ExtractFileName(*f.Output).Display()));
  } catch (const std::exception& e) {
    const auto* ours = dynamic_cast<const platform::Exception*>(&e);
    PlanLabel->setText(ours ? ours->Message() : QString::fromLocal8Bit(e.what()));
  }
}

void TForm1::ShowMeasurement() {
  // A measurement stands for the file and the camera it was made of.
  if (measurement_ && (measurement_->Source != loaded_.Path || measurement_->Camera != valueFile_)) measurement_.reset();
  const bool shown = measurement_ && Correction() == TCorrection::Align;
  AlignmentLabel->setText(shown ? AlignmentMessage(measurement_->OffsetSeconds, measurement_->DriftPpm) : QString());
  if (shown)
    AlignmentPlot->Show(measurement_->Windows, measurement_->OffsetSeconds, measurement_->DriftPpm,
                        measurement_->Rate ? static_cast<double>(measurement_->FramesBefore) / measurement_->Rate : 0);
  else
    AlignmentPlot->Clear();
  UpdateFormControls();
}

void TForm1::MeasureAlignment() {
  if (Busy() || Correction() != TCorrection::Align || valueFile_.IsEmpty() || loaded_.Info.Header.SampleRate == 0) return;
  if (measurement_ && measurement_->Source == loaded_.Path && measurement_->Camera == valueFile_) return;
  measurement_.reset();
  measurementFailure_.clear();
  UpdatePlan();
  const TPath source = loaded_.Path, camera = valueFile_, program = commandLine_;
  std::vector<TPath> args{TPath(QStringLiteral("--plan")), TPath(QStringLiteral("--progress")),
                          TPath(QStringLiteral("--align-to")), camera, TPath(QStringLiteral("--")), source};
  auto out = std::make_shared<QByteArray>();
  auto failure = std::make_shared<QString>();
  StartJob(
      [program, args, out, failure](const TJobCalls& calls) {
        try {
          *out = RunCommandLine(
                     program, args, [&](const QString&, int percent) { calls.Show(AligningMessage(percent)); }, calls.Check)
                     .Out;
        } catch (const platform::EAbort&) {
          throw;
        } catch (const platform::Exception& e) {
          *failure = e.Message();
          throw;
        }
      },
      [this, source, camera, out, failure](bool succeeded) {
        if (!succeeded) {
          measurementFailure_ = *failure;
          return UpdatePlan();
        }
        const QJsonObject plan = QJsonDocument::fromJson(*out).object();
        const QJsonObject align = plan.value(QStringLiteral("align")).toObject();
        TMeasurement m;
        m.Source = source;
        m.Camera = camera;
        m.OffsetSeconds = align.value(QStringLiteral("offset_seconds")).toDouble();
        m.DriftPpm = align.value(QStringLiteral("drift_ppm")).toDouble();
        m.K = plan.value(QStringLiteral("K")).toInteger();
        m.FramesBefore = static_cast<std::uint64_t>(plan.value(QStringLiteral("frames_before")).toInteger());
        m.Rate = static_cast<std::uint32_t>(plan.value(QStringLiteral("rate")).toInteger());
        if (plan.value(QStringLiteral("output")).isString())
          m.Output = plan.value(QStringLiteral("output")).toString().section(u'/', -1);
        for (const QJsonValue& w : align.value(QStringLiteral("windows")).toArray()) {
          const QJsonObject o = w.toObject();
          m.Windows.push_back({o.value(QStringLiteral("at")).toDouble(), o.value(QStringLiteral("lag_seconds")).toDouble(),
                               o.value(QStringLiteral("used")).toBool()});
        }
        measurement_ = std::move(m);
        UpdatePlan();
      });
}

void TForm1::MakeAlignedWave() {
  if (valueFile_.IsEmpty()) throw platform::Exception(NoValueMessage());
  if (loaded_.Info.Header.SampleRate == 0) throw platform::EDivByZero(wave::ZeroCorrectionText(1, 0));
  if (destination_.IsEmpty()) throw platform::Exception(NoDestinationMessage());
  // varnelo-cli writes the copy itself: it is then that program's copy,
  // measured as it measures, stamped with the camera's timecode as it
  // stamps it.
  std::vector<TPath> args{TPath(QStringLiteral("--progress")), TPath(QStringLiteral("-o")), destination_,
                          TPath(QStringLiteral("--align-to")), valueFile_};
  if (SmoothCheck->isChecked()) args.push_back(TPath(QStringLiteral("--smooth")));
  args.push_back(TPath(QStringLiteral("--")));
  args.push_back(loaded_.Path);
  const TPath program = commandLine_;
  StartJob(
      [program, args](const TJobCalls& calls) {
        RunCommandLine(
            program, args,
            [&](const QString& word, int percent) {
              calls.Show(word.isEmpty() ? ProcessingText(percent) : QStringLiteral("%1 %2%").arg(word).arg(percent));
            },
            calls.Check);
      },
      [this](bool succeeded) {
        if (succeeded) SetStatusText(FinishedText());
      });
}

void TForm1::CopyOffsetClick() {
  if (!measurement_) return;
  // Seconds as an editor's field takes them: "2.499987", "-0.250000".
  QGuiApplication::clipboard()->setText(QString::asprintf("%.6f", measurement_->OffsetSeconds));
}
