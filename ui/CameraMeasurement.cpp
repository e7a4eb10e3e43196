// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sync to the camera's sound: measured by varnelo-cli --plan
// in the background (the window never loads FFmpeg), read through the
// plan's own reader, and the copy written by varnelo-cli itself.
#include "ui/Unit1.h"

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "plan/PlanJson.h"
#include "ui/CommandLine.h"
#include "ui/Messages.h"
#include "wave/correct/CorrectionErrors.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <memory>

using platform::TPath;

void TForm1::ShowMeasurement() {
  // A measurement stands for the file and the camera it was made of.
  if (measurement_ && (measurement_->Source != loaded_.Path || measurement_->Camera != valueFile_)) measurement_.reset();
  const bool shown = measurement_ && Correction() == TCorrection::Align;
  SetReadText(AlignmentLabel, shown ? AlignmentMessage(measurement_->OffsetSeconds, measurement_->DriftPpm) : QString());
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
  // A value that names no file (one typed, or left from another form) is
  // no camera: said in the plan line, never started.
  if (!platform::FileIdOf(valueFile_) || platform::IsFolder(valueFile_)) {
    measurementFailure_ = NoSuchCameraFileMessage(valueFile_.Display());
    return UpdatePlan();
  }
  UpdatePlan();
  const TPath source = loaded_.Path, camera = valueFile_, program = commandLine_;
  std::vector<TPath> args{TPath(QStringLiteral("--plan")), TPath(QStringLiteral("--progress")),
                          TPath(QStringLiteral("--align-to")), camera, TPath(QStringLiteral("--")), source};
  auto out = std::make_shared<QByteArray>();
  auto failure = std::make_shared<QString>();
  StartJob(
      [program, args, out, failure](const TJobCalls& calls) {
        // A refusal is the plan line's to tell: the user asked for no
        // measurement, so no message box takes the keys meanwhile.
        try {
          *out = RunCommandLine(
                     program, args, [&](const QString&, int percent) { calls.Show(AligningMessage(percent)); }, calls.Check)
                     .Out;
        } catch (const platform::EAbort&) {
          throw;
        } catch (const platform::Exception& e) {
          *failure = e.Message();
        }
      },
      [this, source, camera, out, failure](bool succeeded) {
        // The file's line; a day's line may follow it.
        const std::vector<plan::TFilePlan> plans = plan::ReadPlanLines(*out);
        const std::optional<plan::TFilePlan> read = plans.empty() ? std::nullopt : std::optional<plan::TFilePlan>(plans.front());
        if (!succeeded || !failure->isEmpty() || !read || !read->Align) {
          measurementFailure_ = *failure;
          return UpdatePlan();
        }
        const plan::TFilePlan& p = *read;
        TMeasurement m;
        m.Source = source;
        m.Camera = camera;
        m.OffsetSeconds = p.Align->OffsetSeconds;
        m.DriftPpm = p.Align->DriftPpm;
        m.K = p.K;
        m.FramesBefore = static_cast<std::uint64_t>(p.FramesBefore);
        m.Rate = static_cast<std::uint32_t>(p.Rate);
        if (p.Output) m.Output = p.Output->section(u'/', -1);
        for (const plan::TWindow& w : p.Align->Windows) m.Windows.push_back({w.At, w.LagSeconds, w.Used});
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
              calls.Show(word.isEmpty() ? ProcessingMessage(percent) : QStringLiteral("%1 %2%").arg(word).arg(percent));
            },
            calls.Check);
      },
      [this](bool succeeded) {
        if (succeeded) SetStatusText(FinishedMessage());
      });
}

void TForm1::CopyOffsetClick() {
  if (!measurement_) return;
  // Seconds as an editor's field takes them: "2.499987", "-0.250000".
  QGuiApplication::clipboard()->setText(QString::asprintf("%.6f", measurement_->OffsetSeconds));
}
