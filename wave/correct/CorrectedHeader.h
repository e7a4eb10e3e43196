// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything a copy holds before its sample data.

#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

#include <cstdint>
#include <vector>

namespace wave {

// A chunk body's size with the pad byte that follows an odd one.
inline std::uint64_t PaddedSize(std::uint64_t size) { return size + (size & 1); }

// The copy's header, in the source's byte order:
//  - the form: RIFF (RIFX for a big-endian source) while the RIFF size fits
//    32 bits, otherwise RF64 with a ds64 chunk first;
//  - the format block: 16 bytes for integer PCM (format tag 1), so a plain
//    PCM copy starts with the canonical 44-byte header; the source's whole
//    block for an extensible one (channel mask, valid bits and subformat
//    kept); the source's block with its extension size (at least 18 bytes)
//    for any other coding. Block align 0 is written as the value it stood for;
//  - a fact chunk with the copy's frame count for every coding but PCM;
//  - `bext`, where given: the body of a bext chunk the source did not
//    have, placed before the data as recorders place it;
//  - the data chunk's tag and size.
// The sizes count the pad byte that follows sample data of odd length, and
// `trailing` bytes of chunks after it.
// Raises ETooLargeForRifx for a big-endian copy past 4 GiB, which no form holds.
std::vector<std::uint8_t> MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan,
                                              std::uint64_t trailing = 0, const std::vector<std::uint8_t>& bext = {});

}  // namespace wave
