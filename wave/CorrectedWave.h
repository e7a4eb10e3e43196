// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time-corrected copy: a wave file whose playing time differs from the
// source's by a whole number of frames, made by repeating (lengthening) or
// leaving out (shortening) single sample frames where its plan (CopyPlan.h)
// puts them. Sample bytes are copied as they are, never mixed or resampled.

#include "platform/Path.h"
#include "wave/CopyPlan.h"
#include "wave/WaveHeader.h"
#include "wave/WaveReader.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace wave {

// folder + the source's file name without its last extension + " (n ms).wav",
// e.g. "/snd/" + "/in/take1.wav" with -250 -> "/snd/take1 (-250ms).wav". The
// folder is used as it is; the source's name is kept byte for byte.
platform::TPath MakeCorrectedName(const platform::TPath& folder, const platform::TPath& sourcePath,
                                  std::int32_t n);

// A correction as the copy's name and its bext history state it, sign
// always shown: "+250 ms"; "+2400 frames", "-1 frame".
QByteArray MillisecondsText(std::int32_t n);
QByteArray FramesText(std::int64_t k);

// The same for a change of `k` frames: "take1 (+2400 frames).wav".
platform::TPath MakeFramesName(const platform::TPath& folder, const platform::TPath& sourcePath, std::int64_t k);

// Everything the copy holds before its sample data, in the source's byte
// order:
//  - the form: RIFF (RIFX for a big-endian source) while the RIFF size fits
//    32 bits, otherwise RF64 with a ds64 chunk first;
//  - the format block: 16 bytes for integer PCM (format tag 1), so a plain
//    PCM copy starts with the canonical 44-byte header; the source's whole
//    block for an extensible one (channel mask, valid bits and subformat
//    kept); the source's block with its extension size (at least 18 bytes)
//    for any other coding. Block align 0 is written as the value it stood for;
//  - a fact chunk with the copy's frame count for every coding but PCM;
//  - the data chunk's tag and size.
// The sizes count the pad byte that follows sample data of odd length, and
// `trailing` bytes of chunks after it.
// Raises ERangeError for a big-endian copy past 4 GiB, which no form holds.
std::vector<std::uint8_t> MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan,
                                              std::uint64_t trailing = 0);

struct TCopyOptions {
  // Only the header and the sample data, as the first versions wrote them:
  // no chunk of the source is carried over.
  bool Plain = false;
};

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
// The source is only read, and never replaced, whatever name the output
// has, and a source that has shrunk since it was loaded
// raises EReadError rather than padding the copy.
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, std::int32_t n,
                        const TProgressCallback& progress = {},
                        const TBlockCallback& onBlock = {}, const TCopyOptions& options = {});

// The same for a plan worked out beforehand (PlanFrames); `asked` names the
// correction as the user gave it, for the bext chunk's history ("+2400 frames").
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TCorrectionPlan& plan, const QByteArray& asked,
                        const TProgressCallback& progress = {}, const TBlockCallback& onBlock = {},
                        const TCopyOptions& options = {});

// The same with the edits at the frames `edits` gives (a smooth placement);
// markers are moved with the edits as they are placed.
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TEditFrames& edits, const QByteArray& asked,
                        const TProgressCallback& progress = {}, const TBlockCallback& onBlock = {},
                        const TCopyOptions& options = {});

}  // namespace wave
