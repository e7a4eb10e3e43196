// SPDX-License-Identifier: GPL-3.0-or-later
// Times the corrected copy against plain copies of the same source, on
// files it makes itself, and prints one table. Medians of several runs
// after a warm-up, with the sources in the page cache.
//
//   varnelo-bench [--runs N] [--dir FOLDER] [--case NAME] [--part NAME] [--no-sox]
//
// --part runs one section only: load, copy, chunks, smooth, splatter, sox,
// align or window.

#include "bench/AlignBench.h"
#include "bench/Process.h"
#include "bench/Sources.h"
#include "bench/Splatter.h"
#include "bench/Timing.h"
#include "platform/CopyBuffer.h"
#include "ui/Unit1.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"
#include "wave/correct/CopyNames.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::Die;
using bench::kBufferSize;
using bench::MakeSource;
using bench::PutU32;
using bench::TChunk;
using bench::TSource;
using bench::EnergyAbove4kHz;
using bench::MakeTone;

// The corrections the copy parts time, in milliseconds; the last leaves out
// all frames but one per thousand (every step copies nothing), its value
// worked out for each source.
struct TCorrectionCase {
  const char* Name;
  std::int32_t Milliseconds;
  bool KeepOnePerThousand;
};
constexpr TCorrectionCase kCorrectionCases[] = {{"+1", 1, false},         {"-1", -1, false},         {"+250", 250, false},
                                                {"-250", -250, false},    {"+60000", 60000, false}, {"-60000", -60000, false},
                                                {"keep 1/1000", 0, true}};

std::int32_t MillisecondsOf(const TCorrectionCase& c, const wave::TWaveInfo& info) {
  if (!c.KeepOnePerThousand) return c.Milliseconds;
  const std::uint64_t total = info.DataSize / info.Header.BlockAlign;
  return -static_cast<std::int32_t>((total - total / 1000) / (info.Header.SampleRate / 1000));
}

using bench::Median;
using bench::Milliseconds;
using bench::ReadAll;

int runs = 5;

// Median time of `job` over `runs` runs after one warm-up; `reset` runs
// before each, untimed.
double Time(const std::function<void()>& job, const std::function<void()>& reset = {}) {
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    if (reset) reset();
    const auto t0 = Clock::now();
    job();
    const double ms = Milliseconds(Clock::now() - t0);
    if (i > 0) times.push_back(ms);
  }
  return Median(times);
}

// Runs the jobs in turn, `runs` rounds after one warm-up round, so that all
// of them meet the same load on a shared machine. Gives each job's median
// time, and for each job the median over the rounds of the last job's time
// divided by that job's time in the same round.
struct TRoundResults {
  std::vector<double> medians;
  std::vector<double> ratios;
};

TRoundResults TimeInRounds(const std::vector<std::function<void()>>& jobs, const std::function<void()>& reset) {
  std::vector<std::vector<double>> times(jobs.size());
  for (int round = 0; round <= runs; ++round) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      reset();
      const auto t0 = Clock::now();
      jobs[j]();
      if (round > 0) times[j].push_back(Milliseconds(Clock::now() - t0));
    }
  }
  TRoundResults r;
  const std::vector<double>& last = times.back();
  for (const auto& t : times) {
    r.medians.push_back(Median(t));
    std::vector<double> ratio;
    for (std::size_t i = 0; i < t.size(); ++i) ratio.push_back(last[i] / t[i]);
    r.ratios.push_back(Median(ratio));
  }
  return r;
}

void CopyReadWrite(const QString& from, const QString& to, bool sync) {
  const int in = ::open(from.toLocal8Bit().constData(), O_RDONLY);
  const int out = ::open(to.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) Die("plain copy");
  // The same kind of memory as the copy's own buffers, so that the two
  // differ only in what they do with the bytes.
  const platform::TCopyBuffer b(kBufferSize);
  ssize_t n;
  while ((n = ::read(in, b.Data(), b.Size())) > 0)
    if (::write(out, b.Data(), static_cast<std::size_t>(n)) != n) Die("plain copy write");
  if (sync) ::fdatasync(out);
  ::close(in);
  ::close(out);
}

void CopyFileRange(const QString& from, const QString& to) {
  const int in = ::open(from.toLocal8Bit().constData(), O_RDONLY);
  const int out = ::open(to.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) Die("copy_file_range");
  while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
  }
  ::close(in);
  ::close(out);
}

long StatusKiB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').front().toLong();
  return -1;
}

// Peak resident memory that `job` adds above the process's size before it,
// measured in a child process so that each case starts from the same size.
double PeakExtraMiB(const std::function<void()>& job) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) Die("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // peak := current
    clear.close();
    const long idle = StatusKiB("VmRSS:");
    job();
    const long extra = StatusKiB("VmHWM:") - idle;
    if (::write(pipeFds[1], &extra, sizeof extra) < 0) _exit(1);
    _exit(0);
  }
  ::close(pipeFds[1]);
  long extra = -1;
  if (::read(pipeFds[0], &extra, sizeof extra) != sizeof extra) extra = -1;
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  return extra / 1024.0;
}

bool HaveSox() { return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(); }

double TimeSox(const QString& source, const QString& out, double factor) {
  const std::string cmd = "sox '" + source.toStdString() + "' '" + out.toStdString() + "' speed " +
                          std::to_string(factor) + " 2>/dev/null";
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Milliseconds(Clock::now() - t0);
}


// What the parts share: the folder, the output name, the sources (made
// once, for the first part that needs them) and the options.
struct TBench {
  QTemporaryDir& dir;
  QString out;
  std::string onlyCase;
  bool sox = false;
  int argc = 0;
  char** argv = nullptr;
  QString diskDir;
  std::string cli;  // the varnelo-cli the process part runs
  std::vector<TSource> sources;
  TSource behindChunk;
  void RemoveOut() const { QFile::remove(out); }
  // As a reset between runs.
  std::function<void()> Reset() const {
    return [this] { RemoveOut(); };
  }

  void MakeSources() {
    if (!sources.empty()) return;
    TSource broadcast{"10 min BWF+100 cues", dir.filePath(QStringLiteral("broadcast.wav")), 44100, 2, 16, 600, {}, {}};
    AddBroadcastChunks(broadcast);
    sources = {
        {"10 min 44.1k/16/2", dir.filePath(QStringLiteral("ten-minutes.wav")), 44100, 2, 16, 600, {}, {}},
        {"1 h 48k/24/2", dir.filePath(QStringLiteral("one-hour.wav")), 48000, 2, 24, 3600, {}, {}},
        broadcast,
    };
    behindChunk = {"data behind 50 MB", dir.filePath(QStringLiteral("behind-chunk.wav")),
                   44100, 2, 16, 10, {{"JUNK", std::vector<char>(50u << 20, 0)}}, {}};
    std::printf("Making the sources in %s ...\n", dir.path().toLocal8Bit().constData());
    for (const TSource& s : sources) MakeSource(s);
    MakeSource(behindChunk);
  }
};

// Loading: the tag search and both texts.
int BenchLoad(TBench& b) {
  std::printf("\nLoading (tag search and both texts), median of %d runs:\n", runs);
  for (const TSource* s : {&b.sources[0], &b.sources[1], &b.behindChunk}) {
    ReadAll(s->path);
    const double ms = Time([&] {
      const wave::TWaveInfo info = wave::ReadWaveInfo(s->path);
      (void)wave::MakePlayingTimeText(info);
      (void)wave::MakeAttributeText(info.Header);
    });
    std::printf("  %-20s %8.3f ms\n", s->label.c_str(), ms);
  }
  return 0;
}

// The copy of every correction against plain copies, in interleaved rounds.
int BenchCopy(TBench& b) {
  std::printf("\n%-18s %-14s %8s %9s %9s %9s %9s %7s %7s %7s %9s\n", "source", "case", "MB", "r/w ms",
              "r/w+sync", "cfr ms", "corr ms", "x r/w", "x sync", "x cfr", "peak MiB");
  for (const TSource& s : b.sources) {
    ReadAll(s.path);
    const wave::TWaveInfo info = wave::ReadWaveInfo(s.path);
    const double mb = static_cast<double>(QFileInfo(s.path).size()) / 1e6;
    for (const TCorrectionCase& c : kCorrectionCases) {
      if (!b.onlyCase.empty() && c.Name != b.onlyCase) continue;
      const std::int32_t n = MillisecondsOf(c, info);
      const auto job = [&] { wave::WriteCorrectedWave(info, s.path, b.out, n); };
      // The plain copies run in the same rounds as the correction, so each
      // ratio compares runs made under the same load.
      const TRoundResults r = TimeInRounds({[&] { CopyReadWrite(s.path, b.out, false); },
                                            [&] { CopyReadWrite(s.path, b.out, true); },
                                            [&] { CopyFileRange(s.path, b.out); }, job},
                                           b.Reset());
      const double peak = PeakExtraMiB(job);
      b.RemoveOut();
      std::printf("%-18s %-14s %8.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %7.2f %9.1f\n", s.label.c_str(),
                  c.Name, mb, r.medians[0], r.medians[1], r.medians[2], r.medians[3], r.ratios[0],
                  r.ratios[1], r.ratios[2], peak);
    }
  }
  return 0;
}

// Chunks of 100 MB after 10 s of samples: streamed, so the copy's memory
// stays what it is for a plain file.
int BenchChunks(TBench& b) {
  std::printf("\n10 s 44.1k/16/2 with a 100 MB chunk after the data, -250 ms:\n");
  std::printf("%-28s %9s %9s %7s %9s\n", "chunk", "r/w ms", "corr ms", "x r/w", "peak MiB");
  constexpr std::uint32_t kBig = 100u << 20;
  // Labelled texts (ltxt, 28 bytes each) of the 1000 points of a cue chunk.
  std::vector<char> cue(4 + 1000 * 24, 0);
  PutU32(cue, 0, 1000);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    PutU32(cue, 4 + 24 * i, i + 1);
    PutU32(cue, 4 + 24 * i + 20, i * 441);
  }
  std::vector<char> adtl(4 + (kBig / 28) * 28, 0);
  std::memcpy(adtl.data(), "adtl", 4);
  for (std::size_t at = 4, i = 0; at + 28 <= adtl.size(); at += 28, ++i) {
    std::memcpy(adtl.data() + at, "ltxt", 4);
    PutU32(adtl, at + 4, 20);
    PutU32(adtl, at + 8, static_cast<std::uint32_t>(i % 1000 + 1));
    PutU32(adtl, at + 12, 4410);
  }
  std::vector<char> bigCue(4 + (kBig / 24) * 24, 0);
  PutU32(bigCue, 0, kBig / 24);
  for (std::uint32_t i = 0; i < kBig / 24; ++i) PutU32(bigCue, 4 + 24 * i + 20, i % 441000);
  const std::vector<std::pair<std::string, std::vector<TChunk>>> chunkCases = {
      {"LIST/adtl (3.7 M ltxt)", {{"cue ", cue}, {"LIST", adtl}}},
      {"cue (4.4 M points)", {{"cue ", bigCue}}},
      {"iXML", {{"iXML", std::vector<char>(kBig, 'x')}}},
  };
  for (const auto& [name, chunks] : chunkCases) {
    TSource s{name, b.dir.filePath(QStringLiteral("chunks.wav")), 44100, 2, 16, 10, {}, chunks};
    MakeSource(s);
    ReadAll(s.path);
    const wave::TWaveInfo info = wave::ReadWaveInfo(s.path);
    const auto job = [&] { wave::WriteCorrectedWave(info, s.path, b.out, -250); };
    const TRoundResults r = TimeInRounds({[&] { CopyReadWrite(s.path, b.out, false); }, job}, b.Reset());
    const double peak = PeakExtraMiB(job);
    b.RemoveOut();
    std::printf("%-28s %9.1f %9.1f %7.2f %9.1f\n", name.c_str(), r.medians[0], r.medians[1], r.ratios[0], peak);
    QFile::remove(s.path);
  }
  return 0;
}

// Smooth placement against the even copy of the same correction, on the
// 10-minute source (noise-like samples: every window is searched whole).
int BenchSmooth(TBench& b) {
  std::printf("\nSmooth placement (--smooth, window 0.5 ms) against the even copy, %s:\n",
              b.sources[0].label.c_str());
  std::printf("%-14s %9s %9s %9s %7s %9s\n", "case", "even ms", "smooth ms", "of which", "x even", "peak MiB");
  std::printf("%-14s %9s %9s %9s\n", "", "", "", "placing");
  const TSource& s = b.sources[0];
  ReadAll(s.path);
  const wave::TWaveInfo info = wave::ReadWaveInfo(s.path);
  const std::uint64_t window = (info.Header.SampleRate + 1000) / 2000;  // 0.5 ms, rounded
  for (const TCorrectionCase& c : kCorrectionCases) {
    if (c.KeepOnePerThousand || (!b.onlyCase.empty() && b.onlyCase != c.Name)) continue;
    const std::int32_t n = c.Milliseconds;
    const auto smooth = [&] {
      const wave::TCorrectionPlan plan = wave::PlanCorrection(info, n);
      const wave::TEditFrames edits = wave::PlaceSmoothEdits({{&info, s.path}}, plan, window);
      wave::WriteCorrectedWave(info, s.path, b.out, edits, wave::MillisecondsText(n));
    };
    const TRoundResults r =
        TimeInRounds({[&] { wave::WriteCorrectedWave(info, s.path, b.out, n); }, smooth}, b.Reset());
    const double peak = PeakExtraMiB(smooth);
    b.RemoveOut();
    const double place = Time([&] {
      (void)wave::PlaceSmoothEdits({{&info, s.path}}, wave::PlanCorrection(info, n), window);
    });
    std::printf("%+-14d %9.1f %9.1f %9.1f %7.2f %9.1f\n", n, r.medians[0], r.medians[1], place, r.ratios[0], peak);
  }
  return 0;
}

// What the edits leave above the signal: a 1 kHz tone corrected by +60 ms
// over 60 s (48 edits a second), even and smooth.
int BenchSplatter(TBench& b) {
  const QString tone = b.dir.filePath(QStringLiteral("tone.wav"));
  MakeTone(tone);
  const wave::TWaveInfo info = wave::ReadWaveInfo(tone);
  const wave::TCorrectionPlan plan = wave::PlanCorrection(info, 60);
  std::printf("\nSplatter: 48 kHz 1 kHz tone at -6 dBFS peak, +60 ms over 60 s; RMS above 4 kHz:\n");
  std::printf("  %-28s %8.1f dBFS\n", "source", EnergyAbove4kHz(tone));
  wave::WriteCorrectedWave(info, tone, b.out, plan, "+60 ms");
  std::printf("  %-28s %8.1f dBFS\n", "even placement", EnergyAbove4kHz(b.out));
  b.RemoveOut();
  for (const std::uint64_t window : {std::uint64_t{24}, std::uint64_t{48}, std::uint64_t{96}}) {
    wave::WriteCorrectedWave(info, tone, b.out, wave::PlaceSmoothEdits({{&info, tone}}, plan, window), "+60 ms");
    const std::string label = "smooth, window " + std::to_string(window) + " frames";
    std::printf("  %-28s %8.1f dBFS\n", label.c_str(), EnergyAbove4kHz(b.out));
    b.RemoveOut();
  }
  return 0;
}

// sox's own speed change, which resamples, for scale.
int BenchSox(TBench& b) {
  if (!b.sox) {
    std::printf("\nsox is not installed: its part is left out\n");
    return 0;
  }
  // sox resamples: far slower, so one run on the shorter source.
  const TSource& s = b.sources[0];
  const wave::TWaveInfo info = wave::ReadWaveInfo(s.path);
  const double rw = Time([&] { CopyReadWrite(s.path, b.out, false); }, b.Reset());
  std::printf("\nsox speed on %s (one run):\n", s.label.c_str());
  for (const std::int32_t n : {250, -250}) {
    const wave::TCorrectionPlan plan = wave::PlanCorrection(info, n);
    const double factor = static_cast<double>(plan.Total) /
                          static_cast<double>(n > 0 ? plan.Total + plan.K : plan.Total - plan.K);
    b.RemoveOut();
    const double ms = TimeSox(s.path, b.out, factor);
    std::printf("  N=%+6d  sox %9.1f ms  x r/w %7.2f\n", n, ms, ms / rw);
  }
  b.RemoveOut();
  return 0;
}

// The window's share: the same correction through the window's copy (on
// its own thread, progress by the window's queue), on the offscreen
// platform, against the core alone.
int BenchWindow(TBench& b) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(b.argc, b.argv);
  TForm1 form;
  const auto waitForJob = [&form] {
    QEventLoop loop;
    QObject::connect(&form, &TForm1::JobFinished, &loop, &QEventLoop::quit);
    if (form.Busy()) loop.exec();
  };
  std::printf("\nThrough the window (MakeCorrectedWave) against the core alone:\n");
  for (const TSource& s : b.sources) {
    const wave::TWaveInfo info = wave::ReadWaveInfo(s.path);
    form.OpenFile(s.path);
    waitForJob();
    form.SetDestinationFolder(b.dir.path() + u'/');
    form.Edit1->setText(QStringLiteral("-250"));
    const platform::TPath windowOut = wave::MakeCorrectedName(b.dir.path() + u'/', s.path, -250);
    const TRoundResults r = TimeInRounds({[&] { wave::WriteCorrectedWave(info, s.path, b.out, -250); },
                                          [&] {
                                            form.MakeCorrectedWave();
                                            waitForJob();
                                          }},
                                         [&] {
                                           b.RemoveOut();
                                           QFile::remove(windowOut.Display());
                                         });
    const double core = r.medians[0];
    const double window = r.medians[1];
    QFile::remove(windowOut.Display());
    b.RemoveOut();
    std::printf("  %-18s core %9.1f ms  window %9.1f ms  x %5.3f\n", s.label.c_str(), core, window,
                r.ratios[0]);
  }
  return 0;
}

// varnelo-cli as a user runs it, a whole process from start to end, against
// cp and dd copying the same file: in memory (/dev/shm) and on a disk
// (--disk-dir, flushed to the device as varnelo-cli's copy is), on the
// 10-minute and the hour file, in interleaved rounds, every output removed
// before each run. The peak memory (one run through GNU time) is over the
// program's own, its --version run's.
int BenchProcess(TBench& b) {
  const std::string& cli = b.cli;
  QTemporaryDir memory(QStringLiteral("/dev/shm/varnelo-process-XXXXXX"));
  QTemporaryDir disk(b.diskDir + QStringLiteral("/varnelo-process-XXXXXX"));
  if (!memory.isValid() || !disk.isValid()) Die("process folders");
  const auto median = [](const std::vector<bench::TTimedRun>& r) {
    std::vector<double> v;
    for (const bench::TTimedRun& x : r) v.push_back(x.Milliseconds);
    return Median(v);
  };
  // Start-up, and the program's own memory.
  std::vector<bench::TTimedRun> cliStart, cpStart;
  for (int i = 0; i <= runs; ++i) {
    const bench::TTimedRun a = bench::RunTimed({cli, "--version"}), c = bench::RunTimed({"cp", "--version"});
    if (i > 0) cliStart.push_back(a), cpStart.push_back(c);
  }
  const long ownKiB = bench::PeakKiBOf({cli, "--version"});
  std::printf("\nWhole processes, median of %d interleaved rounds; start-up: varnelo-cli --version %.1f ms, "
              "cp --version %.1f ms; varnelo-cli's own peak %.1f MiB\n",
              runs, median(cliStart), median(cpStart), static_cast<double>(ownKiB) / 1024);
  // The ratio once more with each program's start-up taken off both runs
  // (dd's is cp's), so that what the copy itself costs stands apart.
  const double cliStartMs = median(cliStart), cpStartMs = median(cpStart);
  std::printf("%-7s %-18s %-12s %-12s %9s %9s %7s %7s %9s\n", "medium", "source", "case", "against", "that ms",
              "varnelo", "x", "x -start", "MiB over");
  for (const bool onDisk : {false, true}) {
    const QString folder = onDisk ? disk.path() : memory.path();
    for (const TSource* s : {&b.sources[0], &b.sources[1]}) {
      const QString source = folder + u'/' + QFileInfo(s->path).fileName();
      CopyReadWrite(s->path, source, onDisk);
      ReadAll(source);
      const wave::TWaveInfo info = wave::ReadWaveInfo(source);
      const QString reference = folder + QStringLiteral("/reference.wav");
      struct TCase {
        std::string Name;
        std::int32_t N;
        bool Smooth;
      };
      std::vector<TCase> cases;
      for (const TCorrectionCase& c : kCorrectionCases) cases.push_back({c.Name, MillisecondsOf(c, info), false});
      // The smooth placement against the even copy, in memory.
      if (!onDisk)
        for (const TCorrectionCase& c : kCorrectionCases)
          if (!c.KeepOnePerThousand) cases.push_back({c.Name, c.Milliseconds, true});
      for (const TCase& c : cases) {
        if (!b.onlyCase.empty() && c.Name != b.onlyCase) continue;
        const QString copy = wave::MakeCorrectedName(folder + u'/', source, c.N).Display();
        std::vector<std::string> mine{cli, "-o", folder.toStdString()};
        if (c.Smooth) mine.push_back("--smooth");
        mine.insert(mine.end(), {std::to_string(c.N), source.toStdString()});
        std::vector<std::string> theirs;
        std::string against;
        if (c.Smooth) {
          theirs = {cli, "-o", folder.toStdString(), std::to_string(c.N), source.toStdString()};
          against = "even copy";
        } else if (!onDisk && std::abs(c.N) == 1) {
          theirs = {"cp", source.toStdString(), reference.toStdString()};
          against = "cp";
        } else {
          theirs = {"dd", "if=" + source.toStdString(), "of=" + reference.toStdString(), "bs=1M", "status=none"};
          if (onDisk) theirs.push_back("conv=fdatasync");
          against = onDisk ? "dd fdatasync" : "dd bs=1M";
        }
        std::vector<bench::TTimedRun> a, v;
        std::vector<double> ratios;
        for (int round = 0; round <= runs; ++round) {
          QFile::remove(copy);
          QFile::remove(reference);
          const bench::TTimedRun x = bench::RunTimed(theirs);
          QFile::remove(copy);
          QFile::remove(reference);
          const bench::TTimedRun y = bench::RunTimed(mine);
          if (x.Status != 0 || y.Status != 0) Die("a run failed: " + c.Name);
          if (round == 0) continue;
          a.push_back(x), v.push_back(y), ratios.push_back(y.Milliseconds / x.Milliseconds);
        }
        QFile::remove(copy);
        QFile::remove(reference);
        QFile::remove(copy);
        const long peakKiB = bench::PeakKiBOf(mine);
        QFile::remove(copy);
        const double theirStartMs = c.Smooth ? cliStartMs : cpStartMs;
        std::printf("%-7s %-18s %-12s %-12s %9.1f %9.1f %7.2f %7.2f %9.1f\n", onDisk ? "disk" : "memory",
                    s->label.c_str(), (c.Name + (c.Smooth ? " smooth" : "")).c_str(), against.c_str(), median(a),
                    median(v), Median(ratios), (median(v) - cliStartMs) / (median(a) - theirStartMs),
                    static_cast<double>(peakKiB - ownKiB) / 1024);
        std::fflush(stdout);
      }
      QFile::remove(source);
    }
  }
  return 0;
}

int BenchAlignPart(TBench& b) { return BenchAlign(b.dir.path(), runs); }
int BenchDayPart(TBench& b) { return BenchDay(b.dir.path(), runs); }
int BenchTimedDayPart(TBench& b) { return BenchTimedDay(b.dir.path(), runs); }
int BenchMuxPart(TBench& b) { return BenchMux(b.dir.path(), b.diskDir, runs); }

// The parts, in the order a full run takes them; --part NAME runs one.
struct TPart {
  const char* Name;
  bool NeedsSources;
  int (*Run)(TBench&);
};
constexpr TPart kParts[] = {
    {"load", true, BenchLoad},         {"copy", true, BenchCopy},   {"chunks", false, BenchChunks},
    {"smooth", true, BenchSmooth},     {"splatter", false, BenchSplatter}, {"sox", true, BenchSox},
    {"align", false, BenchAlignPart},  {"window", true, BenchWindow}, {"process", true, BenchProcess},
    {"day", false, BenchDayPart},      {"timecode", false, BenchTimedDayPart},
    {"mux", false, BenchMuxPart},
};

}  // namespace

int main(int argc, char** argv) {
  // A fixed threshold: large buffers always come from, and go back to, the
  // system, so no case runs in memory an earlier case left resident and the
  // peak of each case is its own.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  QString base = QDir::tempPath();
  QString diskDir = QDir::tempPath();
  std::string cli = bench::VarneloCli();
  bool sox = true;
  std::string onlyCase;
  std::string onlyPart;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) base = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--disk-dir" && i + 1 < argc) diskDir = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--cli" && i + 1 < argc) cli = argv[++i];
    else if (a == "--no-sox") sox = false;
    else if (a == "--case" && i + 1 < argc) onlyCase = argv[++i];
    else if (a == "--part" && i + 1 < argc) onlyPart = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: varnelo-bench [--runs N] [--dir FOLDER] [--disk-dir FOLDER] [--cli PROGRAM] [--case NAME] "
                   "[--part NAME] [--no-sox]\n");
      return 2;
    }
  }
  if (!onlyPart.empty() && std::none_of(std::begin(kParts), std::end(kParts),
                                        [&](const TPart& p) { return onlyPart == p.Name; })) {
    std::fprintf(stderr, "varnelo-bench: no part %s\n", onlyPart.c_str());
    return 2;
  }
  QTemporaryDir dir(base + QStringLiteral("/varnelo-bench-XXXXXX"));
  if (!dir.isValid()) Die("temporary folder");
  TBench bench{dir, dir.filePath(QStringLiteral("out.wav")), onlyCase, sox && HaveSox(), argc, argv, diskDir, cli, {}, {}};
  for (const TPart& p : kParts) {
    if (!onlyPart.empty() && onlyPart != p.Name) continue;
    if (p.NeedsSources) bench.MakeSources();
    if (const int status = p.Run(bench); status != 0) return status;
  }
  return 0;
}
