// SPDX-License-Identifier: GPL-3.0-or-later
// The window's panel of every form (詳細): the correction's form and its
// value, 編集点を目立たなく, the plan line, and the measurement against the
// camera's sound with its picture.
#include "ui/Unit1.h"

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/PathParts.h"
#include "ui/Messages.h"
#include "ui/WindowLayout.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

using platform::TPath;


void TForm1::MakePanel() {
  MorePanel = new QWidget(this);
  MorePanel->setGeometry(0, kStatusTop, kClientWidth, kPanelHeight);
  MorePanel->hide();
  FormLabel = PlaceLabel(MorePanel, {16, 10, 0, 0}, QCoreApplication::translate("Unit1", "補正の形"));
  FormCombo = new QComboBox(MorePanel);
  FormCombo->setGeometry(120, 6, 202, 22);
  for (const TFormRow& row : kFormRows) FormCombo->addItem(FormCaption(row));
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
  // Named by its caption, its text read as its description (SetReadText),
  // as a path label's path is.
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
  DayButton = PlaceButton(MorePanel, {16, 350, 130, 24}, QCoreApplication::translate("Unit1", "一日の同期…"),
                          QCoreApplication::translate("Unit1", "一日の同期"));
  MorePanel->setAcceptDrops(true);
  MorePanel->installEventFilter(this);
}

bool TForm1::Unfolded() const { return MorePanel->isVisible(); }

void TForm1::OpenDayWindow() {
  if (!dayWindow_) {
    dayWindow_ = std::make_unique<TDayWindow>();
    dayWindow_->SetCommandLine(commandLine_);
    if (!destination_.IsEmpty() && dayWindow_->Setup().Destination.IsEmpty()) dayWindow_->SetDestination(destination_);
  }
  dayWindow_->show();
  dayWindow_->raise();
  dayWindow_->activateWindow();
}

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

const TFormRow& TForm1::FormRow() const { return kFormRows[static_cast<std::size_t>(Correction())]; }

void TForm1::SetCorrection(TCorrection correction) { FormCombo->setCurrentIndex(static_cast<int>(correction)); }

void TForm1::ChangeForm() {
  values_[static_cast<std::size_t>(shownForm_)] = {ValueEdit->text(), valueFile_};
  shownForm_ = Correction();
  const TFormValue& value = values_[static_cast<std::size_t>(shownForm_)];
  ValueEdit->setText(value.Text);
  valueFile_ = value.File;
}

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
  auto* drop = static_cast<QDropEvent*>(event);
  if (!FormRow().TakesFile) {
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
  if (event->type() == QEvent::Drop) Guard([&] { SetValueFile(AbsoluteName(files.front())); });
  return true;
}

std::optional<wave::TCorrectionForm> TForm1::AskedForm() const {
  wave::TCorrectionForm form;
  const TFormRow& row = FormRow();
  if (row.Kind == wave::TFormKind::Milliseconds) {
    if (Edit1->text().isEmpty()) return std::nullopt;
    form.Milliseconds = platform::StrToInt(Edit1->text());
    return form;
  }
  if (ValueEdit->text().isEmpty()) return std::nullopt;
  return wave::ParseForm(row.Kind, row.TakesFile ? valueFile_.Bytes() : ValueEdit->text().toUtf8());
}

void TForm1::UpdatePlan() {
  ShowMeasurement();
  SetReadText(PlanLabel, QString());
  if (loaded_.Info.Header.SampleRate == 0 && loaded_.Info.DataSize == 0) return;  // nothing loaded
  if (Correction() == TCorrection::Align) {
    if (!measurement_) return SetReadText(PlanLabel, valueFile_.IsEmpty() ? NoValueMessage() : measurementFailure_);
    const TMeasurement& m = *measurement_;
    const std::uint64_t magnitude = m.K < 0 ? 0 - static_cast<std::uint64_t>(m.K) : static_cast<std::uint64_t>(m.K);
    if (m.Output.isEmpty()) return SetReadText(PlanLabel, AlreadyOfTheLengthMessage());
    if (m.K == 0) return SetReadText(PlanLabel, NoFrameChangedMessage(m.Output));
    return SetReadText(PlanLabel, PlanMessage(m.K, wave::SignedDecimal({m.K, m.Rate ? m.Rate : 1}, 6), m.FramesBefore / magnitude, m.Output));
  }
  try {
    const std::optional<wave::TCorrectionForm> form = AskedForm();
    if (!form) return;
    const wave::TFilePlan f = wave::PlanFile(loaded_.Path, loaded_.Info, *form, destination_);
    if (!f.Output) return SetReadText(PlanLabel, AlreadyOfTheLengthMessage());
    const std::uint32_t rate = loaded_.Info.Header.SampleRate;
    SetReadText(PlanLabel, PlanMessage(f.K, wave::SignedDecimal({f.K, rate ? rate : 1}, 6), f.Plan->Total / f.Plan->K,
                                       platform::ExtractFileName(*f.Output).Display()));
  } catch (const std::exception& e) {
    const auto* ours = dynamic_cast<const platform::Exception*>(&e);
    SetReadText(PlanLabel, ours ? ours->Message() : QString::fromLocal8Bit(e.what()));
  }
}
