// SPDX-License-Identifier: GPL-3.0-or-later
// varnelo-cli: the corrected copy, and the file information, from a shell.
// A thin front end on the wave core, so its files are those the window
// writes, byte for byte.

#include "align/Align.h"
#include "align/ClipMatch.h"
#include "cli/AlignLoader.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/PlanOutput.h"
#include "cli/RecorderTimecode.h"
#include "cli/TakePass.h"
#include "cli/Terminal.h"
#include "cli/TimecodeStamp.h"
#include "cli/MuxRun.h"
#include "cli/TimelineRun.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/Path.h"
#include "platform/PathParts.h"
#include "platform/Translate.h"
#include "wave/correct/ChunkRules.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/CorrectionForms.h"
#include "wave/format/Coding.h"
#include "wave/format/SampleDecoding.h"
#include "wave/format/WaveInfo.h"
#include "wave/format/WaveTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;

void ShowInfo(const platform::TPath& file) {
  TProgressLine progress(file.Display(), ProgressWanted());
  const wave::TWaveInfo info = Load(file, progress);
  progress.Clear();
  const QString playingTime = wave::MakePlayingTimeText(info);
  const QString attributes = wave::MakeAttributeText(info.Header);
  QString chunks;
  for (const wave::TChunkInfo& c : info.Chunks) {
    chunks += chunks.isEmpty() ? ChunksText() : QStringLiteral(",");
    chunks += QStringLiteral(" %1 %2").arg(wave::TagText(c.Id)).arg(static_cast<qulonglong>(c.Size));
  }
  QString repairs;
  for (const wave::TRepair& r : info.Repairs) repairs += wave::RepairText(r) + u'\n';
  Print(stdout, file.Display() + u'\n' + playingTime + u'\n' + attributes + u'\n' +
                    (chunks.isEmpty() ? QString() : chunks + u'\n') + repairs);
}

// The copies this run has written, by the file each is, with the source
// each came from: a later source whose copy would land on one of them is
// refused, so that two sources of one name never overwrite each other.
using TWrittenCopies = std::map<platform::TFileId, platform::TPath>;

// Another camera's clock against the copy's, which follows the first
// camera's: the drift of one line against the other, in ppm.
QString DriftAgainstCopy(double otherPpm, double followedPpm) {
  constexpr double kPerMillion = 1e6;
  return QString::asprintf("%+.1f", ((1 + otherPpm / kPerMillion) / (1 + followedPpm / kPerMillion) - 1) * kPerMillion);
}

// `loaded` is given the file's header once it is read, for the caller's
// report of a failure.
void Correct(const platform::TPath& file, const TOptions& options, TWrittenCopies& written, TTakePass& takes,
             TTimelineRun* timeline, TMuxRun* mux, std::optional<wave::TWaveInfo>& loaded) {
  TProgressLine progress(file.Display(), ProgressWanted());
  loaded = takes.TakeLoaded(file);
  if (!loaded) loaded.emplace(Load(file, progress));
  const wave::TWaveInfo& info = *loaded;
  progress.Clear();
  const TTakeResult* result = takes.ResultOf(file);
  const align::TAlignment* alignment = result ? &result->AlignmentOrRaise() : nullptr;
  const wave::TFilePlan f = wave::PlanFile(file, info, takes.FormFor(file), FolderFor(file, options));
  const QString followedClip = result ? result->FollowedClip : QString();
  if (f.Offset)
    Print(stderr, OffsetLineText(QLatin1String(kProgram), file.Display(), followedClip, wave::SignedDecimal(*f.Offset, 6)));
  if (result)
    for (const TTakeResult::TMatch& m : result->Others) {
      const QString offset = QString::asprintf("%+.6f", m.Alignment.OffsetSeconds);
      if (!m.BetterClip.isEmpty())
        Print(stderr, PassedOverMatchText(QLatin1String(kProgram), file.Display(), m.Clip, m.BetterClip));
      else if (m.OtherCamera)
        Print(stderr, OtherCameraText(QLatin1String(kProgram), file.Display(), m.Clip, offset,
                                      DriftAgainstCopy(m.Alignment.DriftPpm, alignment->DriftPpm)));
      else
        Print(stderr, OffsetLineText(QLatin1String(kProgram), file.Display(), m.Clip, offset));
    }
  const TTakeResult::TTimecode* timecode = result && result->Timecode ? &*result->Timecode : nullptr;
  if (alignment) {
    for (const align::TAlignWindow& w : alignment->Windows)
      if (!w.Used) Print(stderr, WindowLeftOutText(QLatin1String(kProgram), file.Display(), w.At, w.Score));
    // A copy that will not carry the clip's timecode, and not by asking.
    if (!options.Plan && !options.KeepTimecode && !timecode && f.Output)
      Print(stderr, NoStartTimecodeText(QLatin1String(kProgram), file.Display(),
                                        followedClip.isEmpty() ? options.AlignTo.front().front().Display() : followedClip));
  }
  if (options.Plan) {
    PrintPlan(file, info, f, options, f.Plan && takes.PlacedSmooth(file, info, *f.Plan), result);
    if (mux && alignment) mux->Place(file, info, f, *result, options);
    return;
  }
  if (!f.Output) {
    Print(stderr, AlreadyOfTheLengthText(QLatin1String(kProgram), file.Display()));
    if (timeline && alignment) timeline->Place(file, info, f, *result);
    return;
  }
  if (const auto id = platform::FileIdOf(*f.Output)) {
    if (const auto earlier = written.find(*id); earlier != written.end())
      throw platform::EFCreateError(*f.Output, platform::TFileReason::Described(
                                                   SameNameAsEarlierCopyText(earlier->second.Display())));
  }
  const wave::TEditFrames edits =
      options.Smooth ? takes.EditsFor(file, info, *f.Plan) : wave::TEditFrames(*f.Plan);
  progress.Clear();
  wave::TCopyOptions copyOptions;
  copyOptions.Plain = options.Plain;
  if (timeline && alignment && result->OnFrame) copyOptions.LeadInFrames = result->Start->LeadInSamples;
  copyOptions.Stamp = StampFor(info, timecode, options, copyOptions.LeadInFrames);
  wave::WriteCorrectedWave(
      info, file, *f.Output, edits, f.Asked, {},
      [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      },
      copyOptions);
  progress.Clear();
  if (const auto id = platform::FileIdOf(*f.Output)) written.emplace(*id, file);
  if (timeline && alignment) timeline->Place(file, info, f, *result);
  if (mux && alignment) mux->Place(file, info, f, *result, options);
  PrintBytes(stdout, f.Output->Bytes() + '\n');
}

// The options, or the program's end: a usage error prints the usage lines
// (exit 2), --help and --version their text (exit 0).
TOptions OptionsOrExit(int argc, char** argv) {
  std::vector<QByteArray> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  try {
    const TOptions options = ParseArguments(words);
    if (options.Help) {
      Print(stdout, UsageText() + u'\n' + HelpText());
      std::exit(kExitOk);
    }
    if (options.Version) {
      std::puts("varnelo-cli " VARNELO_VERSION);
      std::exit(kExitOk);
    }
    return options;
  } catch (const EUsageError& e) {
    Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), e.Message()));
    Print(stderr, UsageText());
    std::exit(kExitUsage);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // No window system: the application object only holds the translation.
  // The words of the command line are read from argv as bytes.
  int qtArgc = 1;
  QCoreApplication application(qtArgc, argv);
  platform::UseLanguage(platform::LanguageFor(QLocale::system().uiLanguages()));
  const TOptions options = OptionsOrExit(argc, argv);
  if (options.Progress) ShowProgressAsLines();
  InstallInterruptHandlers();

  int status = kExitOk;
  TWrittenCopies written;
  // The cameras of --align-to, each clip opened once for every file; a
  // reference that cannot be used fails the run before any file is read.
  std::vector<TCamera> cameras;
  // With --timeline, the clips it will show and its picture rate, known
  // before any copy is written: each copy starts on one of its frames.
  std::optional<TTimelineRun> timelineRun;
  std::optional<timeline::TFrameRate> sequence;
  if (!options.AlignTo.empty()) {
    try {
      cameras = OpenCameras(options);
      try {
        sequence = timeline::SequencePicture(TimelineClips(cameras)).Rate;
      } catch (const timeline::ETimelineError&) {
        if (!options.Timelines.empty()) throw;
      }
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), e.Message()));
      return kExitFailed;
    }
    if (!options.Timelines.empty()) timelineRun.emplace(cameras, *sequence);
  }
  std::optional<TMuxRun> muxRun;
  if (options.MuxDir) muxRun.emplace(cameras);
  TTakePass takes(options, options.AlignTo.empty() ? nullptr : &cameras, sequence);
  bool copyFailed = false;
  if (takes.InterruptedAt()) Print(stderr, InterruptedText(QLatin1String(kProgram), takes.InterruptedAt()->Display()));
  for (const platform::TPath& file : options.Files) {
    if (takes.InterruptedAt()) break;
    const QString shown = file.Display();
    std::optional<wave::TWaveInfo> loaded;
    try {
      CheckInterrupt();
      if (options.Info) ShowInfo(file);
      else Correct(file, options, written, takes, timelineRun ? &*timelineRun : nullptr, muxRun ? &*muxRun : nullptr, loaded);
    } catch (const TInterrupted&) {
      Print(stderr, InterruptedText(QLatin1String(kProgram), shown));
      break;
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, e.Message()));
      if (options.Plan && !cameras.empty()) PrintFailedPlan(file, loaded ? &*loaded : nullptr, e.Message());
      status = kExitFailed;
      // A take that matched no clip is only left out of the timeline and
      // of the synced clips: it has no place on either.
      const bool unmatched = takes.ResultOf(file) && takes.ResultOf(file)->Unmatched();
      if (unmatched && timelineRun) Print(stderr, LeftOutOfTimelineText(QLatin1String(kProgram), shown));
      if (!unmatched) copyFailed = true;
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, QString::fromLocal8Bit(e.what())));
      status = kExitFailed;
      copyFailed = true;
    }
    std::fflush(stdout);
  }
  // Every clip of the day as the plan tells it, before the day's own line.
  if (options.Plan && interruptedBy == 0 && !takes.InterruptedAt()) PrintClipPlans(cameras);
  // How far the recorders' timecode is off the cameras'.
  if (!cameras.empty() && interruptedBy == 0 && !takes.InterruptedAt()) ReportRecorderTimecode(takes, cameras, options);
  // A day of several clips: each clip no take was placed on.
  std::size_t clipCount = 0;
  for (const TCamera& camera : cameras) clipCount += camera.Clips.size();
  if (clipCount > 1 && interruptedBy == 0 && !takes.InterruptedAt())
    for (const TCamera& camera : cameras)
      for (const TClip& clip : camera.Clips)
        if (!clip.Matched)
          Print(stderr, clip.Unusable.isEmpty() ? NoTakeMatchedText(QLatin1String(kProgram), clip.Path.Display())
                                                : PassedOverText(QLatin1String(kProgram), clip.Path.Display(), clip.Unusable));
  // Every form asked, from one placement, once every copy is done.
  if (timelineRun && (copyFailed || interruptedBy != 0 || takes.InterruptedAt())) {
    for (const TOptions::TTimelineFile& file : options.Timelines)
      Print(stderr, TimelineNotWrittenText(QLatin1String(kProgram), file.Path.Display()));
    status = kExitFailed;
  } else if (timelineRun) {
    try {
      const timeline::TSequence placed = timelineRun->Sequence();
      for (const TOptions::TTimelineFile& file : options.Timelines) {
        try {
          TTimelineRun::Write(file, placed, options);
        } catch (const platform::Exception& e) {
          Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), file.Path.Display(), e.Message()));
          status = kExitFailed;
        }
      }
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), e.Message()));
      status = kExitFailed;
    }
  }
  // Every clip a take was placed on, with its copies, once every copy is done.
  if (muxRun && (copyFailed || interruptedBy != 0 || takes.InterruptedAt())) {
    Print(stderr, MuxNotWrittenText(QLatin1String(kProgram), options.MuxDir->Display()));
    status = kExitFailed;
  } else if (muxRun) {
    try {
      if (!muxRun->Write(options)) status = kExitFailed;
    } catch (const TInterrupted&) {
      Print(stderr, InterruptedText(QLatin1String(kProgram), options.MuxDir->Display()));
    }
  }
  // The other cameras' copies made for the synced clips go with it, before
  // a signal ends the run without unwinding.
  muxRun.reset();
  if (interruptedBy != 0) {
    // Leave by the signal's own way, so the shell sees what ended us.
    const int signal = interruptedBy;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return kExitSignalBase + signal;
  }
  return status;
}
