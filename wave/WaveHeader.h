#pragma once
// The canonical 44-byte header of a PCM wave file: what the reader takes from
// a source, and exactly what the writer puts at the start of every copy.

#include <array>
#include <cstddef>
#include <cstdint>

namespace wave {

using TTag = std::array<std::uint8_t, 4>;

inline constexpr TTag kRiffTag{'R', 'I', 'F', 'F'};
inline constexpr TTag kWaveTag{'W', 'A', 'V', 'E'};
inline constexpr TTag kFmtTag{'f', 'm', 't', ' '};
inline constexpr TTag kDataTag{'d', 'a', 't', 'a'};

// Format tags (the "coding of the samples" field).
inline constexpr std::uint16_t kFormatPcm = 0x0001;
inline constexpr std::uint16_t kFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Offsets of the header fields in the 44 bytes on disk.
inline constexpr std::size_t kRiffTagOffset = 0;
inline constexpr std::size_t kRiffSizeOffset = 4;
inline constexpr std::size_t kWaveTagOffset = 8;
inline constexpr std::size_t kFmtTagOffset = 12;
inline constexpr std::size_t kFmtSizeOffset = 16;
inline constexpr std::size_t kFormatTagOffset = 20;
inline constexpr std::size_t kChannelsOffset = 22;
inline constexpr std::size_t kSampleRateOffset = 24;
inline constexpr std::size_t kByteRateOffset = 28;
inline constexpr std::size_t kBlockAlignOffset = 32;
inline constexpr std::size_t kBitsPerSampleOffset = 34;
inline constexpr std::size_t kDataTagOffset = 36;
inline constexpr std::size_t kDataSizeOffset = 40;
inline constexpr std::size_t kWaveHeaderSize = 44;

// Bytes of a chunk's tag and size, before its body.
inline constexpr std::size_t kChunkHeaderSize = 8;
// The format fields read from a "fmt " chunk: its tag, size and the 16-byte
// basic format block (format tag through bits per sample).
inline constexpr std::size_t kFmtChunkReadSize = kChunkHeaderSize + 16;
// What the RIFF size counts beyond the sample data in the 44-byte layout.
inline constexpr std::uint32_t kRiffSizeOverhead = kWaveHeaderSize - kChunkHeaderSize;
// The basic format block's size, as written in every copy.
inline constexpr std::uint32_t kBasicFmtSize = 16;

struct TWaveHeader {
  TTag RiffTag{};               // "RIFF"
  std::uint32_t RiffSize = 0;   // sample data size + 36
  TTag WaveTag{};               // "WAVE"
  TTag FmtTag{};                // "fmt "
  std::uint32_t FmtSize = 0;    // size of the format block; 16 in every copy written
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
// The fields fall on their natural alignment, so the record has no padding
// and its size is the size on disk. Bytes are still moved field by field
// (EncodeWaveHeader), never by copying the record, so the host's byte order
// does not matter.
static_assert(sizeof(TWaveHeader) == kWaveHeaderSize);

using TWaveHeaderBytes = std::array<std::uint8_t, kWaveHeaderSize>;

TWaveHeaderBytes EncodeWaveHeader(const TWaveHeader& header);
TWaveHeader DecodeWaveHeader(const TWaveHeaderBytes& bytes);

}  // namespace wave
