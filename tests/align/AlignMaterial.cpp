// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/align/AlignMaterial.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testing_support {
namespace {

// Builds shell scripts that make a take and a reference with a known clock error and offset, and
// works out how far a measured alignment lies from that truth. Paths are quoted here before they
// enter a script, so an apostrophe in one cannot end its argument. Intermediate files live in a
// temporary directory that goes when the maker returns. Lengths and levels stay as $(...) for the
// shell to fill in, because the files they measure do not exist yet while the text is put
// together.
QString Quoted(const QString& s) {
  QString q = s;
  q.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + q + u'\'';
}

// Fifteen significant digits keep a clock error of a few ppm: Qt's default of six would turn
// 1.000038 into 1.00004.
QString Number(double v) { return QString::number(v, 'g', 15); }

// The lines that add the recipe's noise to `made`, at its level against
// the camera's sound there: all of it at a tenth and normalized after, so
// that nothing clips.
QString NoiseScript(const TReferenceRecipe& r, const QString& made, const QTemporaryDir& dir) {
  const QString length = QStringLiteral("$(soxi -D %1)").arg(made);
  const QString seed = QString::number(r.NoiseSeed);
  QString source;
  if (r.Noise == QLatin1String("music")) {
    // Four notes a second, each five semitones on, folded into one octave: seed 1 gives 1, 6, 11,
    // 4 and so on above 220 Hz, back at the start after 12 notes. The seed shifts where the
    // pattern begins.
    const QString note = QStringLiteral("220*pow(2,mod(floor(t*4)*5+%1,12)/12)").arg(seed);
    const QString bass = QStringLiteral("55*pow(2,mod(floor(t)*7+%1,5)/12)").arg(seed);
    source = QStringLiteral("aevalsrc='0.3*((sin(2*PI*t*%1)+0.5*sin(4*PI*t*%1))*exp(-6*mod(t,0.25))+0.7*sin(2*PI*t*%2))'"
                            ":d=%3:s=%4")
                 .arg(note, bass, length, QString::number(r.Rate));
  } else {
    const QString color = r.Noise == QLatin1String("rumble") ? QStringLiteral("brown") : r.Noise;
    source = QStringLiteral("anoisesrc=d=%1:c=%2:r=%3:a=0.1:seed=%4").arg(length, color, QString::number(r.Rate), seed);
  }
  const QString noise = Quoted(dir.filePath(QStringLiteral("extra.wav")));
  const QString mixed = Quoted(dir.filePath(QStringLiteral("mixed.wav")));
  // With RMS 0.1 for the sound, 0.05 for the noise and NoiseDb 20, the gain is 0.1 * 0.1 / 0.05 *
  // 10 = 2: noise at 0.1 over sound at 0.01. The mix is floating-point so peaks survive until
  // norm, and has its own file because `made` is still being read.
  return QStringLiteral(
             "ffmpeg -v error -nostdin -y -f lavfi -i \"%1\" -c:a pcm_f32le %2\n"
             "signal=$(sox %3 -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')\n"
             "extra=$(sox %2 -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')\n"
             "gain=$(awk -v s=\"$signal\" -v e=\"$extra\" 'BEGIN {print 0.1 * s / e * 10 ^ (%4 / 20)}')\n"
             "sox -m -v 0.1 %5 -v $gain %2 -b 32 -e floating-point %6\n"
             "sox %6 -b 16 %5 norm -1\n")
      .arg(source, noise, made, Number(r.NoiseDb), made, mixed);
}

}  // namespace

std::optional<QString> MissingAlignTools() {
  return MissingPrograms({QStringLiteral("sox"), QStringLiteral("soxi"), QStringLiteral("ffmpeg"), QStringLiteral("espeak-ng")});
}

bool MakeSpeechTake(const QString& path, const QString& text, double seconds, int wordsPerMinute) {
  QTemporaryDir dir;
  QFile script(dir.filePath(QStringLiteral("text.txt")));
  // The text goes to espeak-ng in a file, so its punctuation never meets the shell. The flush
  // brings out a write error before the script runs.
  if (!script.open(QIODevice::WriteOnly) || script.write(text.toUtf8()) != text.toUtf8().size() || !script.flush())
    return false;
  script.close();
  const QString speech = Quoted(dir.filePath(QStringLiteral("speech.wav")));
  const QString speech48 = Quoted(dir.filePath(QStringLiteral("speech48.wav")));
  const QString noise = Quoted(dir.filePath(QStringLiteral("noise.wav")));
  // For a fixed length the speech gets that much silence after it and the mix is then cut: 12 s of
  // speech asked for as 20 s becomes 32 s, then 20 s. Longer speech loses its end.
  const QString length = seconds > 0 ? Number(seconds) : QStringLiteral("$(soxi -D %1)").arg(speech48);
  return RunShell(QStringLiteral("espeak-ng -s %8 -w %1 -f %2\n"
                                 "sox %1 -r 48000 %3 %4\n"
                                 "sox -n -r 48000 -c 1 %5 synth %6 pinknoise vol 0.02\n"
                                 "sox -m %3 %5 -c 2 -b 24 %7 trim 0 %6\n")
                      .arg(speech, Quoted(script.fileName()), speech48, seconds > 0 ? QStringLiteral("pad 0 %1").arg(Number(seconds)) : QString(),
                           noise, length, Quoted(path), QString::number(wordsPerMinute)));
}

bool MakeReference(const QString& take, const TReferenceRecipe& r, const QString& path) {
  QTemporaryDir dir;
  const QString moved = Quoted(dir.filePath(QStringLiteral("moved.wav")));
  const QString made = Quoted(dir.filePath(QStringLiteral("made.wav")));
  // The shift counts in reference seconds, after the speed change, which is what makes t / Speed +
  // Offset hold: -3 drops the first 3 s of the speeded sound.
  const QString shift = r.Offset >= 0 ? QStringLiteral("pad %1").arg(Number(r.Offset))
                                      : QStringLiteral("trim %1").arg(Number(-r.Offset));
  // The clock error and the offset in two runs of sox: within one, sox pads
  // or trims at the speeded signal's own rate, before it resamples, so the
  // offset would be off by a few microseconds.
  const QString speeded = Quoted(dir.filePath(QStringLiteral("speeded.wav")));
  QString script = QStringLiteral("sox %1 -r %2 -c 1 -b 16 %3 speed %4\nsox %3 %5 %6\n")
                       .arg(Quoted(take), QString::number(r.Rate), speeded, Number(r.Speed), moved, shift);
  // For a signal RMS of 0.1 the volume is 0.1 / 3.162 * 1.732 = 0.055, an RMS of 0.032. The noise
  // joins after the low-pass and reverb, so neither shapes it.
  if (r.Degraded) {
    const QString noise = Quoted(dir.filePath(QStringLiteral("noise.wav")));
    const QString filtered = Quoted(dir.filePath(QStringLiteral("filtered.wav")));
    // Uniform white noise of RMS v / sqrt 3, 10 dB below the signal's RMS.
    script += QStringLiteral(
                  "rms=$(sox %1 -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')\n"
                  "vol=$(awk -v r=\"$rms\" 'BEGIN {print r / sqrt(10) * sqrt(3)}')\n"
                  "sox -n -r %2 -c 1 -b 16 %3 synth $(soxi -D %1) whitenoise vol $vol\n"
                  "sox %1 %4 lowpass 8000 reverb 30\n"
                  "sox -m %4 %3 %5\n")
                  .arg(moved, QString::number(r.Rate), noise, filtered, made);
  } else {
    script += QStringLiteral("cp %1 %2\n").arg(moved, made);
  }
  // Added after the degradation and before the coding: NoiseDb counts against the degraded sound,
  // and the codec has to code the noise too.
  if (!r.Noise.isEmpty()) script += NoiseScript(r, made, dir);
  const QString out = Quoted(path);
  const QString pns = r.NoiseSubstitution ? QString() : QStringLiteral(" -aac_pns 0");
  // A container not named here gets the WAV as it is. The mov's black picture has no end of its
  // own, so -shortest stops it with the sound.
  if (r.Container == QLatin1String("m4a"))
    script += QStringLiteral("ffmpeg -v error -y -i %1 -c:a aac%3 -b:a 128k %2\n").arg(made, out, pns);
  else if (r.Container == QLatin1String("mp3"))
    script += QStringLiteral("ffmpeg -v error -y -i %1 -c:a libmp3lame -b:a 128k %2\n").arg(made, out);
  else if (r.Container == QLatin1String("mov"))
    script += QStringLiteral("ffmpeg -v error -y -f lavfi -i color=c=black:s=64x36:r=25 -i %1 -shortest -c:v mpeg4 "
                             "-c:a aac%3 %2\n")
                  .arg(made, out, pns);
  else
    script += QStringLiteral("cp %1 %2\n").arg(made, out);
  return RunShell(script);
}

std::array<double, 3> CopyAgainstTruth(double before, double after, double rate, double offset,
                                       const TReferenceRecipe& truth) {
  std::array<double, 3> errors{};
  const double at[] = {0.0, after / rate / 2, (after - 1) / rate};
  for (std::size_t i = 0; i < errors.size(); ++i) {
    // Ten seconds at 48 kHz (480000 frames) cut to 479520 against Speed 1.001: the middle, 4.995
    // s, holds take time 5 s, which belongs at 4.995005 s plus the offset, an error of -5 us.
    // Positive means the copy plays late.
    const double takeTime = at[i] * before / after;
    errors[i] = offset + at[i] - (takeTime / truth.Speed + truth.Offset);
  }
  return errors;
}

}  // namespace testing_support
