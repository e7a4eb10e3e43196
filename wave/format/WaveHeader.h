// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of a wave file in one place: every tag, every field's offset
// and width, every record size and the reader's limits. The reader takes
// its values from here, and the writer puts a copy's header together from
// the same names (for plain PCM the canonical 44 bytes: RIFF, WAVE, a
// 16-byte format chunk and the data chunk's tag and size).

#include "wave/format/ByteOrder.h"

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
inline constexpr TTag kIxmlTag{'i', 'X', 'M', 'L'};
inline constexpr TTag kCueTag{'c', 'u', 'e', ' '};
inline constexpr TTag kSmplTag{'s', 'm', 'p', 'l'};
inline constexpr TTag kPeakTag{'P', 'E', 'A', 'K'};

// Format tags (the "coding of the samples" field).
inline constexpr std::uint16_t kFormatPcm = 0x0001;
inline constexpr std::uint16_t kFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;


// Bytes of a chunk's tag and size, before its body.
inline constexpr std::size_t kChunkHeaderSize = 8;
inline constexpr TField kChunkSizeField{4, 4};
// The form's tag, its size and "WAVE": the bytes before the first chunk.
inline constexpr std::size_t kFormHeaderSize = 12;
inline constexpr std::size_t kFormTypeOffset = 8;  // where "WAVE" stands
// A 32-bit chunk size that stands for "see ds64", or for a size the writer
// never came back to fill in.
inline constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
// The largest size a 32-bit size field holds.
inline constexpr std::uint64_t kMaxChunkSize = 0xFFFFFFFF;

// The format block (the "fmt " chunk's body).
inline constexpr TField kFmtFormatTag{0, 2};
inline constexpr TField kFmtChannels{2, 2};
inline constexpr TField kFmtSampleRate{4, 4};
inline constexpr TField kFmtByteRate{8, 4};
inline constexpr TField kFmtBlockAlign{12, 2};
inline constexpr TField kFmtBitsPerSample{14, 2};
inline constexpr TField kFmtExtensionSize{16, 2};  // cbSize: the bytes that follow it
inline constexpr TField kFmtValidBits{18, 2};      // extensible only, as the two below
inline constexpr TField kFmtChannelMask{20, 4};
inline constexpr TField kFmtSubFormat{24, 16};     // a GUID; a plain format tag in its first 4 bytes
// The basic block, as written in every PCM copy; the block with its
// extension size, as every coding other than PCM has; the extensible one.
inline constexpr std::uint32_t kBasicFmtSize = 16;
inline constexpr std::size_t kFmtWithExtensionSize = 18;
inline constexpr std::size_t kExtensibleFmtSize = 40;

// The ds64 chunk's body: the 64-bit RIFF size, data size and frame count,
// then a table of further chunk sizes (a tag and a 64-bit size each).
inline constexpr TField kDs64RiffSize{0, 8};
inline constexpr TField kDs64DataSize{8, 8};
inline constexpr TField kDs64SampleCount{16, 8};
inline constexpr TField kDs64TableLength{24, 4};
inline constexpr std::size_t kDs64BodySize = 28;
inline constexpr std::size_t kDs64TableEntrySize = 12;
inline constexpr TField kDs64EntrySize{4, 8};  // within an entry, after its tag

// The fact chunk's body: the frame count.
inline constexpr TField kFactFrames{0, 4};
inline constexpr std::size_t kFactBodySize = 4;

// Records of the marker chunks, whose positions the copy moves.
// cue: a point count, then points of dwName, dwPosition, fccChunk,
// dwChunkStart, dwBlockStart, dwSampleOffset.
inline constexpr std::size_t kCueHeaderBytes = 4;
inline constexpr std::size_t kCueRecordBytes = 24;
inline constexpr TField kCueName{0, 4};
inline constexpr TField kCuePosition{4, 4};
inline constexpr TField kCueSampleOffset{20, 4};
// smpl: nine fields, the loop count the eighth; then loops of dwIdentifier,
// dwType, dwStart, dwEnd (the loop's last frame), dwFraction, dwPlayCount.
inline constexpr std::size_t kSmplHeaderBytes = 36;
inline constexpr TField kSmplLoopCount{28, 4};
inline constexpr std::size_t kSmplLoopBytes = 24;
inline constexpr TField kSmplLoopStart{8, 4};
inline constexpr TField kSmplLoopEnd{12, 4};
// PEAK: a version and a time stamp, then each channel's peak value and the
// frame it stands at.
inline constexpr std::size_t kPeakHeaderBytes = 8;
inline constexpr std::size_t kPeakRecordBytes = 8;
inline constexpr TField kPeakPosition{4, 4};
// LIST/adtl's labelled text (ltxt): the cue point it belongs to, then the
// length in frames it covers, before its purpose, country and text.
inline constexpr std::size_t kLtxtHeadBytes = 8;
inline constexpr TField kLtxtCueName{0, 4};
inline constexpr TField kLtxtLength{4, 4};
// bext: the first sample's count of samples since midnight, as two
// little-endian 32-bit halves; the CodingHistory text follows 602 bytes of
// fixed fields.
inline constexpr std::size_t kBextTimeReference = 338;
inline constexpr std::size_t kBextVersion = 346;  // 2 bytes, little-endian
inline constexpr std::size_t kBextCodingHistory = 602;

// The most the reader keeps of what it reads whole: a format block (real
// ones are far smaller), a bext chunk (real ones hold a few KiB of coding
// history), an iXML chunk (some KiB of metadata, tens with a long history)
// and a PEAK chunk (a peak for each of 65535 channels fits).
inline constexpr std::size_t kMaxFmtBlock = 1024;
inline constexpr std::size_t kMaxBext = 1 << 20;
inline constexpr std::size_t kMaxIxml = 1 << 20;
inline constexpr std::size_t kMaxPeak = 1 << 20;

// The fields of the canonical header as numbers, in the host's order.
struct TWaveHeader {
  TTag RiffTag{};
  std::uint32_t RiffSize = 0;   // the bytes after this field: in the canonical header, the data size + 36
  TTag WaveTag{};
  TTag FmtTag{};
  std::uint32_t FmtSize = 0;    // the format block's size, which may exceed the 16 bytes below
  std::uint16_t FormatTag = 0;  // the coding of the samples: kFormatPcm, kFormatIeeeFloat, kFormatExtensible...
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0; // sample frames per second
  std::uint32_t ByteRate = 0;   // as the source states it; players reckon a block coding's time by it
  std::uint16_t BlockAlign = 0; // bytes of one frame: all channels of one instant
  std::uint16_t BitsPerSample = 0;  // of one channel's sample; may be fewer than its bytes hold
  TTag DataTag{};
  std::uint32_t DataSize = 0;   // bytes of sample data; 0xFFFFFFFF where ds64 holds the size

  bool operator==(const TWaveHeader&) const = default;
};

}  // namespace wave
