// SPDX-License-Identifier: GPL-3.0-or-later
// varnelo-cli: the corrected copy, and the file information, from a shell.
// A thin front end on the wave core, so its files are those the window
// writes, byte for byte.

#include "cli/Messages.h"
#include "cli/Options.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/Path.h"
#include "platform/PathParts.h"
#include "platform/Translate.h"
#include "wave/Align.h"
#include "wave/CorrectedWave.h"
#include "wave/CorrectionForms.h"
#include "wave/Metadata.h"
#include "wave/Reference.h"
#include "wave/SmoothEdits.h"
#include "wave/WaveFormat.h"
#include "wave/WaveReader.h"
#include "wave/WaveTexts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;

constexpr std::chrono::milliseconds kProgressInterval{100};

const char kProgram[] = "varnelo-cli";

volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void OnInterrupt(int signal) { interruptedBy = signal; }

// Raised from the copy's callbacks once a signal has come in; the copy is
// abandoned and its temporary file removed on the way out.
struct TInterrupted {};

void CheckInterrupt() {
  if (interruptedBy != 0) throw TInterrupted{};
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void PrintBytes(std::FILE* to, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

void Print(std::FILE* to, const QString& text) { PrintBytes(to, text.toUtf8()); }

// A one-line progress display on a terminal, redrawn in place.
class TProgressLine {
public:
  TProgressLine(const QString& file, bool enabled) : file_(file), enabled_(enabled) {}
  ~TProgressLine() { Clear(); }

  // `what` says what is under way ("読み込み中" while loading), or is empty.
  void Update(std::uint64_t done, std::uint64_t total, const QString& what = {}) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < kProgressInterval) return;
    last_ = now;
    shown_ = true;
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    const QString label = what.isEmpty() ? QString() : what + u' ';
    Print(stderr, QStringLiteral("\r%1: %2%3%\x1b[K").arg(file_, label, QString::number(percent)));
    std::fflush(stderr);
  }

  void Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

private:
  QString file_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Loads `file`, showing on a terminal how far a long load has come; an
// interrupt abandons it.
wave::TWaveInfo Load(const platform::TPath& file, TProgressLine& progress) {
  return wave::ReadWaveInfo(file, [&progress](std::int64_t done, std::int64_t total) {
    CheckInterrupt();
    progress.Update(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total), LoadingText());
  });
}

bool ProgressWanted() { return isatty(STDERR_FILENO) != 0; }

void ShowInfo(const platform::TPath& file) {
  TProgressLine progress(file.Display(), ProgressWanted());
  const wave::TWaveInfo info = Load(file, progress);
  progress.Clear();
  const QString playingTime = wave::MakePlayingTimeText(info);
  const QString attributes = wave::MakeAttributeText(info.Header);
  QString chunks;
  for (const wave::TChunkInfo& c : info.Chunks) {
    chunks += chunks.isEmpty() ? ChunksText() : QStringLiteral(",");
    chunks += QStringLiteral(" %1 %2")
                  .arg(QString::fromLatin1(reinterpret_cast<const char*>(c.Id.data()), 4))
                  .arg(static_cast<qulonglong>(c.Size));
  }
  Print(stdout, file.Display() + u'\n' + playingTime + u'\n' + attributes + u'\n' +
                    (chunks.isEmpty() ? QString() : chunks + u'\n'));
}

// The copies this run has written, by the file each is, with the source
// each came from: a later source whose copy would land on one of them is
// refused, so that two sources of one name never overwrite each other.
using TWrittenCopies = std::map<platform::TFileId, platform::TPath>;

// One line of --plan: what a real run would do with this file.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f,
               const TOptions& options, bool smooth, const wave::TAlignment* alignment) {
  const std::uint64_t before = wave::PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  const wave::TRational::TWide magnitude = abs(wave::TRational::TWide(static_cast<long>(f.K)));
  const wave::TRational perSecond{magnitude * rate, wave::TRational::TWide(static_cast<unsigned long>(before ? before : 1))};
  QJsonArray chunks;
  if (f.Plan && !options.Plain) {
    for (const wave::TCarriedChunk& c : wave::PlanChunks(info, wave::TEditFrames(*f.Plan), f.Asked, !wave::IsPcmCoding(info)))
      chunks.append(QJsonObject{{"id", QString::fromLatin1(reinterpret_cast<const char*>(c.Source.Id.data()), 4)},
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
    for (const wave::TAlignWindow& w : alignment->Windows)
      windows.append(QJsonObject{{"at", w.At}, {"lag_seconds", w.LagSeconds}, {"score", w.Score}, {"used", w.Used}});
    plan.insert(QStringLiteral("align"), QJsonObject{{"offset_seconds", alignment->OffsetSeconds},
                                                     {"drift_ppm", alignment->DriftPpm},
                                                     {"windows", windows},
                                                     {"residual_frames", alignment->ResidualFrames}});
  }
  PrintBytes(stdout, QJsonDocument(plan).toJson(QJsonDocument::Compact) + '\n');
}

// Where `file`'s copy goes: -o's folder, or the file's own.
platform::TPath FolderFor(const platform::TPath& file, const TOptions& options) {
  return options.OutputDir ? *options.OutputDir : platform::ExtractFilePath(file);
}

// The frames of the smooth window on each side of an edit at `rate`.
std::uint64_t WindowFrames(const wave::TTimeValue& window, std::uint32_t rate) {
  const wave::TRational::TWide frames = wave::FramesAt(window, rate);
  if (frames <= 0) return 0;
  return frames >= wave::kMaxSmoothWindow ? wave::kMaxSmoothWindow : frames.get_ui();
}

// The first pass of a run that looks at its files together: each file's
// header read once, with progress on a terminal; for --align-to each take
// (files of equal frame count and rate, or each file with
// --align-separate) measured once against the reference; for --smooth the
// files grouped into takes (wave::TTakes). An interrupt ends the pass and
// names the file it was at.
class TTakePass {
public:
  TTakePass(const TOptions& options, wave::TAlignReference* reference) : options_(options) {
    const bool smoothTakes = options.Smooth && !options.SmoothSeparate;
    if (!smoothTakes && !reference) return;
    try {
      for (const platform::TPath& file : options.Files) {
        at_ = file;
        // A file that cannot be loaded has its failure reported at its own
        // turn, and belongs to no take.
        try {
          TProgressLine progress(file.Display(), ProgressWanted());
          loaded_.emplace_back(file, Load(file, progress));
        } catch (const platform::Exception&) {
        }
      }
      if (reference) Measure(*reference);
      if (smoothTakes) GroupTakes();
    } catch (const TInterrupted&) {
      interruptedAt_ = at_;
    }
  }

  const std::optional<platform::TPath>& InterruptedAt() const { return interruptedAt_; }

  // The header the pass read of `file`, handed over once (the pass is done
  // with it: its takes keep their own copies).
  std::optional<wave::TWaveInfo> TakeLoaded(const platform::TPath& file) {
    std::optional<wave::TWaveInfo> info;
    const auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& l) { return l.first == file; });
    if (it != loaded_.end()) {
      info.emplace(std::move(it->second));
      loaded_.erase(it);
    }
    return info;
  }

  // The measurement of `file`'s take, or null; raises the measurement's
  // failure, which is the file's.
  const wave::TAlignment* AlignmentOf(const platform::TPath& file) const {
    const auto it = measured_.find(file.Bytes());
    if (it == measured_.end()) return nullptr;
    if (it->second.Failure) std::rethrow_exception(it->second.Failure);
    return &*it->second.Alignment;
  }

  // The correction form for `file`: the options', with the sync points
  // measured for it under --align-to.
  wave::TCorrectionForm FormFor(const platform::TPath& file) const {
    wave::TCorrectionForm form = options_.Form;
    if (const wave::TAlignment* a = AlignmentOf(file)) form.Sync = a->Sync;
    return form;
  }

  bool PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan) const {
    if (!options_.Smooth) return false;
    return options_.SmoothSeparate ? wave::CanDecodeSamples(info) : takes_.PlacedSmooth(file, info, plan);
  }

  wave::TEditFrames EditsFor(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan,
                             TProgressLine& progress) {
    const std::uint64_t window = WindowFrames(*options_.Smooth, info.Header.SampleRate);
    const auto placed = [&progress](std::uint64_t done, std::uint64_t total) {
      CheckInterrupt();
      progress.Update(done, total, PlacingText());
    };
    if (options_.SmoothSeparate) return wave::PlaceSmoothEdits({{&info, file}}, plan, window, placed);
    return takes_.EditsFor(file, info, plan, window, placed);
  }

private:
  struct TMeasured {
    std::optional<wave::TAlignment> Alignment;
    std::exception_ptr Failure;
  };

  void Measure(wave::TAlignReference& reference) {
    // The takes in the order of their first files.
    std::vector<std::vector<std::size_t>> takes;
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
      const wave::TWaveInfo& info = loaded_[i].second;
      const auto same = [&](const std::vector<std::size_t>& take) {
        const wave::TWaveInfo& other = loaded_[take.front()].second;
        return wave::PlayingFrames(other) == wave::PlayingFrames(info) &&
               other.Header.SampleRate == info.Header.SampleRate;
      };
      const auto it = options_.AlignSeparate ? takes.end() : std::find_if(takes.begin(), takes.end(), same);
      if (it == takes.end()) takes.push_back({i});
      else it->push_back(i);
    }
    for (const std::vector<std::size_t>& take : takes) {
      std::vector<wave::TTrackSource> tracks;
      for (std::size_t i : take) tracks.push_back({&loaded_[i].second, loaded_[i].first});
      const platform::TPath& first = loaded_[take.front()].first;
      at_ = first;
      TMeasured measured;
      try {
        TProgressLine progress(first.Display(), ProgressWanted());
        measured.Alignment = wave::MeasureAlignment(tracks, reference, [&progress](std::uint64_t done, std::uint64_t total) {
          CheckInterrupt();
          progress.Update(done, total, AligningText());
        });
      } catch (const platform::Exception&) {
        measured.Failure = std::current_exception();
      }
      for (std::size_t i : take) measured_.emplace(loaded_[i].first.Bytes(), measured);
    }
  }

  void GroupTakes() {
    for (const auto& [file, info] : loaded_) {
      try {
        takes_.Add(file, info, wave::PlanFile(file, info, FormFor(file), FolderFor(file, options_)));
      } catch (const platform::Exception&) {
        // Planned again, and its failure reported, at its own turn.
      }
    }
  }

  const TOptions& options_;
  wave::TTakes takes_;
  std::vector<std::pair<platform::TPath, wave::TWaveInfo>> loaded_;
  std::map<QByteArray, TMeasured> measured_;
  platform::TPath at_;
  std::optional<platform::TPath> interruptedAt_;
};

void Correct(const platform::TPath& file, const TOptions& options, TWrittenCopies& written, TTakePass& takes) {
  TProgressLine progress(file.Display(), ProgressWanted());
  std::optional<wave::TWaveInfo> loaded = takes.TakeLoaded(file);
  if (!loaded) loaded.emplace(Load(file, progress));
  const wave::TWaveInfo& info = *loaded;
  progress.Clear();
  const wave::TAlignment* alignment = takes.AlignmentOf(file);
  const wave::TFilePlan f = wave::PlanFile(file, info, takes.FormFor(file), FolderFor(file, options));
  if (f.Offset)
    // One form in every language: scripts read this line.
    Print(stderr, QStringLiteral("%1: %2: offset at A: %3 s\n")
                      .arg(QLatin1String(kProgram), file.Display(), wave::SignedDecimal(*f.Offset, 6)));
  if (alignment) {
    for (const wave::TAlignWindow& w : alignment->Windows)
      if (!w.Used) Print(stderr, WindowLeftOutText(QLatin1String(kProgram), file.Display(), w.At, w.Score));
  }
  if (options.Plan) {
    PrintPlan(file, info, f, options, f.Plan && takes.PlacedSmooth(file, info, *f.Plan), alignment);
    return;
  }
  if (!f.Output) {
    Print(stderr, AlreadyOfTheLengthText(QLatin1String(kProgram), file.Display()));
    return;
  }
  if (const auto id = platform::FileIdOf(*f.Output)) {
    if (const auto earlier = written.find(*id); earlier != written.end())
      throw platform::EFCreateError(*f.Output, platform::TFileReason::Described(
                                                   SameNameAsEarlierCopyText(earlier->second.Display())));
  }
  const wave::TEditFrames edits =
      options.Smooth ? takes.EditsFor(file, info, *f.Plan, progress) : wave::TEditFrames(*f.Plan);
  progress.Clear();
  wave::WriteCorrectedWave(
      info, file, *f.Output, edits, f.Asked, {},
      [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      },
      wave::TCopyOptions{options.Plain});
  progress.Clear();
  if (const auto id = platform::FileIdOf(*f.Output)) written.emplace(*id, file);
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
  InstallInterruptHandlers();

  int status = kExitOk;
  TWrittenCopies written;
  // The reference of --align-to, opened once for every file; one that
  // cannot be opened fails the run before any file is read.
  std::optional<wave::TReferenceAudio> referenceAudio;
  std::optional<wave::TAlignReference> reference;
  if (options.AlignTo) {
    try {
      referenceAudio.emplace(*options.AlignTo, options.RefStream);
      reference.emplace(*referenceAudio);
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), e.Message()));
      return kExitFailed;
    }
  }
  TTakePass takes(options, reference ? &*reference : nullptr);
  if (takes.InterruptedAt()) Print(stderr, InterruptedText(QLatin1String(kProgram), takes.InterruptedAt()->Display()));
  for (const platform::TPath& file : options.Files) {
    if (takes.InterruptedAt()) break;
    const QString shown = file.Display();
    try {
      CheckInterrupt();
      if (options.Info) ShowInfo(file);
      else Correct(file, options, written, takes);
    } catch (const TInterrupted&) {
      Print(stderr, InterruptedText(QLatin1String(kProgram), shown));
      break;
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, e.Message()));
      status = kExitFailed;
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, QString::fromLocal8Bit(e.what())));
      status = kExitFailed;
    }
    std::fflush(stdout);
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
