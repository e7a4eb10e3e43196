// SPDX-License-Identifier: GPL-3.0-or-later
// varnelo-cli: the corrected copy, and the file information, from a shell.
// A thin front end on the wave core, so its files are those the window
// writes, byte for byte.

#include "align/Align.h"
#include "align/ClipMatch.h"
#include "align/Timeline.h"
#include "cli/AlignLoader.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/TakePass.h"
#include "cli/Terminal.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A run with --timeline: every clip, as the timeline lists them, and the
// copies placed under them as they are written.
struct TTimelineRun {
  std::vector<const TClip*> Clips;
  align::TPicture Picture;
  std::vector<align::TTimelineCopy> Copies;
};

// Another camera's clock against the copy's, which follows the first
// camera's: the drift of one line against the other, in ppm.
QString DriftAgainstCopy(double otherPpm, double followedPpm) {
  constexpr double kPerMillion = 1e6;
  return QString::asprintf("%+.1f", ((1 + otherPpm / kPerMillion) / (1 + followedPpm / kPerMillion) - 1) * kPerMillion);
}

// The copy's new bext TimeReference: the clip's time of its first frame in
// samples since midnight, where the clip it follows has a start timecode
// and neither --keep-timecode nor --plain was given (a take without bext
// gets one; one whose bext is too large to read keeps it as it is). A copy
// that begins with `leadIn` frames of silence says so in its history, and
// where it keeps the take's own time, that time moves back by as many
// frames, so that the take's samples keep theirs.
std::optional<wave::TTimeStamp> StampFor(const wave::TWaveInfo& info, const TTakePass::TTimecode* timecode,
                                         const TOptions& options, std::uint64_t leadIn = 0) {
  if (options.Plain || (wave::HasBextChunk(info) && !info.Bext)) return std::nullopt;
  const QByteArray silence = leadIn ? QByteArray::number(static_cast<qulonglong>(leadIn)) + " frames of silence before" : QByteArray();
  const long long rate = info.Header.SampleRate;
  if (!timecode || options.KeepTimecode) {
    const std::optional<std::uint64_t> was = wave::BextTimeReference(info);
    if (!leadIn || !was) return std::nullopt;
    const long long day = 24LL * 3600 * rate;
    long long samples = static_cast<long long>(*was) - static_cast<long long>(leadIn);
    if (samples < 0) samples += day;
    return wave::TTimeStamp{static_cast<std::uint64_t>(samples), silence, info.Header.SampleRate, {}, {}};
  }
  const long long day = std::llround(timecode->DaySeconds * static_cast<double>(rate));
  long long samples = std::llround(timecode->Seconds * static_cast<double>(rate));
  if (samples >= day) samples -= day;
  QByteArray note = "timecode from " + timecode->ClipName;
  if (leadIn) note += ", " + silence;
  return wave::TTimeStamp{static_cast<std::uint64_t>(samples), note, info.Header.SampleRate, timecode->IxmlRate,
                          timecode->IxmlFlag};
}

// --plan's "timecode": the clip's start timecode and the copy's on it; the
// TimeReference written and the take's before, or why it stays.
QJsonObject TimecodePlan(const wave::TWaveInfo& info, const TTakePass::TTimecode* timecode,
                         const std::optional<wave::TTimeStamp>& stamp, const TOptions& options) {
  QJsonObject t;
  if (timecode) {
    t.insert(QStringLiteral("reference"), timecode->Reference);
    t.insert(QStringLiteral("rate"), timecode->Rate);
    t.insert(QStringLiteral("copy"), timecode->Copy);
  }
  if (stamp) t.insert(QStringLiteral("time_reference"), static_cast<qint64>(stamp->TimeReference));
  else
    t.insert(QStringLiteral("unchanged"), !timecode             ? QStringLiteral("no_start_timecode")
                                          : options.KeepTimecode ? QStringLiteral("keep_timecode")
                                          : options.Plain        ? QStringLiteral("plain")
                                                                 : QStringLiteral("bext_too_large"));
  if (const std::optional<std::uint64_t> was = wave::BextTimeReference(info))
    t.insert(QStringLiteral("take_was"), static_cast<qint64>(*was));
  return t;
}

// One match of a day in --plan: the clip, its line, its windows and the
// part of the take it covers.
QJsonObject MatchPlan(const TTakePass::TOtherMatch& m) {
  const align::TSpan span = align::SpanOf(m.Alignment);
  QJsonObject match{{"reference", m.Clip},
                    {"offset_seconds", m.Alignment.OffsetSeconds},
                    {"drift_ppm", m.Alignment.DriftPpm},
                    {"windows_used", static_cast<qint64>(align::UsedWindows(m.Alignment))},
                    {"windows", static_cast<qint64>(m.Alignment.Windows.size())},
                    {"score", align::MedianUsedScore(m.Alignment)},
                    {"take_from_seconds", span.From},
                    {"take_to_seconds", span.To},
                    {"other_camera", m.OtherCamera}};
  if (!m.BetterClip.isEmpty()) match.insert(QStringLiteral("passed_over_for"), m.BetterClip);
  return match;
}

// One line of --plan: what a real run would do with this file.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f,
               const TOptions& options, bool smooth, const align::TAlignment* alignment, const QString& followedClip,
               const std::vector<TTakePass::TOtherMatch>& others, const std::optional<TTakePass::TOtherMatch>& followed,
               const TTakePass::TTimecode* timecode, const align::TFrameStart* start) {
  const std::uint64_t before = wave::PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  const wave::TRational::TWide magnitude = abs(wave::TRational::TWide(static_cast<long>(f.K)));
  const wave::TRational perSecond{magnitude * rate, wave::TRational::TWide(static_cast<unsigned long>(before ? before : 1))};
  QJsonArray chunks;
  const std::optional<wave::TTimeStamp> stamp = StampFor(info, timecode, options);
  if (f.Plan && !options.Plain) {
    // A bext made for a take that had none stands before the data.
    if (stamp && !wave::HasBextChunk(info)) chunks.append(QJsonObject{{"id", "bext"}, {"action", "added"}});
    for (const wave::TCarriedChunk& c :
         wave::PlanChunks(info, wave::TEditFrames(*f.Plan), f.Asked, !wave::IsPcmCoding(info), stamp))
      chunks.append(QJsonObject{{"id", wave::TagText(c.Source.Id)},
                                {"action", wave::ChunkActionName(c.Action)}});
  }
  QJsonObject plan{
      {"source", file.Display()},
      {"output", f.Output ? QJsonValue(f.Output->Display()) : QJsonValue(QJsonValue::Null)},
      {"rate", static_cast<qint64>(rate)},
      {"frames_before", static_cast<qint64>(before)},
      {"frames_after", static_cast<qint64>(before) + f.K},
      {"K", static_cast<qint64>(f.K)},
      {"S", static_cast<qint64>(f.Plan ? f.Plan->S : 0)},
      {"edits_per_second", wave::SignedDecimal(perSecond, 2).toDouble()},
      {"change_seconds", wave::FractionText(f.K, rate == 0 ? 1 : rate)},
      {"placement", smooth ? QStringLiteral("smooth") : QStringLiteral("even")},
      {"chunks", chunks},
  };
  if (f.Offset) plan.insert(QStringLiteral("offset_seconds"), wave::SignedDecimal(*f.Offset, 6).toDouble());
  if (alignment) {
    QJsonArray windows;
    for (const align::TAlignWindow& w : alignment->Windows)
      windows.append(QJsonObject{{"at", w.At}, {"lag_seconds", w.LagSeconds}, {"score", w.Score}, {"used", w.Used}});
    plan.insert(QStringLiteral("align"), QJsonObject{{"offset_seconds", alignment->OffsetSeconds},
                                                     {"drift_ppm", alignment->DriftPpm},
                                                     {"windows", windows},
                                                     {"residual_frames", alignment->ResidualFrames}});
    // The silent frames a run with --timeline puts before the samples.
    if (start) {
      QJsonObject a = plan.value(QStringLiteral("align")).toObject();
      a.insert(QStringLiteral("lead_in_frames"), static_cast<qint64>(start->LeadInSamples));
      plan.insert(QStringLiteral("align"), a);
    }
    plan.insert(QStringLiteral("timecode"), TimecodePlan(info, timecode, stamp, options));
  }
  // A day of several clips: the clip the copy follows, and every match,
  // that one first, the others in the cameras' order.
  if (!followedClip.isEmpty() && followed) {
    QJsonObject a = plan.value(QStringLiteral("align")).toObject();
    a.insert(QStringLiteral("reference"), followedClip);
    QJsonArray matches{MatchPlan(*followed)};
    for (const TTakePass::TOtherMatch& m : others) matches.append(MatchPlan(m));
    a.insert(QStringLiteral("matches"), matches);
    plan.insert(QStringLiteral("align"), a);
  }
  PrintBytes(stdout, QJsonDocument(plan).toJson(QJsonDocument::Compact) + '\n');
}

// Where `file`'s copy (or, where none is written, the file itself) stands
// under the clip it follows: on the picture frame its lead-in starts it on,
// or else on the frame nearest its start, which the run names.
align::TTimelineCopy PlacedCopy(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f,
                                const TTakePass& takes, const TTimelineRun& run, const align::TAlignment& alignment) {
  align::TTimelineCopy copy;
  const TClip* clip = takes.FollowedClipFileOf(file);
  copy.Clip = static_cast<std::size_t>(std::find(run.Clips.begin(), run.Clips.end(), clip) - run.Clips.begin());
  copy.Take = takes.TakeOf(file).value_or(0);
  copy.Rate = info.Header.SampleRate;
  copy.Channels = info.Header.Channels;
  copy.Bits = info.Header.BitsPerSample;
  copy.Samples = static_cast<std::uint64_t>(static_cast<std::int64_t>(wave::PlayingFrames(info)) + f.K);
  copy.Path = platform::AbsolutePath(f.Output ? *f.Output : file);
  if (f.Output && takes.StartsOnFrame(file)) {
    const align::TFrameStart& start = *takes.FrameStartOf(file);
    copy.Frame = start.Frame;
    copy.Samples += start.LeadInSamples;
    return copy;
  }
  const align::TPicture& p = run.Picture;
  copy.Frame = std::llround(alignment.OffsetSeconds * p.RateNum / p.RateDen);
  const double off = alignment.OffsetSeconds - static_cast<double>(copy.Frame) * p.RateDen / p.RateNum;
  Print(stderr, NearestFrameText(QLatin1String(kProgram), file.Display(), QString::asprintf("%+.3f", off * 1000)));
  return copy;
}

void Correct(const platform::TPath& file, const TOptions& options, TWrittenCopies& written, TTakePass& takes,
             TTimelineRun* timeline) {
  TProgressLine progress(file.Display(), ProgressWanted());
  std::optional<wave::TWaveInfo> loaded = takes.TakeLoaded(file);
  if (!loaded) loaded.emplace(Load(file, progress));
  const wave::TWaveInfo& info = *loaded;
  progress.Clear();
  const align::TAlignment* alignment = takes.AlignmentOf(file);
  const wave::TFilePlan f = wave::PlanFile(file, info, takes.FormFor(file), FolderFor(file, options));
  const QString followedClip = takes.FollowedClipOf(file);
  if (f.Offset)
    Print(stderr, OffsetLineText(QLatin1String(kProgram), file.Display(), followedClip, wave::SignedDecimal(*f.Offset, 6)));
  for (const TTakePass::TOtherMatch& m : takes.OtherMatchesOf(file)) {
    const QString offset = QString::asprintf("%+.6f", m.Alignment.OffsetSeconds);
    if (!m.BetterClip.isEmpty())
      Print(stderr, PassedOverMatchText(QLatin1String(kProgram), file.Display(), m.Clip, m.BetterClip));
    else if (m.OtherCamera && alignment)
      Print(stderr, OtherCameraText(QLatin1String(kProgram), file.Display(), m.Clip, offset,
                                    DriftAgainstCopy(m.Alignment.DriftPpm, alignment->DriftPpm)));
    else
      Print(stderr, OffsetLineText(QLatin1String(kProgram), file.Display(), m.Clip, offset));
  }
  if (alignment) {
    for (const align::TAlignWindow& w : alignment->Windows)
      if (!w.Used) Print(stderr, WindowLeftOutText(QLatin1String(kProgram), file.Display(), w.At, w.Score));
    // A copy that will not carry the clip's timecode, and not by asking.
    if (!options.Plan && !options.KeepTimecode && !takes.TimecodeOf(file) && f.Output)
      Print(stderr, NoStartTimecodeText(QLatin1String(kProgram), file.Display(),
                                        followedClip.isEmpty() ? options.AlignTo.front().Display() : followedClip));
  }
  if (options.Plan) {
    PrintPlan(file, info, f, options, f.Plan && takes.PlacedSmooth(file, info, *f.Plan), alignment, followedClip,
              takes.OtherMatchesOf(file), takes.FollowedMatchOf(file), takes.TimecodeOf(file), takes.FrameStartOf(file));
    return;
  }
  if (!f.Output) {
    Print(stderr, AlreadyOfTheLengthText(QLatin1String(kProgram), file.Display()));
    if (timeline && alignment) timeline->Copies.push_back(PlacedCopy(file, info, f, takes, *timeline, *alignment));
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
  std::optional<align::TTimelineCopy> placed;
  if (timeline && alignment) {
    placed = PlacedCopy(file, info, f, takes, *timeline, *alignment);
    if (takes.StartsOnFrame(file)) copyOptions.LeadInFrames = takes.FrameStartOf(file)->LeadInSamples;
  }
  copyOptions.Stamp = StampFor(info, takes.TimecodeOf(file), options, copyOptions.LeadInFrames);
  wave::WriteCorrectedWave(
      info, file, *f.Output, edits, f.Asked, {},
      [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      },
      copyOptions);
  progress.Clear();
  if (const auto id = platform::FileIdOf(*f.Output)) written.emplace(*id, file);
  if (placed) timeline->Copies.push_back(*placed);
  PrintBytes(stdout, f.Output->Bytes() + '\n');
}

// The timeline of the run, once every copy is written: the clips that could
// be measured against, and the copies under them; written to a temporary
// file that takes the name only when all of it is on the disk.
void WriteTimeline(const TOptions& options, const std::vector<align::TTimelineClip>& all, TTimelineRun& run) {
  std::vector<align::TTimelineClip> clips;
  std::vector<std::size_t> kept(all.size(), 0);
  for (std::size_t c = 0; c < all.size(); ++c) {
    kept[c] = clips.size();
    if (run.Clips[c]->Unusable.isEmpty()) clips.push_back(all[c]);
  }
  for (align::TTimelineCopy& copy : run.Copies) copy.Clip = kept[copy.Clip];
  const align::TSequence sequence = align::PlaceDay(std::move(clips), std::move(run.Copies));
  const align::TPicture& p = sequence.Picture;
  for (const std::size_t c : sequence.OtherRate) {
    const align::TPicture& own = *sequence.Clips[c].Media.Picture;
    Print(stderr, OtherRateClipText(QLatin1String(kProgram), sequence.Clips[c].Path.Display(),
                                    PictureRateText(own.RateNum, own.RateDen), PictureRateText(p.RateNum, p.RateDen)));
  }
  // The sequence's start as a timecode of its rate, by a clip that counts it.
  QString startText;
  for (std::size_t c = 0; c < all.size() && sequence.StartFrame && startText.isEmpty(); ++c)
    if (all[c].Start && std::int64_t{all[c].Start->RateNum} * p.RateDen == std::int64_t{p.RateNum} * all[c].Start->RateDen) {
      startText = run.Clips[c]->Measurer->TimecodeAt(static_cast<double>(*sequence.StartFrame) * p.RateDen / p.RateNum);
      startText.truncate(startText.lastIndexOf(u'.'));
    }
  const QByteArray bytes = options.TimelineKind == TOptions::TTimelineKind::Fcp ? align::FcpXml(sequence, startText)
                                                                                 : align::MltXml(sequence);
  platform::TFileStream out(*options.Timeline, platform::TFileStream::Mode::Create);
  out.Write(bytes.constData(), bytes.size());
  out.Commit();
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
  // With --timeline, the clips it will show and its picture, known before
  // any copy is written: each copy starts on one of its frames.
  std::vector<align::TTimelineClip> timelineClips;
  std::optional<TTimelineRun> timeline;
  std::optional<align::TPicture> sequence;
  if (!options.AlignTo.empty()) {
    try {
      cameras = OpenCameras(options);
      timelineClips = TimelineClips(cameras);
      try {
        sequence = align::SequencePicture(timelineClips);
      } catch (const align::ETimelineError&) {
        if (options.Timeline) throw;
      }
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), e.Message()));
      return kExitFailed;
    }
    if (options.Timeline) {
      timeline.emplace();
      timeline->Picture = *sequence;
      for (const TCamera& camera : cameras)
        for (const TClip& clip : camera.Clips) timeline->Clips.push_back(&clip);
    }
  }
  TTakePass takes(options, options.AlignTo.empty() ? nullptr : &cameras, sequence);
  bool copyFailed = false;
  if (takes.InterruptedAt()) Print(stderr, InterruptedText(QLatin1String(kProgram), takes.InterruptedAt()->Display()));
  for (const platform::TPath& file : options.Files) {
    if (takes.InterruptedAt()) break;
    const QString shown = file.Display();
    try {
      CheckInterrupt();
      if (options.Info) ShowInfo(file);
      else Correct(file, options, written, takes, timeline ? &*timeline : nullptr);
    } catch (const TInterrupted&) {
      Print(stderr, InterruptedText(QLatin1String(kProgram), shown));
      break;
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, e.Message()));
      status = kExitFailed;
      // A take that matched no clip is only left out of the timeline.
      if (timeline && takes.Unmatched(file)) Print(stderr, LeftOutOfTimelineText(QLatin1String(kProgram), shown));
      else copyFailed = true;
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, QString::fromLocal8Bit(e.what())));
      status = kExitFailed;
      copyFailed = true;
    }
    std::fflush(stdout);
  }
  // A day of several clips: each clip no take was placed on.
  std::size_t clipCount = 0;
  for (const TCamera& camera : cameras) clipCount += camera.Clips.size();
  if (clipCount > 1 && interruptedBy == 0 && !takes.InterruptedAt())
    for (const TCamera& camera : cameras)
      for (const TClip& clip : camera.Clips)
        if (!clip.Matched)
          Print(stderr, clip.Unusable.isEmpty() ? NoTakeMatchedText(QLatin1String(kProgram), clip.Path.Display())
                                                : PassedOverText(QLatin1String(kProgram), clip.Path.Display(), clip.Unusable));
  if (timeline) {
    const QString shown = options.Timeline->Display();
    if (copyFailed || interruptedBy != 0 || takes.InterruptedAt()) {
      Print(stderr, TimelineNotWrittenText(QLatin1String(kProgram), shown));
      status = kExitFailed;
    } else {
      try {
        WriteTimeline(options, timelineClips, *timeline);
      } catch (const platform::Exception& e) {
        Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, e.Message()));
        status = kExitFailed;
      }
    }
  }
  if (interruptedBy != 0) {
    // Leave by the signal's own way, so the shell sees what ended us.
    const int signal = interruptedBy;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return kExitSignalBase + signal;
  }
  return status;
}
