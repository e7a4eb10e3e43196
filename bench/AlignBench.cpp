// SPDX-License-Identifier: GPL-3.0-or-later
// The alignment's accuracy and cost. A recorder's take of speech over room
// noise is made with espeak-ng and sox, and cameras' references from it
// with a known clock error and offset, at another rate, degraded and coded
// as cameras do. Each reference is measured, and the copy's distance from
// it, placed at the offset reported, is taken at the copy's first frame,
// middle and last against the truth. Then the cost of measuring an hour
// against decoding its reference once with ffmpeg plus reading the take.

#include "bench/AlignBench.h"
#include "bench/Process.h"
#include "bench/Timing.h"

#include "tests/align/AlignMaterial.h"
#include "align/Align.h"
#include "wave/correct/CopyRequest.h"
#include "align/Reference.h"
#include "wave/format/Coding.h"
#include "wave/format/WaveReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using testing_support::TReferenceRecipe;
using bench::Clock;
using bench::Median;
using bench::Milliseconds;
using bench::RunTimed;
using bench::TTimedRun;
using bench::VarneloCli;

// A text of `words` words drawn from a small vocabulary in sentences of
// 4 to 14, the same for the same seed: hours of speech without a repeat
// that would make two places of it alike.
QString RandomText(std::size_t words, unsigned seed) {
  static const char* const kWords[] = {
      "camera", "river", "morning", "quiet", "seven", "harbour", "engine", "paper", "window", "garden",
      "yellow", "thunder", "kitchen", "silver", "market", "ladder", "orchard", "village", "honey", "smoke",
      "bridge", "station", "number", "scene", "take", "action", "table", "letter", "mountain", "forest",
      "winter", "summer", "captain", "doctor", "music", "question", "answer", "reason", "colour", "pocket",
      "basket", "candle", "pillow", "mirror", "rabbit", "turtle", "monkey", "dragon", "planet", "rocket",
      "slowly", "quickly", "never", "always", "often", "under", "over", "between", "behind", "before",
      "walks", "runs", "speaks", "listens", "builds", "breaks", "carries", "follows", "opens", "closes",
      "the", "a", "and", "but", "with", "from", "into", "every", "some", "many",
      "seventeen", "ninety", "hundred", "thousand", "first", "second", "third", "last", "early", "late"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(4, 14);
  QString text;
  for (std::size_t n = 0; n < words;) {
    const int sentence = length(random);
    for (int i = 0; i < sentence; ++i, ++n) {
      if (i > 0) text += u' ';
      text += QString::fromLatin1(kWords[word(random)]);
    }
    text += QStringLiteral(". ");
  }
  return text;
}

// About 150 words a minute at espeak-ng's speed of 150.
constexpr std::size_t kWordsPerMinute = 160;

struct TCase {
  const char* Name;
  double DriftPpm;  // the reference's clock against the take's: reference time = t (1 + ppm) + offset
  double Offset;
  int Rate;
  bool Degraded;
  const char* Container;
};

const TCase kCases[] = {
    {"clean WAV 48k", 38, 2.5, 48000, false, "wav"},
    {"clean WAV 44.1k", -10, -4, 44100, false, "wav"},
    {"AAC 48k", 100, 10, 48000, true, "m4a"},
    {"AAC 44.1k", -1000, -10, 44100, true, "m4a"},
    {"MP3 48k", 1000, 0, 48000, true, "mp3"},
    {"MP3 44.1k", 10, -7, 44100, true, "mp3"},
    {"MOV (AAC) 48k", -100, 5, 48000, true, "mov"},
};

TReferenceRecipe RecipeOf(const TCase& c) {
  return {1 / (1 + c.DriftPpm * 1e-6), c.Offset, c.Rate, c.Degraded, QString::fromLatin1(c.Container)};
}

// The measurement of `take` against `reference`, and the frame change the
// copy gets from it; nullopt where it is refused.
struct TMeasured {
  align::TAlignment Alignment;
  wave::TFilePlan Plan;
};

std::optional<TMeasured> Measure(const QString& take, const QString& reference, QString* refusal) {
  try {
    const wave::TWaveInfo info = wave::ReadWaveInfo(take);
    align::TReferenceAudio audio(reference, std::nullopt);
    align::TAlignReference prepared(audio);
    TMeasured m;
    m.Alignment = align::MeasureAlignment({{&info, take}}, prepared);
    m.Plan = wave::PlanFile(take, info, wave::AlignedForm(m.Alignment.SyncNanoseconds), QStringLiteral("/tmp/"));
    return m;
  } catch (const platform::Exception& e) {
    if (refusal) *refusal = e.Message();
    return std::nullopt;
  }
}

void MakeOrDie(bool made, const char* what) {
  if (made) return;
  std::fprintf(stderr, "varnelo-bench: could not make %s\n", what);
  std::exit(1);
}

}  // namespace

int BenchAlign(const QString& folder, int runs) {
  if (const auto missing = testing_support::MissingAlignTools()) {
    std::printf("\nAlignment: skipped (%s)\n", missing->toLocal8Bit().constData());
    return 0;
  }
  const QDir dir(folder);
  const QString hour = dir.filePath(QStringLiteral("align-hour.wav"));
  const QString half = dir.filePath(QStringLiteral("align-30min.wav"));
  std::printf("\nAlignment: making an hour of speech over room noise (48 kHz/24/2) ...\n");
  std::fflush(stdout);
  MakeOrDie(testing_support::MakeSpeechTake(hour, RandomText(60 * kWordsPerMinute, 1), 3600), "the hour's take");
  MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim 0 1800").arg(hour, half)), "the half hour");

  std::printf("\nAccuracy on 30-minute pairs: the copy against the reference at its first frame, middle and last\n"
              "(placed at the offset reported), and the drift against the truth:\n");
  std::printf("  %-16s %9s %8s  %28s  %10s  %s\n", "reference", "drift", "offset", "copy - reference (us)",
              "drift err", "windows");
  for (const TCase& c : kCases) {
    const TReferenceRecipe recipe = RecipeOf(c);
    const QString reference = dir.filePath(QStringLiteral("align-ref.") + recipe.Container);
    MakeOrDie(testing_support::MakeReference(half, recipe, reference), c.Name);
    QString refusal;
    const std::optional<TMeasured> m = Measure(half, reference, &refusal);
    if (!m) {
      std::printf("  %-16s %+7.0f ppm %+6.1f s  refused: %s\n", c.Name, c.DriftPpm, c.Offset,
                  refusal.toLocal8Bit().constData());
      continue;
    }
    const double rate = 48000;
    const double before = static_cast<double>(wave::PlayingFrames(wave::ReadWaveInfo(half)));
    const double after = before + static_cast<double>(m->Plan.K);
    std::string errors;
    double worst = 0;
    for (const double e : testing_support::CopyAgainstTruth(before, after, rate, m->Alignment.OffsetSeconds, recipe)) {
      worst = std::max(worst, std::abs(e));
      char cell[32];
      std::snprintf(cell, sizeof cell, "%+8.1f", e * 1e6);
      errors += cell;
      errors += ' ';
    }
    const double limit = c.Degraded ? 250e-6 : 1 / rate;
    std::size_t used = 0;
    for (const align::TAlignWindow& w : m->Alignment.Windows) used += w.Used;
    std::printf("  %-16s %+7.0f ppm %+6.1f s  %s %s  %+7.3f ppm  %zu of %zu\n", c.Name, c.DriftPpm, c.Offset,
                errors.c_str(), worst <= limit ? "ok  " : "OVER", m->Alignment.DriftPpm - c.DriftPpm, used,
                m->Alignment.Windows.size());
    std::fflush(stdout);
  }

  std::printf("\nPairs with nothing in common (another text):\n");
  const QString other = dir.filePath(QStringLiteral("align-other.wav"));
  MakeOrDie(testing_support::MakeSpeechTake(other, RandomText(30 * kWordsPerMinute, 2), 1800), "the other take");
  for (const TCase& c : {kCases[0], kCases[3], kCases[4]}) {
    const TReferenceRecipe recipe = RecipeOf(c);
    const QString reference = dir.filePath(QStringLiteral("align-ref.") + recipe.Container);
    MakeOrDie(testing_support::MakeReference(half, recipe, reference), c.Name);
    QString refusal;
    const std::optional<TMeasured> m = Measure(other, reference, &refusal);
    std::printf("  %-16s %s\n", c.Name,
                m ? "NOT REFUSED" : ("refused: " + refusal.toStdString()).c_str());
  }

  std::printf("\nCost: varnelo-cli --plan --align-to REF FILE against ffmpeg -i REF -f null - plus reading FILE,\n"
              "in rounds (median of %d), with peak memory:\n", runs);
  const std::string cli = VarneloCli();
  for (const QString& take : {half, hour}) {
    const TReferenceRecipe recipe = RecipeOf({"", 38, 3, 48000, true, "m4a"});
    const QString reference = dir.filePath(QStringLiteral("align-cost.m4a"));
    MakeOrDie(testing_support::MakeReference(take, recipe, reference), "the AAC reference");
    std::vector<double> ratios, analysis, decode, read;
    long peak = 0;
    for (int round = 0; round <= runs; ++round) {
      const TTimedRun d = RunTimed({"ffmpeg", "-v", "error", "-i", reference.toStdString(), "-f", "null", "-"});
      const auto t0 = Clock::now();
      bench::ReadAll(take);
      const double r = Milliseconds(Clock::now() - t0);
      const TTimedRun a = RunTimed({cli, "--plan", "--align-to", reference.toStdString(), take.toStdString()});
      if (a.Status != 0 || d.Status != 0) {
        std::printf("  a run failed (varnelo-cli %d, ffmpeg %d)\n", a.Status, d.Status);
        return 1;
      }
      if (round == 0) continue;  // warm-up
      ratios.push_back(a.Milliseconds / (d.Milliseconds + r));
      analysis.push_back(a.Milliseconds);
      decode.push_back(d.Milliseconds);
      read.push_back(r);
    }
    peak = bench::PeakKiBOf({cli, "--plan", "--align-to", reference.toStdString(), take.toStdString()});
    std::printf("  %-10s analysis %8.0f ms  decode %8.0f ms  read %6.0f ms  x %5.2f  peak %6.1f MiB\n",
                take == hour ? "1 h" : "30 min", Median(analysis), Median(decode), Median(read), Median(ratios),
                static_cast<double>(peak) / 1024);
    std::fflush(stdout);
  }
  return 0;
}
