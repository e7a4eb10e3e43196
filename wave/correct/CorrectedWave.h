// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time-corrected copy: a wave file whose playing time differs from the
// source's by a whole number of frames, made by repeating (lengthening) or
// leaving out (shortening) single sample frames where its plan
// puts them (EditPlan.h). Sample bytes are copied as they are, never mixed or
// resampled. The writer's parts: the header (CorrectedHeader.h), the sample
// data (SampleCopier.h) and the carried chunks (ChunkCopier.h), around one
// source-bytes helper (CopyStreams.h).

#include "platform/Path.h"
#include "platform/Progress.h"
#include "wave/correct/ChunkRules.h"
#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wave {

struct TCopyOptions {
  // Only the header and the sample data, as the first versions wrote them:
  // no chunk of the source is carried over.
  bool Plain = false;
  // Whether the long runs of the sample data go by the kernel's own copy
  // (copy_file_range); by default only where the copy is written to a
  // network file system, where that may become a copy on the server. On
  // local disks and tmpfs reading and writing them through the copy's
  // buffer costs less (measured on ext4: 0.70-0.95 x the time against
  // 0.80-1.27 x, and within noise on tmpfs).
  std::optional<bool> KernelCopy;
  // The copy's start on the clock it was synced to, for its bext chunk.
  std::optional<TTimeStamp> Stamp = {};
  // Frames of silence the copy begins with, before the source's first
  // (to start it on a picture frame): zero samples in the copy's own
  // coding; every position its chunks hold, and its frame count, move on
  // by as many. Only for a coding whose silence SilenceByte knows.
  std::uint64_t LeadInFrames = 0;
};

// The byte a silent sample of `source`'s coding is made of: 0x80 for
// 8-bit PCM, 0 for wider PCM and for floats; nothing for other codings.
std::optional<std::uint8_t> SilenceByte(const TWaveInfo& source);

// Called during a copy with the step just done (1..K) and trunc(step*100/K),
// each time that percentage changes. It may throw to abandon the copy.
using TProgressCallback = std::function<void(std::uint64_t step, int percent)>;

// Writes the copy of `source` (loaded from `sourcePath`) corrected by `n`
// milliseconds to `outputPath`; `onBlock` is told each time a block of the
// copy has gone to the file (about every MiB, so often even when the steps
// are few), in bytes of the copy. The output appears under its name only once
// every byte is written; on any error (raised as the platform's errors) no
// partial file is left and an earlier file of that name stays as it was.
// The source is only read, and never replaced, whatever name the output
// has, and a source that has shrunk since it was loaded
// raises EReadError rather than padding the copy.
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, std::int32_t n,
                        const TProgressCallback& progress = {},
                        const platform::TProgress& onBlock = {}, const TCopyOptions& options = {});

// The same for a plan worked out beforehand (PlanFrames); `asked` names the
// correction as the user gave it, for the bext chunk's history ("+2400 frames").
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TCorrectionPlan& plan, const QByteArray& asked,
                        const TProgressCallback& progress = {}, const platform::TProgress& onBlock = {},
                        const TCopyOptions& options = {});

// The same with the edits at the frames `edits` gives (a smooth placement);
// markers are moved with the edits as they are placed.
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TEditFrames& edits, const QByteArray& asked,
                        const TProgressCallback& progress = {}, const platform::TProgress& onBlock = {},
                        const TCopyOptions& options = {});

}  // namespace wave
