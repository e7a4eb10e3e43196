// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a loaded file's coding allows: whether its frames can be repeated
// and left out one by one, how many bytes a frame takes, and how many
// frames it plays.

#include "wave/format/WaveInfo.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace wave {

// Integer PCM: format tag 1, or an extensible block whose subformat is PCM
// (SubFormatTag: the standard GUID or the ambisonic B-format one). Such
// copies need no fact chunk.
bool IsPcmCoding(const TWaveInfo& info);

// The bytes of one frame as the fields give it: the channels' samples,
// each in whole bytes.
std::uint32_t FrameBytesOf(const TWaveHeader& header);

// The name of a packed coding, one that packs many samples into each block
// (MS and IMA ADPCM, GSM, MPEG, or any coding other than PCM whose block
// align is not FrameBytesOf): such a file has no frames to repeat or leave
// out. Nothing for a coding whose blocks are frames.
std::optional<QString> PackedCodingName(const TWaveInfo& info);

// The frames the file plays: whole frames of the data for a frame coding;
// for a block coding, the fact chunk's count, or else the data's length at
// its average byte rate, as players reckon it. Raises EDivByZero when the
// value it divides by is 0.
std::uint64_t PlayingFrames(const TWaveInfo& info);

// Files that are tracks of one take (a multitrack recorder's files of one
// recording) play equally many frames at one rate.
struct TTakeKey {
  std::uint64_t Frames = 0;
  std::uint32_t Rate = 0;
  auto operator<=>(const TTakeKey&) const = default;
};
TTakeKey TakeKeyOf(const TWaveInfo& info);

}  // namespace wave
