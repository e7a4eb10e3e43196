// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tags, field offsets and the record of the format fields of a wave
// file: what the reader takes from a source, and what the writer puts into
// a copy's header (for plain PCM the canonical 44 bytes: RIFF, WAVE, a
// 16-byte format chunk and the data chunk's tag and size).

#include <array>
#include <cstddef>
#include <cstdint>

namespace wave {

using TTag = std::array<std::uint8_t, 4>;

inline constexpr TTag kRiffTag{'R', 'I', 'F', 'F'};
inline constexpr TTag kWaveTag{'W', 'A', 'V', 'E'};
inline constexpr TTag kFmtTag{'f', 'm', 't', ' '};
inline constexpr TTag kDataTag{'d', 'a', 't', 'a'};
// The same file structure with big-endian numbers.
inline constexpr TTag kRifxTag{'R', 'I', 'F', 'X'};
// 64-bit forms (EBU Tech 3306, ITU-R BS.2088): a 32-bit size of 0xFFFFFFFF
// means "see the ds64 chunk", which comes first and holds the real sizes.
inline constexpr TTag kRf64Tag{'R', 'F', '6', '4'};
inline constexpr TTag kBw64Tag{'B', 'W', '6', '4'};
inline constexpr TTag kDs64Tag{'d', 's', '6', '4'};
// The frame count of a coding other than PCM.
inline constexpr TTag kFactTag{'f', 'a', 'c', 't'};
// Lists (their type follows the size: "INFO", "adtl") and the metadata
// chunks whose contents the copy rebuilds or moves.
inline constexpr TTag kListTag{'L', 'I', 'S', 'T'};
inline constexpr TTag kAdtlType{'a', 'd', 't', 'l'};
inline constexpr TTag kLtxtTag{'l', 't', 'x', 't'};
inline constexpr TTag kBextTag{'b', 'e', 'x', 't'};
inline constexpr TTag kCueTag{'c', 'u', 'e', ' '};
inline constexpr TTag kSmplTag{'s', 'm', 'p', 'l'};
inline constexpr TTag kPeakTag{'P', 'E', 'A', 'K'};

// Format tags (the "coding of the samples" field).
inline constexpr std::uint16_t kFormatPcm = 0x0001;
inline constexpr std::uint16_t kFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;


// Bytes of a chunk's tag and size, before its body.
inline constexpr std::size_t kChunkHeaderSize = 8;
// The form's tag, its size and "WAVE": the bytes before the first chunk.
inline constexpr std::size_t kFormHeaderSize = 12;
inline constexpr std::size_t kFormTypeOffset = 8;  // where "WAVE" stands
// A 32-bit chunk size that stands for "see ds64", or for a size the writer
// never came back to fill in.
inline constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

// Offsets within a format block (the "fmt " chunk's body).
inline constexpr std::size_t kFmtFormatTag = 0;
inline constexpr std::size_t kFmtChannels = 2;
inline constexpr std::size_t kFmtSampleRate = 4;
inline constexpr std::size_t kFmtByteRate = 8;
inline constexpr std::size_t kFmtBlockAlign = 12;
inline constexpr std::size_t kFmtBitsPerSample = 14;
inline constexpr std::size_t kFmtExtensionSize = 16;  // cbSize: the bytes that follow it
inline constexpr std::size_t kFmtValidBits = 18;      // extensible only, as the three below
inline constexpr std::size_t kFmtChannelMask = 20;
inline constexpr std::size_t kFmtSubFormat = 24;      // a 16-byte GUID
inline constexpr std::size_t kGuidSize = 16;
// The block with its extension size, as every coding other than PCM has.
inline constexpr std::size_t kFmtWithExtensionSize = 18;
inline constexpr std::size_t kExtensibleFmtSize = 40;

// The ds64 chunk's body: the 64-bit RIFF size, data size and frame count,
// then a table of further chunk sizes (tag and 64-bit size each).
inline constexpr std::size_t kDs64RiffSize = 0;
inline constexpr std::size_t kDs64DataSize = 8;
inline constexpr std::size_t kDs64SampleCount = 16;
inline constexpr std::size_t kDs64TableLength = 24;
inline constexpr std::size_t kDs64BodySize = 28;
inline constexpr std::size_t kDs64TableEntrySize = 12;

// The fact chunk's body: the frame count.
inline constexpr std::size_t kFactBodySize = 4;
// The basic format block's size, as written in every copy.
inline constexpr std::uint32_t kBasicFmtSize = 16;

// The fields of the canonical header as numbers, in the host's order.
struct TWaveHeader {
  TTag RiffTag{};               // "RIFF"
  std::uint32_t RiffSize = 0;   // sample data size + 36
  TTag WaveTag{};               // "WAVE"
  TTag FmtTag{};                // "fmt "
  std::uint32_t FmtSize = 0;    // size of the format block; 16 in a plain PCM copy
  std::uint16_t FormatTag = 0;  // coding of the samples (1 for PCM)
  std::uint16_t Channels = 0;   // number of channels
  std::uint32_t SampleRate = 0; // sample frames per second (Hz)
  std::uint32_t ByteRate = 0;   // average bytes per second
  std::uint16_t BlockAlign = 0; // bytes per sample frame: all channels of one instant
  std::uint16_t BitsPerSample = 0;  // bits of one sample of one channel
  TTag DataTag{};               // "data"
  std::uint32_t DataSize = 0;   // bytes of sample data that follow

  bool operator==(const TWaveHeader&) const = default;
};

}  // namespace wave
