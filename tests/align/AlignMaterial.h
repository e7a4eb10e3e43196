// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test material for the alignment, made with Debian's own tools from known
// ground truth: speech from espeak-ng over room noise as the recorder's
// take, and a camera's reference made from it by sox (a clock error, an
// offset, another rate, the degradations of a camera: low-pass, a room's
// reverb, noise 10 dB down) and coded by ffmpeg.

#include "tests/Shell.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace testing_support {

// What is missing of sox, ffmpeg and espeak-ng, or nothing.
std::optional<QString> MissingAlignTools();

// A take of speech (`text`, spoken by espeak-ng at `wordsPerMinute`) over
// pink room noise, 48 kHz stereo 24-bit, at `path`; `seconds` long or,
// where 0, as long as the speech.
bool MakeSpeechTake(const QString& path, const QString& text, double seconds = 0, int wordsPerMinute = 150);

// How a reference is made from a take. Noise is drawn from its seed
// alone: the same recipe makes the same noise on every run.
struct TReferenceRecipe {
  double Speed = 1;         // sox's speed: the reference's time of take time t is t / Speed + Offset
  double Offset = 0;        // seconds; negative: the reference starts later in the take
  int Rate = 48000;
  bool Degraded = false;    // low-pass 8 kHz, reverb, white noise 10 dB below the signal
  QString Container;        // "wav", "m4a" (AAC), "mp3", "mov" (video and AAC)
  // AAC's noise substitution (PNS), as cameras' encoders use it; its
  // decoder draws the noise from a generator a seek does not set back.
  bool NoiseSubstitution = true;
  // What the camera hears besides the take, NoiseDb above all the rest
  // of its sound in power, drawn from NoiseSeed: "rumble" (brown
  // noise, its power falling 6 dB an octave as wind's and traffic's do),
  // "pink", or "music" (plucked notes over a bass, a pattern that repeats
  // every three seconds); none where empty.
  QString Noise = {};
  double NoiseDb = 0;
  int NoiseSeed = 1;
};

bool MakeReference(const QString& take, const TReferenceRecipe& recipe, const QString& path);

// How far apart a copy and the reference it was aligned to play, in
// seconds, at the copy's first frame, its middle and its last, with the
// copy placed at `offset` seconds of the reference: a take of `before`
// frames at `rate` corrected to `after` frames, against a reference made
// by `truth`. Take time t lies at reference time t / Speed + Offset, and
// the copy's time u holds take time u x before / after.
std::array<double, 3> CopyAgainstTruth(double before, double after, double rate, double offset,
                                       const TReferenceRecipe& truth);

}  // namespace testing_support
