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
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <tuple>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Four benchmarks make their own recordings with outside tools, run the aligner on them and print
// tables. BenchAlign measures pairs in this process and times the command line program; the two
// day benchmarks and BenchMux work through that program alone. Timed commands take turns in
// rounds, and the first round is not counted. A figure over its limit is only printed: the
// functions return 1 where a timed command ends with another status than expected, and 0
// otherwise, also where the tools are missing. Material that cannot be made ends the process.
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
  // Every word is equally likely at each place, so it is the long random order, not the
  // vocabulary, that tells one stretch of the text from another.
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
  // The engine's numbers are fixed by the C++ standard but the distributions' are not, so the same
  // seed gives the same text only with the same standard library.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(4, 14);
  QString text;
  // The count is looked at between sentences only, so the text can run over: with 9599 of 9600
  // words written, a last sentence of 14 takes it to 9613.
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

// One camera of the accuracy table. RecipeOf turns it into the recipe its reference is made from,
// and Degraded also picks the limit the result is held to.
struct TCase {
  const char* Name;
  double DriftPpm;  // the reference's clock against the take's: reference time = t (1 + ppm) + offset
  double Offset;
  int Rate;
  bool Degraded;
  const char* Container;
};

// Other code picks rows by index: the noise table takes [2], and the unrelated pairs [0], [2], [3]
// and [4]. The noise table's heading also spells out the drift and offset of [2], so a change of
// order or of that row must be carried there.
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
  // Handed to the recipe as it stands, so it must be a noise name MakeReference knows.
  const char* Noise;
  double Db;
};
// Each row costs kNoiseSeeds references made and measured: 13 rows of 4 seeds are 52 pairs.
const TNoiseRow kNoiseRows[] = {{"rumble", 10}, {"rumble", 13}, {"rumble", 16}, {"rumble", 20}, {"rumble", 23},
                                {"rumble", 26}, {"pink", 13},   {"pink", 16},   {"pink", 20},   {"pink", 23},
                                {"music", 16},  {"music", 20},  {"music", 26}};
constexpr int kNoiseSeeds = 4;

TReferenceRecipe RecipeOf(const TCase& c) {
  // The recipe wants the take's time for each second of the reference, the inverse of the camera's
  // rate: +100 ppm gives 1 / 1.0001 = 0.99990001. The recipe's noise fields keep their defaults
  // here, and callers that want noise set them on the result.
  return {1 / (1 + c.DriftPpm * 1e-6), c.Offset, c.Rate, c.Degraded, QString::fromLatin1(c.Container)};
}

// The measurement of `take` against `reference`, and the frame change the
// copy gets from it; nullopt where it is refused.
struct TMeasured {
  // Alignment says where the copy goes, and of Plan only K is read here, to know how long the copy
  // becomes.
  align::TAlignment Alignment;
  wave::TFilePlan Plan;
};

// Any platform::Exception counts as a refusal, a file that cannot be read as well as a pair that
// does not match, so the message is needed to tell them apart. Other exceptions go on to the
// caller. `refusal` may be null, and it is left alone on success.
std::optional<TMeasured> Measure(const QString& take, const QString& reference, QString* refusal) {
  try {
    const wave::TWaveInfo info = wave::ReadWaveInfo(take);
    align::TReferenceAudio audio(reference, std::nullopt);
    align::TAlignReference prepared(audio);
    TMeasured m;
    m.Alignment = align::MeasureAlignment({{&info, take}}, prepared);
    // Planned from the same measured value the alignment reports, so the length judged later is
    // the one a real copy would get.
    m.Plan = wave::PlanFile(take, info, wave::AlignedForm(m.Alignment.SyncNanoseconds), QStringLiteral("/tmp/"));
    return m;
  } catch (const platform::Exception& e) {
    if (refusal) *refusal = e.Message();
    return std::nullopt;
  }
}

// Ends the whole process, since every later figure would be taken on missing or stale material.
// The work itself is done in the argument, before this is entered.
void MakeOrDie(bool made, const char* what) {
  if (made) return;
  std::fprintf(stderr, "varnelo-bench: could not make %s\n", what);
  std::exit(1);
}

}  // namespace

// `runs` is the number of counted rounds and must be at least 1, or the medians of the cost table
// have no values to work on.
int BenchAlign(const QString& folder, int runs) {
  if (const auto missing = testing_support::MissingAlignTools()) {
    std::printf("\nAlignment: skipped (%s)\n", missing->toLocal8Bit().constData());
    return 0;
  }
  const QDir dir(folder);
  const QString hour = dir.filePath(QStringLiteral("align-hour.wav"));
  const QString half = dir.filePath(QStringLiteral("align-30min.wav"));
  std::printf("\nAlignment: making an hour of speech over room noise (48 kHz/24/2) ...\n");
  // The sound takes a while to make, and without the flush the heading could stay in the buffer
  // until it is done.
  std::fflush(stdout);
  // 60 x 160 = 9600 words last about 64 minutes at 150 words a minute, so the text does not run
  // out before the 3600 seconds asked for.
  MakeOrDie(testing_support::MakeSpeechTake(hour, RandomText(60 * kWordsPerMinute, 1), 3600), "the hour's take");
  // Cut from the hour rather than spoken anew, so the accuracy pairs and both rows of the cost
  // table rest on the same sound.
  MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim 0 1800").arg(hour, half)), "the half hour");

  std::printf("\nAccuracy on 30-minute pairs: the copy against the reference at its first frame, middle and last\n"
              "(placed at the offset reported), and the drift against the truth:\n");
  std::printf("  %-16s %9s %8s  %28s  %10s  %s\n", "reference", "drift", "offset", "copy - reference (us)",
              "drift err", "windows");
  for (const TCase& c : kCases) {
    const TReferenceRecipe recipe = RecipeOf(c);
    // Cases with the same container share this name, so a reference lasts only until the next case
    // is made: the two AAC rows both write align-ref.m4a.
    const QString reference = dir.filePath(QStringLiteral("align-ref.") + recipe.Container);
    MakeOrDie(testing_support::MakeReference(half, recipe, reference), c.Name);
    QString refusal;
    const std::optional<TMeasured> m = Measure(half, reference, &refusal);
    // A refusal is a result of its own: the row says why, and the other cases still run.
    if (!m) {
      std::printf("  %-16s %+7.0f ppm %+6.1f s  refused: %s\n", c.Name, c.DriftPpm, c.Offset,
                  refusal.toLocal8Bit().constData());
      continue;
    }
    // The take's rate, not the camera's: the copy keeps the take's, so this holds for the 44.1k
    // references as well.
    const double rate = 48000;
    const double before = static_cast<double>(wave::PlayingFrames(wave::ReadWaveInfo(half)));
    // The copy is as long as the take with K frames added. Against a camera 100 ppm fast, 1800 s
    // of the take last 1800.18 s, so a right plan adds about 8640 frames at 48 kHz; against a slow
    // camera K is negative.
    const double after = before + static_cast<double>(m->Plan.K);
    std::string errors;
    double worst = 0;
    // The errors come in seconds and with their sign. The sign is kept for the printed cells,
    // where a drift shows as a slope from first to last, while the verdict takes the largest size.
    for (const double e : testing_support::CopyAgainstTruth(before, after, rate, m->Alignment.OffsetSeconds, recipe)) {
      worst = std::max(worst, std::abs(e));
      char cell[32];
      std::snprintf(cell, sizeof cell, "%+8.1f", e * 1e6);
      errors += cell;
      errors += ' ';
    }
    // Coded and degraded sound is allowed 250 us; clean sound must come within one frame of the
    // take, 1 / 48000 s or about 20.8 us.
    const double limit = c.Degraded ? 250e-6 : 1 / rate;
    std::size_t used = 0;
    // Counts the windows the measurement kept, so that a good figure resting on few of them can be
    // seen in the table.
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
  // Read once before the rows, since the take stays the same and only the reference changes. Its
  // 240 s are 11,520,000 frames at 48 kHz.
  const double fourFrames = static_cast<double>(wave::PlayingFrames(wave::ReadWaveInfo(fourMinutes)));
  for (const TNoiseRow& row : kNoiseRows) {
    int found = 0;
    double worst = 0;
    for (int seed = 1; seed <= kNoiseSeeds; ++seed) {
      // The same camera each time, so that the rows differ by noise, level and seed alone.
      TReferenceRecipe recipe = RecipeOf(kCases[2]);
      recipe.Noise = QString::fromLatin1(row.Noise), recipe.NoiseDb = row.Db, recipe.NoiseSeed = seed;
      const QString reference = dir.filePath(QStringLiteral("align-noisy.m4a"));
      MakeOrDie(testing_support::MakeReference(fourMinutes, recipe, reference), "a noisy reference");
      // The reason for a refusal is not wanted here; the pair only goes missing from the found
      // count, and adds nothing to the worst error.
      const std::optional<TMeasured> m = Measure(fourMinutes, reference, nullptr);
      if (!m) continue;
      ++found;
      for (const double e : testing_support::CopyAgainstTruth(fourFrames, fourFrames + static_cast<double>(m->Plan.K), 48000,
                                                              m->Alignment.OffsetSeconds, recipe))
        worst = std::max(worst, std::abs(e));
    }
    // The worst is over all the seeds found, held to the 250 us that the degraded cases of the
    // first table are allowed.
    std::printf("  %-7s %+3.0f dB  found %d of %d  worst %6.1f us  %s\n", row.Noise, row.Db, found, kNoiseSeeds, worst * 1e6,
                worst <= 250e-6 ? "ok" : "OVER");
    std::fflush(stdout);
  }

  std::printf("\nPairs with nothing in common (another text):\n");
  const QString other = dir.filePath(QStringLiteral("align-other.wav"));
  // Seed 2 draws another text than the hour's seed 1. The references below are still made from the
  // half hour, so the two sides share the voice and the vocabulary but not the words.
  MakeOrDie(testing_support::MakeSpeechTake(other, RandomText(30 * kWordsPerMinute, 2), 1800), "the other take");
  // The last under rumble 13 dB above the camera's sound.
  const std::pair<const TCase*, bool> unrelated[] = {{&kCases[0], false}, {&kCases[3], false}, {&kCases[4], false}, {&kCases[2], true}};
  for (const auto& [pair, rumble] : unrelated) {
    const TCase& c = *pair;
    TReferenceRecipe recipe = RecipeOf(c);
    // The comma makes both assignments one statement under the `if`; with a semicolon the level
    // would be set for every pair.
    if (rumble) recipe.Noise = QStringLiteral("rumble"), recipe.NoiseDb = 13;
    const QString reference = dir.filePath(QStringLiteral("align-ref.") + recipe.Container);
    MakeOrDie(testing_support::MakeReference(half, recipe, reference), c.Name);
    QString refusal;
    // Here a refusal is the wanted outcome, and a measurement is the mistake the table points out.
    const std::optional<TMeasured> m = Measure(other, reference, &refusal);
    // The joined string is a temporary that lives to the end of this whole statement, so its
    // c_str() is still valid while printf reads it.
    std::printf("  %-16s%s %s\n", c.Name, rumble ? " under rumble +13 dB" : "",
                m ? "NOT REFUSED" : ("refused: " + refusal.toStdString()).c_str());
  }

  std::printf("\nCost: varnelo-cli --plan --align-to REF FILE against ffmpeg -i REF -f null - plus reading FILE,\n"
              "in rounds (median of %d), with peak memory:\n", runs);
  const std::string cli = VarneloCli();
  for (const QString& take : {half, hour}) {
    // Only the fields after the name matter, since RecipeOf does not read it: 38 ppm, 3 s, 48 kHz,
    // degraded, in an m4a.
    const TReferenceRecipe recipe = RecipeOf({"", 38, 3, 48000, true, "m4a"});
    const QString reference = dir.filePath(QStringLiteral("align-cost.m4a"));
    MakeOrDie(testing_support::MakeReference(take, recipe, reference), "the AAC reference");
    std::vector<double> ratios, analysis, decode, read;
    long peak = 0;
    // One round more than `runs`, because round 0 only warms the file cache and is dropped: with
    // `runs` at 5, six are run and five counted.
    for (int round = 0; round <= runs; ++round) {
      // The decode, the read and the analysis follow each other within a round, so that a change
      // in the machine's load falls on both sides of that round's ratio.
      const TTimedRun d = RunTimed({"ffmpeg", "-v", "error", "-i", reference.toStdString(), "-f", "null", "-"});
      const auto t0 = Clock::now();
      bench::ReadAll(take);
      const double r = Milliseconds(Clock::now() - t0);
      const TTimedRun a = RunTimed({cli, "--plan", "--align-to", reference.toStdString(), take.toStdString()});
      // A failed command would leave a short, meaningless time, so the benchmark gives up rather
      // than mix it into the medians.
      if (a.Status != 0 || d.Status != 0) {
        std::printf("  a run failed (varnelo-cli %d, ffmpeg %d)\n", a.Status, d.Status);
        return 1;
      }
      if (round == 0) continue;  // warm-up
      // The ratio is taken round by round and its median printed, which need not equal the ratio
      // of the printed medians. 0.50 means the analysis took half as long as decoding the
      // reference and reading the take.
      ratios.push_back(a.Milliseconds / (d.Milliseconds + r));
      analysis.push_back(a.Milliseconds);
      decode.push_back(d.Milliseconds);
      read.push_back(r);
    }
    // Taken in a run of its own after the timed ones, so that watching the memory cannot touch the
    // times.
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
// Clip k covers the camera's seconds 300 k to 300 k + 290, with 10 s lost before the next one.
// DayMatches needs the same stride to know where a clip began.
constexpr double kClipStride = 300;
constexpr double kClipSeconds = 290;
// Clip 11 ends at 3290 s of the camera, just after the last take, which ends at about 3280.1 s
// there.
constexpr int kDayClips = 11;  // of the hour's sound; a twelfth holds other sound
constexpr double kDayRumbleDb = 13;

// A take of the day: a stretch of the hour's sound, from..to seconds.
struct TDayTake {
  // Also the file's name, by which DayMatches finds the take again in the program's output.
  const char* Name;
  // In the recorder's seconds from the start of the hour. T02, from 250 to 620, starts in the
  // first clip (0 to 290), runs through the second (300 to 590) and ends in the third (from 600),
  // so it should match all three.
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

// The camera's whole sound of the hour, on its clock: its microphone hears
// the set under rumble (wind, traffic) kDayRumbleDb above its sound.
QString MakeDayCameraSound(const QDir& dir, const QString& hour) {
  const QString camera = dir.filePath(QStringLiteral("day-camera.wav"));
  // The inverse of the camera's rate, as in RecipeOf, and no offset, so that CameraTime alone
  // gives the truth. The sound stays a WAV because the callers still have to cut clips from it and
  // code them.
  TReferenceRecipe cameraRecipe{1 / (1 + kDayDriftPpm * 1e-6), 0, 48000, true, "wav"};
  cameraRecipe.Noise = QStringLiteral("rumble"), cameraRecipe.NoiseDb = kDayRumbleDb;
  MakeOrDie(testing_support::MakeReference(hour, cameraRecipe, camera), "the camera's sound");
  // The callers remove this file once their clips are cut; both day benchmarks use the same name
  // for it.
  return camera;
}

// Each take's matches in a run's --plan lines, by the take's and the
// clip's names: the offset error at the take's first and last frame
// against the truth (us), and how the match was found.
struct TDayMatch {
  // First and Last are in microseconds, Offset in seconds and Drift in ppm, the last two as the
  // program reported them.
  double First = 0, Last = 0;
  QString FoundBy;
  double Offset = 0, Drift = 0;
};
// Takes the program's standard output, one JSON object to a line. A line that is not JSON gives an
// empty object, whose source matches no take, so it is passed over; the wild take is passed over
// in the same way. The map's order sorts the table by take and then by clip.
std::map<std::pair<QString, QString>, TDayMatch> DayMatches(const QString& out) {
  std::map<std::pair<QString, QString>, TDayMatch> found;
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
    const QJsonObject plan = QJsonDocument::fromJson(line.toUtf8()).object();
    const QString source = QFileInfo(plan.value("source").toString()).fileName();
    const auto it = std::find_if(std::begin(kDayTakes), std::end(kDayTakes),
                                 [&](const TDayTake& t) { return source == QString::fromLatin1(t.Name); });
    if (it == std::end(kDayTakes)) continue;
    for (const QJsonValue& v : plan.value("align").toObject().value("matches").toArray()) {
      const QJsonObject m = v.toObject();
      const QString clip = QFileInfo(m.value("reference").toString()).fileName();
      // The clip's place in the day is read from its file name: A003.m4a gives 3 and so k = 2, a
      // clip that began at 600 s. The names given when the clips are made must keep this form.
      const int k = QFileInfo(clip).baseName().mid(1).toInt() - 1;
      TDayMatch match;
      match.Offset = m.value("offset_seconds").toDouble();
      match.Drift = m.value("drift_ppm").toDouble();
      // The error `u` seconds into the take: where the reported offset and drift put that moment
      // in the clip, less where it truly is. T02 starts at 250 s, or 250.01 s for the camera, so
      // in A002, begun at 300 s, its true offset is -49.99 s. At its end, u = 370, the truth is
      // 620.0248 - 300 = 320.0248 s, and -49.99 + 370.0148 gives the same, an error of 0.
      const auto error = [&](double u) {
        const double truth = CameraTime(it->From + u) - k * kClipStride;
        return (match.Offset + u * (1 + match.Drift * 1e-6) - truth) * 1e6;
      };
      match.First = error(0);
      match.Last = error(it->To - it->From);
      match.FoundBy = m.value("found_by").toString();
      found[{source, clip}] = match;
    }
  }
  return found;
}


// The hour of speech both days are cut from, made once in `dir`; nothing
// (and the part said to be skipped) where the tools that make it are
// missing.
std::optional<QString> DayHour(const QDir& dir, const char* part) {
  // Says the part is skipped and leaves it to the caller to return 0, so missing tools do not
  // count as a failure.
  if (const auto missing = testing_support::MissingAlignTools()) {
    std::printf("\n%s: skipped (%s)\n", part, missing->toLocal8Bit().constData());
    return std::nullopt;
  }
  const QString hour = dir.filePath(QStringLiteral("align-hour.wav"));
  // A file already there is taken as it is, so the name, the seed and the length must stay those
  // BenchAlign uses when it makes the hour in the same folder.
  if (!QFileInfo::exists(hour))
    MakeOrDie(testing_support::MakeSpeechTake(hour, RandomText(60 * kWordsPerMinute, 1), 3600), "the hour's take");
  return hour;
}

// What `command` wrote on its standard output and error.
std::pair<QString, QString> OutputOf(const std::vector<std::string>& command) {
  // Runs the program directly with no shell between, so paths with spaces need no quotes.
  // `command` must hold at least the program.
  QProcess process;
  QStringList args;
  for (std::size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
  process.start(QString::fromStdString(command[0]), args);
  // Waits without a time limit, as a whole day's run may be long. The exit status is not looked
  // at, because runs with a wild take end with 1 and their output is still wanted.
  process.waitForFinished(-1);
  return {QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// Measures a whole folder of clips against many takes in one run: its time on every core, two
// threads and one, its memory, and each match against the truth.
int BenchDay(const QString& folder, int runs) {
  const QDir dir(folder);
  const QString clips = dir.filePath(QStringLiteral("day-clips"));
  const QString sound = dir.filePath(QStringLiteral("day-sound"));
  dir.mkpath(clips);
  dir.mkpath(sound);
  std::printf("\nA day: making an hour of speech, a camera of %d clips (AAC, degraded, under rumble %+.0f dB, %+.0f ppm) and "
              "%zu takes ...\n",
              kDayClips + 1, kDayRumbleDb, kDayDriftPpm, std::size(kDayTakes) + 1);
  std::fflush(stdout);
  const std::optional<QString> made = DayHour(dir, "A day");
  if (!made) return 0;
  const QString& hour = *made;
  const QString camera = MakeDayCameraSound(dir, hour);
  // Clip k is cut at k times the stride and numbered from 1 in three digits: k = 2 gives 290 s
  // from 600 s as A003.m4a, the name DayMatches turns back into k.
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
  // No drift and no offset, as no truth is ever worked out for this clip. It gets the same rumble
  // level as the others, so that it does not stand out by being cleaner.
  TReferenceRecipe brollRecipe{1, 0, 48000, true, "m4a"};
  brollRecipe.Noise = QStringLiteral("rumble"), brollRecipe.NoiseDb = kDayRumbleDb, brollRecipe.NoiseSeed = 2;
  MakeOrDie(testing_support::MakeReference(broll, brollRecipe,
                                           QStringLiteral("%1/A%2.m4a").arg(clips).arg(kDayClips + 1, 3, 10, QLatin1Char('0'))),
            "the b-roll's clip");
  QStringList takes;
  for (const TDayTake& t : kDayTakes) {
    takes << QStringLiteral("%1/%2").arg(sound, QString::fromLatin1(t.Name));
    // In sox the = makes the second figure a position in the input instead of a length, so `trim
    // 250 =620` cuts 370 s.
    MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim %3 =%4").arg(hour, takes.back()).arg(t.From).arg(t.To)),
              "a take");
  }
  // Its text has a seed of its own and no clip holds it, so the program cannot match it and ends
  // with status 1; the checks below count on that.
  takes << sound + QStringLiteral("/T08-wild.wav");
  MakeOrDie(testing_support::MakeSpeechTake(takes.back(), RandomText(2 * kWordsPerMinute, 4), 120), "the wild take");
  // Both are only sources for the clips and nothing below reads them, and the camera's is an hour
  // of uncompressed sound.
  QFile::remove(camera);
  QFile::remove(broll);

  const std::string cli = VarneloCli();
  std::vector<std::string> run{cli, "--plan", "--align-to", clips.toStdString()};
  for (const QString& t : takes) run.push_back(t.toStdString());
  std::vector<std::string> oneThread = run, twoThreads = run;
  // The option goes right after the program's name, before the takes. Both lists were copied from
  // `run` first, so the one for every core stays without it.
  oneThread.insert(oneThread.begin() + 1, {"--threads", "1"});
  twoThreads.insert(twoThreads.begin() + 1, {"--threads", "2"});
  // Decoding every clip's sound once, two at a time, and reading every take once.
  const std::string baseline =
      QStringLiteral("ls '%1'/*.m4a | xargs -P 2 -I{} ffmpeg -v error -nostdin -i {} -vn -f null - && cat '%2'/*.wav > /dev/null")
          .arg(clips, sound)
          .toStdString();
  // In rounds: the decode and read, the run on every core, on two, on one.
  const std::vector<std::vector<std::string>> commands{{"bash", "-c", baseline}, run, twoThreads, oneThread};
  // One list of times for each command, in the order of `commands`: 0 is the decode and read, 3
  // the single thread. The ratios below and the labels in `names` go by these indices.
  std::vector<std::vector<double>> ms(commands.size());
  // Every round runs all the commands in turn, so that a machine growing slower or warmer weighs
  // on them alike.
  for (int round = 0; round <= runs; ++round)
    for (std::size_t c = 0; c < commands.size(); ++c) {
      // The baseline must end with 0 and the program with exactly 1, for its wild take. Where one
      // ffmpeg of the baseline fails, xargs passes that on and the check sees it.
      const TTimedRun r = RunTimed(commands[c]);
      // The wild take fails the run.
      if (r.Status != (c == 0 ? 0 : 1)) {
        std::printf("  a run ended otherwise than expected (command %zu: %d)\n", c, r.Status);
        return 1;
      }
      if (round > 0) ms[c].push_back(r.Milliseconds);
    }
  // The smallest piece of the same work, to hold the day's peak against: T01 lies wholly inside
  // A001, from 10 to 250 s of its 290.
  const long own = bench::PeakKiBOf({cli, "--plan", "--align-to", (clips + QStringLiteral("/A001.m4a")).toStdString(),
                                     takes.front().toStdString()});
  std::printf("  %d clips x %lld takes, median of %d rounds; one clip and one take peak at %.1f MiB\n", kDayClips + 1,
              static_cast<long long>(takes.size()), runs, static_cast<double>(own) / 1024);
  const char* const names[] = {"decode every clip (2 at a time) + read every take", "varnelo-cli --plan, every core",
                               "varnelo-cli --plan --threads 2", "varnelo-cli --plan --threads 1"};
  for (std::size_t c = 0; c < commands.size(); ++c) {
    // The baseline's memory is not measured and prints as 0. The others pass true because the wild
    // take makes them end with a failure status.
    const long peak = c == 0 ? 0 : bench::PeakKiBOf(commands[c], true);
    // Ratios of medians here, so the first row reads 1.00 against the decode and the last 1.00
    // against one thread.
    std::printf("  %-50s %8.0f ms  x decode %5.2f  x one thread %5.2f  peak %6.1f MiB\n", names[c], Median(ms[c]),
                Median(ms[c]) / Median(ms[0]), Median(ms[c]) / Median(ms[3]), static_cast<double>(peak) / 1024);
  }

  // Each take's matches against the truth: the copy placed at each clip's
  // offset, at the take's first and last frame.
  std::printf("  matches (offset error at the take's first and last frame, us):\n");
  // One more run, outside the timed rounds, to have the text of both streams.
  const auto [out, err] = OutputOf(run);
  // What the run told besides the offsets: refusals, clips without a take.
  for (const QString& told : err.split(u'\n', Qt::SkipEmptyParts))
    if (!told.contains(QStringLiteral("offset at A"))) std::printf("    %s\n", told.toLocal8Bit().constData());
  for (const auto& [key, m] : DayMatches(out))
    std::printf("    %-8s %-9s %+8.1f %+8.1f\n", key.first.toLocal8Bit().constData(), key.second.toLocal8Bit().constData(), m.First,
                m.Last);
  return 0;
}

// The day again with timecodes on clips and takes, to show what they save and whether they change
// the result: right stamps, stamps 2 s off, a take where no clip rolled, and none at all.
int BenchTimedDay(const QString& folder, int runs) {
  const QDir dir(folder);
  const QString clips = dir.filePath(QStringLiteral("timed-clips"));
  dir.mkpath(clips);
  std::printf("\nA day with timecodes: %d MOV clips (a picture, its timecode, AAC under rumble %+.0f dB, %+.0f ppm), %zu "
              "takes stamped by a recorder jammed at the day's start ...\n",
              kDayClips + 1, kDayRumbleDb, kDayDriftPpm, std::size(kDayTakes));
  std::fflush(stdout);
  const std::optional<QString> made = DayHour(dir, "A day with timecodes");
  if (!made) return 0;
  const QString& hour = *made;
  const QString camera = MakeDayCameraSound(dir, hour);
  // Clip k from the camera's k x kClipStride s, its timecode 10:00:00:00
  // plus that; the b-roll's at 11:00:00:00, where no take was recorded.
  const QString picture = QStringLiteral("-f lavfi -i color=c=black:s=64x36:r=25");
  // Whole seconds since midnight as HH:MM:SS with frame 00: 36600 becomes 10:10:00:00. A fraction
  // is dropped, which costs nothing while kClipStride is a whole number of seconds.
  const auto timecodeOf = [](double seconds) {
    const int s = static_cast<int>(seconds);
    return QStringLiteral("%1:%2:%3:00").arg(s / 3600, 2, 10, QLatin1Char('0')).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
  };
  // The black picture has no end of its own, so -shortest closes each file where its sound ends.
  for (int k = 0; k < kDayClips; ++k)
    MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' -t wav - trim %2 %3 | ffmpeg -v error -nostdin -y %4 -i - -shortest "
                                                       "-c:v mpeg4 -c:a aac -b:a 128k -timecode %5 '%6/A%7.mov'")
                                            .arg(camera)
                                            .arg(k * kClipStride)
                                            .arg(kClipSeconds)
                                            .arg(picture, timecodeOf(36000 + k * kClipStride), clips)
                                            .arg(k + 1, 3, 10, QLatin1Char('0'))),
              "a clip");
  const QString broll = dir.filePath(QStringLiteral("timed-broll.wav"));
  MakeOrDie(testing_support::MakeSpeechTake(broll, RandomText(5 * kWordsPerMinute, 3), kClipSeconds), "the b-roll");
  MakeOrDie(testing_support::RunShell(QStringLiteral("ffmpeg -v error -nostdin -y %1 -i '%2' -shortest -c:v mpeg4 -c:a aac -b:a 128k "
                                                     "-timecode 11:00:00:00 '%3/A%4.mov'")
                                          .arg(picture, broll, clips)
                                          .arg(kDayClips + 1, 3, 10, QLatin1Char('0'))),
            "the b-roll's clip");
  QFile::remove(camera);
  QFile::remove(broll);

  // The takes of each row: stamped at the recorder's time of their first
  // frame (the hour's own, 10:00:00:00 at its start), that many seconds off.
  struct TRow {
    const char* Name;
    const char* Folder;
    // Seconds added to the true stamp, so 2 makes a take claim to start later than it did. NaN
    // equals nothing, itself included, so it has to be tested with std::isnan.
    double Off;        // NaN: no TimeReference
    bool Wild;         // and a wild take, stamped where no clip was rolling
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The first row has to stay the plainly jammed one: the baseline reads its folder, and the run
  // with --no-timecode-guess uses its takes.
  const TRow rows[] = {{"jammed", "timed-jammed", 0, false},
                       {"2 s off", "timed-off", 2, false},
                       {"jammed, and a wild take", "timed-wild", 0, true},
                       {"no timecodes", "timed-none", none, false}};
  std::vector<QStringList> takesOf;
  for (const TRow& row : rows) {
    const QString sound = dir.filePath(QString::fromLatin1(row.Folder));
    dir.mkpath(sound);
    QStringList takes;
    // Copies the take through ffmpeg to write its stamp, the samples since midnight at 48 kHz:
    // T01, at 36010 s, gets 1,728,480,000. Takes without a stamp go the same way. The plain file
    // is removed after a successful copy, as the next take reuses its name and the baseline reads
    // every WAV in the folder.
    const auto stamp = [&](const QString& from, double seconds, const QString& to) {
      const QString bext = std::isnan(seconds) ? QString()
                                               : QStringLiteral("-write_bext 1 -metadata time_reference=%1")
                                                     .arg(static_cast<long long>(std::llround(seconds * 48000)));
      MakeOrDie(testing_support::RunShell(
                    QStringLiteral("ffmpeg -v error -nostdin -y -i '%1' -c copy %2 '%3' && rm '%1'").arg(from, bext, to)),
                "a stamped take");
    };
    for (const TDayTake& t : kDayTakes) {
      takes << QStringLiteral("%1/%2").arg(sound, QString::fromLatin1(t.Name));
      const QString plain = sound + QStringLiteral("/plain.wav");
      MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2' trim %3 =%4").arg(hour, plain).arg(t.From).arg(t.To)), "a take");
      stamp(plain, 36000 + t.From + row.Off, takes.back());
    }
    if (row.Wild) {
      takes << sound + QStringLiteral("/T08-wild.wav");
      const QString plain = sound + QStringLiteral("/plain.wav");
      MakeOrDie(testing_support::MakeSpeechTake(plain, RandomText(2 * kWordsPerMinute, 4), 120), "the wild take");
      // Stamped 10:56:40 and 120 s long, so it falls between the last clip of the hour, which ends
      // at 10:54:50, and the b-roll at 11:00:00.
      stamp(plain, 36000 + 3400, takes.back());
    }
    takesOf.push_back(takes);
  }

  const std::string cli = VarneloCli();
  // Two threads for every run, to match the baseline's two decoders at a time. Without `guess` the
  // program is told to leave the timecodes aside and search everything.
  const auto planOf = [&](const QStringList& takes, bool guess) {
    std::vector<std::string> run{cli, "--plan", "--threads", "2", "--align-to", clips.toStdString()};
    if (!guess) run.push_back("--no-timecode-guess");
    for (const QString& t : takes) run.push_back(t.toStdString());
    return run;
  };
  // Decoding every clip's sound once, two at a time, and reading the takes.
  const std::string baseline =
      QStringLiteral("ls '%1'/*.mov | xargs -P 2 -I{} ffmpeg -v error -nostdin -i {} -vn -f null - && cat '%2'/*.wav > /dev/null")
          .arg(clips, dir.filePath(QString::fromLatin1(rows[0].Folder)))
          .toStdString();
  // These three lists share one index: a command, its label and the status it must end with.
  // Whatever is added to one has to be added to all.
  std::vector<std::vector<std::string>> commands{{"bash", "-c", baseline}};
  std::vector<std::string> names{"decode every clip (2 at a time) + read every take"};
  std::vector<int> expected{0};
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    commands.push_back(planOf(takesOf[r], true));
    names.push_back(std::string("--threads 2, ") + rows[r].Name);
    // The wild take fails its run, so 1 is the right end for that row.
    expected.push_back(rows[r].Wild ? 1 : 0);
  }
  // The same takes as the first row with the guess turned off, so the two times show what the
  // timecodes save.
  commands.push_back(planOf(takesOf[0], false));
  names.push_back("--threads 2 --no-timecode-guess, jammed");
  expected.push_back(0);
  std::vector<std::vector<double>> ms(commands.size());
  for (int round = 0; round <= runs; ++round)
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const TTimedRun r = RunTimed(commands[c]);
      if (r.Status != expected[c]) {
        std::printf("  a run ended otherwise than expected (command %zu: %d)\n", c, r.Status);
        return 1;
      }
      if (round > 0) ms[c].push_back(r.Milliseconds);
    }
  std::printf("  %d clips x %zu takes, median of %d rounds\n", kDayClips + 1, std::size(kDayTakes), runs);
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const long peak = c == 0 ? 0 : bench::PeakKiBOf(commands[c], expected[c] != 0);
    std::printf("  %-50s %8.0f ms  x decode %5.2f  peak %6.1f MiB\n", names[c].c_str(), Median(ms[c]),
                Median(ms[c]) / Median(ms[0]), static_cast<double>(peak) / 1024);
  }

  // Each row's matches: how they were found, against the truth, and against
  // the whole search of the same takes.
  std::printf("  matches: found by timecode / by search; worst offset error against the truth and against the whole search (us)\n");
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    // Both runs are made again here for their output alone, over the same takes, and differ only
    // in the guess.
    const auto guided = DayMatches(OutputOf(planOf(takesOf[r], true)).first);
    const auto whole = DayMatches(OutputOf(planOf(takesOf[r], false)).first);
    int byTimecode = 0, bySearch = 0;
    double worstTruth = 0, worstWhole = 0;
    // Equal sizes here, and every guided match found in the whole search below, together mean the
    // two sets are the same.
    bool same = guided.size() == whole.size();
    for (const auto& [key, m] : guided) {
      (m.FoundBy == QLatin1String("timecode") ? byTimecode : bySearch) += 1;
      worstTruth = std::max({worstTruth, std::abs(m.First), std::abs(m.Last)});
      const auto w = whole.find(key);
      if (w == whole.end()) {
        same = false;
        continue;
      }
      // Both errors are against the same truth, which cancels out: 12.0 and 11.5 us mean the two
      // runs put the take 0.5 us apart.
      worstWhole = std::max({worstWhole, std::abs(m.First - w->second.First), std::abs(m.Last - w->second.Last)});
    }
    std::printf("    %-26s %2d / %2d  truth %6.1f  whole search %6.2f  %s\n", rows[r].Name, byTimecode, bySearch, worstTruth,
                worstWhole, same ? "the same matches" : "OTHER MATCHES");
    // Where they differ, which.
    for (const auto& [one, other, name] : {std::tuple{&guided, &whole, "guess"}, std::tuple{&whole, &guided, "whole search"}})
      for (const auto& [key, m] : *one)
        if (!other->count(key))
          std::printf("      only the %s: %s on %s\n", name, key.first.toLocal8Bit().constData(), key.second.toLocal8Bit().constData());
  }
  return 0;
}

// Times writing synced clips with --mux against ffmpeg's own stream copy, once in memory and once
// on disk, so that the cost of the drive can be told from the program's own.
int BenchMux(const QString& memoryFolder, const QString& diskFolder, int runs) {
  if (const auto missing = testing_support::MissingAlignTools()) {
    std::printf("\nSynced clips: skipped (%s)\n", missing->toLocal8Bit().constData());
    return 0;
  }
  // Three clips of a minute with a camera's picture (1920x1080 H.264 at
  // 50 Mb/s), its timecode and sound (AAC, +40 ppm), 10 s apart; a take of
  // 24-bit stereo over each, 2 s or more longer at either end.
  constexpr int kClips = 3;
  // Clips start at 0, 70 and 140 s of the camera's sound, so the 3 x 70 + 10 = 220 s made below
  // reach past the last take's end.
  constexpr double kSeconds = 60, kStride = 70;
  const QDir memory(memoryFolder);
  const QString sound = memory.filePath(QStringLiteral("mux-sound.wav"));
  std::printf("\nSynced clips (--mux): making %d clips of %.0f s, 1920x1080 H.264 at 50 Mb/s ...\n", kClips, kSeconds);
  std::fflush(stdout);
  MakeOrDie(testing_support::MakeSpeechTake(sound, RandomText(4 * kWordsPerMinute, 5), kClips * kStride + 10), "the take");
  const QString camera = memory.filePath(QStringLiteral("mux-camera.wav"));
  MakeOrDie(testing_support::MakeReference(sound, {1 / (1 + kDayDriftPpm * 1e-6), 0, 48000, true, "wav"}, camera), "the camera");
  // Removed with all it holds when the function returns, early returns included.
  QTemporaryDir disk(diskFolder + QStringLiteral("/varnelo-mux-XXXXXX"));
  for (const QString& base : {memoryFolder, disk.path()}) {
    const QDir dir(base);
    const QString clips = dir.filePath(QStringLiteral("mux-clips")), takes = dir.filePath(QStringLiteral("mux-takes"));
    dir.mkpath(clips);
    dir.mkpath(takes);
    // Clip k gets its start as timecode: 140 s is 10:02:20:00. The minute has one digit in the
    // pattern, enough below ten minutes. The takes start 2 s before their clip, held at 0 for the
    // first, and last 64, 64.5 and 65 s.
    for (int k = 0; k < kClips; ++k) {
      MakeOrDie(testing_support::RunShell(
                    QStringLiteral("sox '%1' -t wav - trim %2 %3 | ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=1920x1080:r=25 "
                                   "-i - -shortest -c:v libx264 -preset ultrafast -b:v 50M -minrate 50M -maxrate 50M -bufsize 25M "
                                   "-pix_fmt yuv420p -c:a aac -b:a 128k -timecode 10:0%4:%5:00 '%6/C%7.mov'")
                        .arg(camera)
                        .arg(k * kStride)
                        .arg(kSeconds)
                        .arg(k * static_cast<int>(kStride) / 60)
                        .arg(k * static_cast<int>(kStride) % 60, 2, 10, QLatin1Char('0'))
                        .arg(clips)
                        .arg(k + 1)),
                "a clip");
      // Of lengths of their own: takes of one length would be one take's tracks.
      MakeOrDie(testing_support::RunShell(QStringLiteral("sox '%1' '%2/T%3.wav' trim %4 %5")
                                              .arg(sound, takes)
                                              .arg(k + 1)
                                              .arg(std::max(0.0, k * kStride - 2))
                                              .arg(kSeconds + 4 + 0.5 * k)),
                "a take");
    }
    const std::string cli = VarneloCli();
    const std::string copies = dir.filePath(QStringLiteral("mux-copies")).toStdString();
    const std::string synced = dir.filePath(QStringLiteral("mux-synced")).toStdString();
    dir.mkpath(QString::fromStdString(copies));
    dir.mkpath(QString::fromStdString(synced));
    std::vector<std::string> plain{cli, "-o", copies, "--align-to", clips.toStdString()};
    for (int k = 0; k < kClips; ++k) plain.push_back(QStringLiteral("%1/T%2.wav").arg(takes).arg(k + 1).toStdString());
    // The same command with --mux added and nothing else changed, so the difference in time and
    // memory is that option's.
    std::vector<std::string> muxed = plain;
    muxed.insert(muxed.begin() + 1, {"--mux", synced});
    // ffmpeg's own stream copy of each clip with its copy, one after another.
    QString each;
    // The copy is found by its take's name, since the program chooses the rest. It must already be
    // there, so this script has to run after the plain command in each round.
    for (int k = 0; k < kClips; ++k)
      each += QStringLiteral("ffmpeg -v error -nostdin -y -i '%1/C%2.mov' -i \"$(ls '%3'/T%2*.wav | head -1)\" -map 0 -map 1:a -c copy "
                             "'%4/ff%2.mov' && ")
                  .arg(clips)
                  .arg(k + 1)
                  .arg(QString::fromStdString(copies), QString::fromStdString(synced));
    // Ends the && chain, and makes the script's time include getting the data onto the drive.
    each += QStringLiteral("sync");
    const std::vector<std::vector<std::string>> commands{plain, muxed, {"bash", "-c", each.toStdString()}};
    std::vector<std::vector<double>> ms(commands.size());
    for (int round = 0; round <= runs; ++round)
      for (std::size_t c = 0; c < commands.size(); ++c) {
        const TTimedRun r = RunTimed(commands[c]);
        if (r.Status != 0) {
          // The timed run gives only a status, so the command is run once more to show what it
          // wrote on standard error.
          std::printf("  a run ended otherwise than expected (command %zu: %d):\n%s\n", c, r.Status,
                      OutputOf(commands[c]).second.toLocal8Bit().constData());
          return 1;
        }
        if (round > 0) ms[c].push_back(r.Milliseconds);
      }
    // The synced clips alone, by subtraction: 900 ms with --mux and 700 ms without leave 200 ms,
    // which against 400 ms for ffmpeg prints as x 0.50. Where the runs vary more than the option
    // costs, it can come out negative.
    const double mux = Median(ms[1]) - Median(ms[0]);
    const long peakPlain = bench::PeakKiBOf(plain), peakMuxed = bench::PeakKiBOf(muxed);
    std::printf("  %-6s copies + measurement %7.0f ms; with --mux %7.0f ms: the synced clips %6.0f ms, ffmpeg -c copy of each "
                "%6.0f ms, x %4.2f; peak %6.1f MiB, %+5.1f MiB for --mux\n",
                base == memoryFolder ? "memory" : "disk", Median(ms[0]), Median(ms[1]), mux, Median(ms[2]), mux / Median(ms[2]),
                static_cast<double>(peakMuxed) / 1024, static_cast<double>(peakMuxed - peakPlain) / 1024);
    std::fflush(stdout);
    // Cleared before the next folder is filled, after the peak runs that still need the files:
    // three clips of 60 s at 50 Mb/s are over 1.1 GB, here perhaps held in memory.
    QDir(clips).removeRecursively();
    QDir(takes).removeRecursively();
    QDir(QString::fromStdString(copies)).removeRecursively();
    QDir(QString::fromStdString(synced)).removeRecursively();
  }
  QFile::remove(camera);
  QFile::remove(sound);
  return 0;
}
