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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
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
#include <utility>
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

// The noisy rows: the camera's sound under each noise at each level, each
// drawn from kNoiseSeeds seeds.
struct TNoiseRow {
  const char* Noise;
  double Db;
};
const TNoiseRow kNoiseRows[] = {{"rumble", 10}, {"rumble", 13}, {"rumble", 16}, {"rumble", 20}, {"rumble", 23},
                                {"rumble", 26}, {"pink", 13},   {"pink", 16},   {"pink", 20},   {"pink", 23},
                                {"music", 16},  {"music", 20},  {"music", 26}};
constexpr int kNoiseSeeds = 4;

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

  // Under the set's noise: 4-minute pairs (the AAC 48k camera), the camera's
  // sound under each noise at each level, several noises drawn.
  std::printf("\nUnder noise on 4-minute pairs (degraded AAC 48k, +100 ppm, +10 s; the noise's power above the\n"
              "camera's sound; %d noises drawn for each row): found, and the worst of the copy's first, middle and last:\n",
              kNoiseSeeds);
  const QString fourMinutes = dir.filePath(QStringLiteral("align-4min.wav"));
  MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim 0 240").arg(hour, fourMinutes)), "the 4 minutes");
  const double fourFrames = static_cast<double>(wave::PlayingFrames(wave::ReadWaveInfo(fourMinutes)));
  for (const TNoiseRow& row : kNoiseRows) {
    int found = 0;
    double worst = 0;
    for (int seed = 1; seed <= kNoiseSeeds; ++seed) {
      TReferenceRecipe recipe = RecipeOf(kCases[2]);
      recipe.Noise = QString::fromLatin1(row.Noise), recipe.NoiseDb = row.Db, recipe.NoiseSeed = seed;
      const QString reference = dir.filePath(QStringLiteral("align-noisy.m4a"));
      MakeOrDie(testing_support::MakeReference(fourMinutes, recipe, reference), "a noisy reference");
      const std::optional<TMeasured> m = Measure(fourMinutes, reference, nullptr);
      if (!m) continue;
      ++found;
      for (const double e : testing_support::CopyAgainstTruth(fourFrames, fourFrames + static_cast<double>(m->Plan.K), 48000,
                                                              m->Alignment.OffsetSeconds, recipe))
        worst = std::max(worst, std::abs(e));
    }
    std::printf("  %-7s %+3.0f dB  found %d of %d  worst %6.1f us  %s\n", row.Noise, row.Db, found, kNoiseSeeds, worst * 1e6,
                worst <= 250e-6 ? "ok" : "OVER");
    std::fflush(stdout);
  }

  std::printf("\nPairs with nothing in common (another text):\n");
  const QString other = dir.filePath(QStringLiteral("align-other.wav"));
  MakeOrDie(testing_support::MakeSpeechTake(other, RandomText(30 * kWordsPerMinute, 2), 1800), "the other take");
  // The last under rumble 13 dB above the camera's sound.
  const std::pair<const TCase*, bool> unrelated[] = {{&kCases[0], false}, {&kCases[3], false}, {&kCases[4], false}, {&kCases[2], true}};
  for (const auto& [pair, rumble] : unrelated) {
    const TCase& c = *pair;
    TReferenceRecipe recipe = RecipeOf(c);
    if (rumble) recipe.Noise = QStringLiteral("rumble"), recipe.NoiseDb = 13;
    const QString reference = dir.filePath(QStringLiteral("align-ref.") + recipe.Container);
    MakeOrDie(testing_support::MakeReference(half, recipe, reference), c.Name);
    QString refusal;
    const std::optional<TMeasured> m = Measure(other, reference, &refusal);
    std::printf("  %-16s%s %s\n", c.Name, rumble ? " under rumble +13 dB" : "",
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

namespace {

// The day's camera clock against the recorder's, and its clips: each
// kClipSeconds of the camera's time, the camera stopped for the rest of
// each kClipStride.
constexpr double kDayDriftPpm = 40;
constexpr double kClipStride = 300;
constexpr double kClipSeconds = 290;
constexpr int kDayClips = 11;  // of the hour's sound; a twelfth holds other sound
constexpr double kDayRumbleDb = 13;

// A take of the day: a stretch of the hour's sound, from..to seconds.
struct TDayTake {
  const char* Name;
  double From;
  double To;
};

// Inside one clip, across two or three; no two of one length, which would
// make them the tracks of one take.
const TDayTake kDayTakes[] = {
    {"T01.wav", 10, 250},    {"T02.wav", 250, 620},   {"T03.wav", 905, 1185},  {"T04.wav", 1440, 1800},
    {"T05.wav", 1812, 2090}, {"T06.wav", 2100, 2690}, {"T07.wav", 2710, 3280},
};

// The camera's time of the hour's second `t`.
double CameraTime(double t) { return t * (1 + kDayDriftPpm * 1e-6); }

}  // namespace

int BenchDay(const QString& folder, int runs) {
  if (const auto missing = testing_support::MissingAlignTools()) {
    std::printf("\nA day: skipped (%s)\n", missing->toLocal8Bit().constData());
    return 0;
  }
  const QDir dir(folder);
  const QString hour = dir.filePath(QStringLiteral("align-hour.wav"));
  const QString clips = dir.filePath(QStringLiteral("day-clips"));
  const QString sound = dir.filePath(QStringLiteral("day-sound"));
  dir.mkpath(clips);
  dir.mkpath(sound);
  std::printf("\nA day: making an hour of speech, a camera of %d clips (AAC, degraded, under rumble %+.0f dB, %+.0f ppm) and "
              "%zu takes ...\n",
              kDayClips + 1, kDayRumbleDb, kDayDriftPpm, std::size(kDayTakes) + 1);
  std::fflush(stdout);
  if (!QFileInfo::exists(hour))
    MakeOrDie(testing_support::MakeSpeechTake(hour, RandomText(60 * kWordsPerMinute, 1), 3600), "the hour's take");
  const QString camera = dir.filePath(QStringLiteral("day-camera.wav"));
  // The camera's microphone hears the set under rumble (wind, traffic)
  // kDayRumbleDb above its sound.
  TReferenceRecipe cameraRecipe{1 / (1 + kDayDriftPpm * 1e-6), 0, 48000, true, "wav"};
  cameraRecipe.Noise = QStringLiteral("rumble"), cameraRecipe.NoiseDb = kDayRumbleDb;
  MakeOrDie(testing_support::MakeReference(hour, cameraRecipe, camera), "the camera's sound");
  for (int k = 0; k < kDayClips; ++k)
    MakeOrDie(testing_support::RunShell(
                  QStringLiteral("sox '%1' -t wav - trim %2 %3 | ffmpeg -v error -nostdin -y -i - -c:a aac -b:a 128k '%4/A%5.m4a'")
                      .arg(camera)
                      .arg(k * kClipStride)
                      .arg(kClipSeconds)
                      .arg(clips)
                      .arg(k + 1, 3, 10, QLatin1Char('0'))),
              "a clip");
  // B-roll: a clip whose sound no take holds; a wild take no clip holds.
  const QString broll = dir.filePath(QStringLiteral("day-broll.wav"));
  MakeOrDie(testing_support::MakeSpeechTake(broll, RandomText(5 * kWordsPerMinute, 3), kClipSeconds), "the b-roll");
  TReferenceRecipe brollRecipe{1, 0, 48000, true, "m4a"};
  brollRecipe.Noise = QStringLiteral("rumble"), brollRecipe.NoiseDb = kDayRumbleDb, brollRecipe.NoiseSeed = 2;
  MakeOrDie(testing_support::MakeReference(broll, brollRecipe,
                                           QStringLiteral("%1/A%2.m4a").arg(clips).arg(kDayClips + 1, 3, 10, QLatin1Char('0'))),
            "the b-roll's clip");
  QStringList takes;
  for (const TDayTake& t : kDayTakes) {
    takes << QStringLiteral("%1/%2").arg(sound, QString::fromLatin1(t.Name));
    MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim %3 =%4").arg(hour, takes.back()).arg(t.From).arg(t.To)),
              "a take");
  }
  takes << sound + QStringLiteral("/T08-wild.wav");
  MakeOrDie(testing_support::MakeSpeechTake(takes.back(), RandomText(2 * kWordsPerMinute, 4), 120), "the wild take");
  QFile::remove(camera);
  QFile::remove(broll);

  const std::string cli = VarneloCli();
  std::vector<std::string> run{cli, "--plan", "--align-to", clips.toStdString()};
  for (const QString& t : takes) run.push_back(t.toStdString());
  std::vector<std::string> oneThread = run, twoThreads = run;
  oneThread.insert(oneThread.begin() + 1, {"--threads", "1"});
  twoThreads.insert(twoThreads.begin() + 1, {"--threads", "2"});
  // Decoding every clip's sound once, two at a time, and reading every take once.
  const std::string baseline =
      QStringLiteral("ls '%1'/*.m4a | xargs -P 2 -I{} ffmpeg -v error -nostdin -i {} -vn -f null - && cat '%2'/*.wav > /dev/null")
          .arg(clips, sound)
          .toStdString();
  // In rounds: the decode and read, the run on every core, on two, on one.
  const std::vector<std::vector<std::string>> commands{{"bash", "-c", baseline}, run, twoThreads, oneThread};
  std::vector<std::vector<double>> ms(commands.size());
  for (int round = 0; round <= runs; ++round)
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const TTimedRun r = RunTimed(commands[c]);
      // The wild take fails the run.
      if (r.Status != (c == 0 ? 0 : 1)) {
        std::printf("  a run ended otherwise than expected (command %zu: %d)\n", c, r.Status);
        return 1;
      }
      if (round > 0) ms[c].push_back(r.Milliseconds);
    }
  const long own = bench::PeakKiBOf({cli, "--plan", "--align-to", (clips + QStringLiteral("/A001.m4a")).toStdString(),
                                     takes.front().toStdString()});
  std::printf("  %d clips x %lld takes, median of %d rounds; one clip and one take peak at %.1f MiB\n", kDayClips + 1,
              static_cast<long long>(takes.size()), runs, static_cast<double>(own) / 1024);
  const char* const names[] = {"decode every clip (2 at a time) + read every take", "varnelo-cli --plan, every core",
                               "varnelo-cli --plan --threads 2", "varnelo-cli --plan --threads 1"};
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const long peak = c == 0 ? 0 : bench::PeakKiBOf(commands[c], true);
    std::printf("  %-50s %8.0f ms  x decode %5.2f  x one thread %5.2f  peak %6.1f MiB\n", names[c], Median(ms[c]),
                Median(ms[c]) / Median(ms[0]), Median(ms[c]) / Median(ms[3]), static_cast<double>(peak) / 1024);
  }

  // Each take's matches against the truth: the copy placed at each clip's
  // offset, at the take's first and last frame.
  std::printf("  matches (offset error at the take's first and last frame, us):\n");
  QProcess process;
  process.start(QString::fromStdString(cli), [&] {
    QStringList a;
    for (std::size_t i = 1; i < run.size(); ++i) a << QString::fromStdString(run[i]);
    return a;
  }());
  process.waitForFinished(-1);
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // What the run told besides the offsets: refusals, clips without a take.
  for (const QString& told : QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
    if (!told.contains(QStringLiteral("offset at A"))) std::printf("    %s\n", told.toLocal8Bit().constData());
  for (const QString& line : lines) {
    const QJsonObject plan = QJsonDocument::fromJson(line.toUtf8()).object();
    const QString source = QFileInfo(plan.value("source").toString()).fileName();
    const auto it = std::find_if(std::begin(kDayTakes), std::end(kDayTakes),
                                 [&](const TDayTake& t) { return source == QString::fromLatin1(t.Name); });
    if (it == std::end(kDayTakes)) continue;
    // Every match, the followed clip's first.
    for (const QJsonValue& v : plan.value("align").toObject().value("matches").toArray()) {
      const QJsonObject m = v.toObject();
      const int clip = QFileInfo(m.value("reference").toString()).baseName().mid(1).toInt() - 1;
      const double length = it->To - it->From;
      const auto error = [&](double u) {
        const double truth = CameraTime(it->From + u) - clip * kClipStride;
        const double measured = m.value("offset_seconds").toDouble() + u * (1 + m.value("drift_ppm").toDouble() * 1e-6);
        return (measured - truth) * 1e6;
      };
      std::printf("    %-8s %-9s %+8.1f %+8.1f\n", it->Name, QFileInfo(m.value("reference").toString()).fileName().toLocal8Bit().constData(),
                  error(0), error(length));
    }
  }
  return 0;
}
