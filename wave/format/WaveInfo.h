// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the reader found in a wave file, as plain values: the form, the
// format fields, where the chunks stand, and what it mended.

#include "platform/Path.h"
#include "wave/format/ByteOrder.h"
#include "wave/format/WaveHeader.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace wave {

// A tag as text ("fmt ", "LIST").
inline QString TagText(const TTag& tag) {
  return QString::fromLatin1(reinterpret_cast<const char*>(tag.data()), static_cast<qsizetype>(tag.size()));
}

// How the file's structure is laid out.
enum class TRiffForm {
  Riff,  // "RIFF": little-endian, 32-bit sizes
  Rifx,  // "RIFX": big-endian, 32-bit sizes
  Rf64,  // "RF64" (EBU Tech 3306): little-endian, 64-bit sizes in ds64
  Bw64,  // "BW64" (ITU-R BS.2088): as RF64
  None,  // no RIFF header: the tags were found by searching the bytes
};

// One chunk as the walk found it.
struct TChunkInfo {
  TTag Id{};
  std::int64_t Offset = 0;  // of its tag; the body starts 8 bytes on
  std::uint64_t Size = 0;   // of its body, as stated (64-bit where ds64 holds it)
  TTag ListType{};          // a LIST chunk's list type ("INFO", "adtl"); zero for others
  friend bool operator==(const TChunkInfo&, const TChunkInfo&) = default;
};

// A fault the reader tolerated, and how: every player takes such files,
// so the reader mends them as players do and says so (`varnelo-cli -i`).
struct TRepair {
  enum class TKind {
    BlockAlignDerived,  // a block align of 0 taken as Value: channels x ceil(bits / 8)
    DataClamped,        // a data size of Stated bytes cut to the Value bytes the file holds
    DataToEnd,          // a data size of 0xFFFFFFFF with no ds64: the Value bytes to the file's end
    NoRiffHeader,       // no RIFF header: Tag found by searching, at offset Value
    WalkBroken,         // the chunk walk broke at offset Stated: Tag found by searching, at offset Value
  };
  TKind Kind;
  std::uint64_t Stated = 0;
  std::uint64_t Value = 0;
  TTag Tag{};
  friend bool operator==(const TRepair&, const TRepair&) = default;
};

// What a load takes from a wave file.
struct TWaveInfo {
  // The format fields (fmt size to bits per sample) as numbers, and the
  // data tag and size; the RIFF tag, RIFF size, WAVE tag and fmt tag stay
  // zero. A block align of 0 with channels and bits given is taken as
  // channels x ceil(bits / 8), as every player takes it. The data size here
  // is 32 bits: for a larger file it holds 0xFFFFFFFF and DataSize the rest.
  TWaveHeader Header;
  TRiffForm Form = TRiffForm::None;
  TByteOrder Order = TByteOrder::Little;
  std::int64_t FmtTagOffset = 0;   // where the "fmt " tag was found
  std::int64_t DataTagOffset = 0;  // where the "data" tag was found; samples start 8 bytes on
  // Bytes of sample data: as stated, but never more than the file holds
  // after the data tag.
  std::uint64_t DataSize = 0;
  // The format block as it stands in the file (the source's byte order),
  // at most kMaxFmtBlock bytes of it.
  std::vector<std::uint8_t> FmtBlock;
  // For an extensible format block (format tag 0xFFFE, at least 40 bytes)
  // whose subformat GUID is a standard or ambisonic B-format one of a plain
  // format: that plain format tag (1 for PCM, 3 for float...). Zero
  // otherwise. The one definition of an extensible block's coding.
  std::uint16_t SubFormatTag = 0;
  // The frame count of a "fact" chunk, where the file has one.
  std::optional<std::uint64_t> FactFrames;
  // Every chunk the walk passed, in file order, "fmt " and "data" included.
  // Empty for a file whose tags were found by searching.
  std::vector<TChunkInfo> Chunks;
  // The first bext chunk's body, where it has one of at most kMaxBext bytes.
  std::optional<std::vector<std::uint8_t>> Bext;
  // The first iXML chunk's body, where it has one of at most kMaxIxml bytes.
  std::optional<std::vector<std::uint8_t>> Ixml;
  // The first PEAK chunk's body, where it has one of at most kMaxPeak bytes.
  std::optional<std::vector<std::uint8_t>> Peak;

  // What the reader mended, in the order it met each fault.
  std::vector<TRepair> Repairs;

  std::int64_t DataStart() const { return DataTagOffset + static_cast<std::int64_t>(kChunkHeaderSize); }
};

// One track of a take: a loaded file and where it was loaded from.
struct TTrackSource {
  const TWaveInfo* Info = nullptr;
  platform::TPath Path;
};

}  // namespace wave
