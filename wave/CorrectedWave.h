#pragma once
// The time-corrected copy: a wave file whose playing time differs from the
// source's by a whole number of milliseconds, made by repeating (lengthening)
// or leaving out (shortening) single sample frames at even intervals. Sample
// bytes are copied as they are, never mixed or resampled.

#include "wave/WaveHeader.h"
#include "wave/WaveReader.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace wave {

// The counts of one correction, all in 64 bits.
struct TCorrectionPlan {
  bool Lengthen = true;        // n >= 0; otherwise shorten
  std::uint64_t K = 0;         // frames to repeat or leave out: (rate / 1000) * |n|
  std::uint64_t Total = 0;     // whole frames in the source
  std::uint64_t S = 0;         // frames copied per step: Total / K, less 1 when shortening
  std::uint64_t NewSize = 0;   // data size of the copy: D +/- blockAlign * K
  std::uint64_t Rest = 0;      // whole frames after the K steps, copied unchanged
  std::uint64_t Partial = 0;   // bytes of a final partial frame, copied after the rest
};

// Works out the correction of `n` milliseconds for `header`. Refuses, before
// any file is touched:
//  - K = 0 (n = 0, a rate below 1000 Hz, no file loaded) and block align 0,
//    with EDivByZero;
//  - K greater than the source's whole frames, and a copy whose data or RIFF
//    size would not fit 32 bits, with ERangeError.
TCorrectionPlan PlanCorrection(const TWaveHeader& header, std::int32_t n);

// folder + the source's file name without its last extension + " (n ms).wav",
// e.g. "/snd/" + "/in/take1.wav" with -250 -> "/snd/take1 (-250ms).wav". The
// folder is used as it is.
QString MakeCorrectedName(const QString& folder, const QString& sourcePath, std::int32_t n);

// The 44-byte header of the copy: the source's format values, fmt size 16
// and the new sizes. An extensible source whose subformat is plain PCM or
// float is written with that plain tag, which a 16-byte block can describe.
TWaveHeader MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan);

// Called during a copy with the step just done (1..K) and trunc(step*100/K),
// each time that percentage changes. It may throw to abandon the copy.
using TProgressCallback = std::function<void(std::uint64_t step, int percent)>;

// Called each time a block of the copy has gone to the file (about every
// MiB, so often even when the steps are few), with the bytes written so far
// and the copy's full size. It may throw to abandon the copy.
using TBlockCallback = std::function<void(std::uint64_t written, std::uint64_t total)>;

// Writes the copy of `source` (loaded from `sourcePath`) corrected by `n`
// milliseconds to `outputPath`. The output appears under its name only once
// every byte is written; on any error (raised as the platform's errors) no
// partial file is left and an earlier file of that name stays as it was.
// The source is only read, and a source that has shrunk since it was loaded
// raises EReadError rather than padding the copy.
void WriteCorrectedWave(const TWaveInfo& source, const QString& sourcePath,
                        const QString& outputPath, std::int32_t n,
                        const TProgressCallback& progress = {},
                        const TBlockCallback& onBlock = {});

}  // namespace wave
