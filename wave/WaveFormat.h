// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a loaded file's coding allows: whether its frames can be repeated
// and left out one by one, and how many frames it plays.

#include "wave/WaveReader.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace wave {

// Integer PCM: format tag 1, or an extensible block whose subformat is PCM
// (SubFormatTag: the standard GUID or the ambisonic B-format one). Such
// copies need no fact chunk.
bool IsPcmCoding(const TWaveInfo& info);

// The name of a coding that packs many samples into each block (MS and IMA
// ADPCM, GSM, MPEG, or any coding other than PCM whose block align is not
// the channels' samples in whole bytes): such a file has no frames to
// repeat or leave out. Nothing for a coding whose blocks are frames.
std::optional<QString> MultiSampleBlockCoding(const TWaveInfo& info);

// The frames the file plays: whole frames of the data for a frame coding;
// for a block coding, the fact chunk's count, or else the data's length at
// its average byte rate, as players reckon it. Raises EDivByZero when the
// value it divides by is 0.
std::uint64_t PlayingFrames(const TWaveInfo& info);

}  // namespace wave
