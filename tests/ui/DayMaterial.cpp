// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/DayMaterial.h"

#include "tests/Shell.h"
#include "tests/align/AlignMaterial.h"

#include <QDir>

namespace testing_support {

namespace {

// Builds the day in three passes over small recipe tables. Each text line is spoken into a wave
// under work; each clip recipe turns one of those waves into a clip's sound, at its own speed and
// offset, under a tiny black picture with a start timecode; each take recipe copies a line's wave
// and stamps a time reference on it. Clips and takes both pick their sound by index into kLines,
// so a shared index is what makes a take and a clip match.
constexpr int kRate = 48000;
constexpr int kTenOClock = 10 * 3600;

const char* const kLines[] = {
    "The camera rolled at dawn while the boom operator waited by the old stone wall. Seven gulls crossed the harbour.",
    "Tomorrow the market opens early, so bring the blue crates and the long ladder from the barn, and the rope.",
    "Nobody remembered who had painted the lighthouse green, but the ferry captain swore it was his uncle, on a bet.",
    "Quarter past nine on the platform, and the night train to the coast is running forty minutes late again.",
    "My grandfather kept bees behind the orchard, and every August the whole village smelled of honey and smoke.",
};

struct TClipRecipe {
  const char* Name;  // in its camera's folder
  int Line;          // of kLines: the take's, or the other sound of a clip no take matches
  double Speed, Offset;
  const char* Timecode;
};

// t1 on A001 and B001 (B's clock 70 ppm off A's), t2 on A002, t3 on B002;
// A003 holds other speech.
const TClipRecipe kClips[] = {
    {"A/A001.mov", 0, 1.00003, 2.0, "10:00:00:00"},  {"A/A002.mov", 1, 1.00003, 1.5, "10:03:00:00"},
    {"A/A003.mov", 4, 1.00003, 0.0, "10:06:00:00"},  {"B/B001.mov", 0, 0.99996, 1.25, "10:00:00:18"},
    {"B/B002.mov", 2, 0.99996, 3.0, "10:09:00:00"},
};

struct TTakeRecipe {
  const char* Name;
  int Line;
  double SecondsAfterTen;  // its TimeReference: where the clips' timecodes put it
};

const TTakeRecipe kTakes[] = {{"t1.wav", 0, 2.0}, {"t2.wav", 1, 181.5}, {"t3.wav", 2, 543.0}, {"wild.wav", 3, 720.0}};

}  // namespace

bool MakeDayMaterial(const QString& folder, TDayMaterial& day) {
  const QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("A")) || !dir.mkpath(QStringLiteral("B")) || !dir.mkpath(QStringLiteral("takes")) ||
      !dir.mkpath(QStringLiteral("work")))
    return false;
  // The bound must follow the number of entries in kLines.
  for (int line = 0; line < 5; ++line)
    if (!MakeSpeechTake(dir.filePath(QStringLiteral("work/line%1.wav").arg(line)), QString::fromLatin1(kLines[line])))
      return false;
  for (const TClipRecipe& c : kClips) {
    const QString sound = dir.filePath(QStringLiteral("work/clip.wav"));
    if (!MakeReference(dir.filePath(QStringLiteral("work/line%1.wav").arg(c.Line)), {c.Speed, c.Offset, kRate, true, "wav"},
                       sound) ||
        !RunShell(QStringLiteral("ffmpeg -v error -nostdin -y -f lavfi -i color=c=black:s=64x36:r=25 -i '%1' -shortest "
                                 "-c:v mpeg4 -c:a aac -timecode '%2' '%3'")
                      .arg(sound, QString::fromLatin1(c.Timecode), dir.filePath(QString::fromLatin1(c.Name)))))
      return false;
  }
  // The stream is copied, so the take keeps its samples and gains only the reference, counted in
  // samples from midnight: t2 gets (36000 + 181.5) * 48000 = 1736712000.
  for (const TTakeRecipe& t : kTakes)
    if (!RunShell(QStringLiteral("ffmpeg -v error -nostdin -y -i '%1' -c copy -write_bext 1 -metadata time_reference=%2 '%3'")
                      .arg(dir.filePath(QStringLiteral("work/line%1.wav").arg(t.Line)))
                      .arg(static_cast<qlonglong>((kTenOClock + t.SecondsAfterTen) * kRate))
                      .arg(dir.filePath(QStringLiteral("takes/") + QString::fromLatin1(t.Name)))))
      return false;
  day = {dir.filePath(QStringLiteral("A")), dir.filePath(QStringLiteral("B")), dir.filePath(QStringLiteral("takes"))};
  // The work folder must go for the day to count as made.
  return QDir(dir.filePath(QStringLiteral("work"))).removeRecursively();
}

}  // namespace testing_support
