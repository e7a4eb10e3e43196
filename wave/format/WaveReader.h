// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chunk walk: a wave file's structure read into a TWaveInfo.

#include "platform/Path.h"
#include "platform/Progress.h"
#include "wave/format/WaveInfo.h"

namespace wave {

// Loads `path`. A file that starts as RIFF, RIFX, RF64 or BW64 "WAVE" has its
// chunk list walked from offset 12 (tag, size, a pad byte after an odd size);
// the first "fmt " and the first "data" of the walk are taken. Where the
// walk breaks (a size that runs past the end of the file, a tag that is not
// printable text), a tag not yet found is searched for byte by byte from
// that point, as it is in a file with no RIFF header at all: "fmt " from
// offset 0 and "data" from offset 36 there. Bytes the file does not supply
// count as zero; no format value is judged here. Each fault mended is noted
// in Repairs. Progress is told (in bytes of the file) only while the
// reader reads through a long stretch of it. Raises EFOpenError when the
// file cannot be opened and EWaveFormatError, naming the file and the tag,
// when a tag is missing.
TWaveInfo ReadWaveInfo(const platform::TPath& path, const platform::TProgress& progress = {});

}  // namespace wave
