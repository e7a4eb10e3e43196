// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Errors.h"
#include "platform/Path.h"
#include "wave/ByteOrder.h"
#include "wave/WaveHeader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wave {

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
  // The first PEAK chunk's body, where it has one of at most kMaxPeak bytes.
  std::optional<std::vector<std::uint8_t>> Peak;

  std::int64_t DataStart() const { return DataTagOffset + static_cast<std::int64_t>(kChunkHeaderSize); }
};

// The most of a format block that is kept; real ones are far smaller.
inline constexpr std::size_t kMaxFmtBlock = 1024;
// The largest bext chunk read; real ones hold a few KiB of coding history.
inline constexpr std::size_t kMaxBext = 1 << 20;
// The largest PEAK chunk read: a peak for each of 65535 channels fits.
inline constexpr std::size_t kMaxPeak = 1 << 20;

// A file that lacks a tag the reader needs: it is no wave file.
class EWaveFormatError : public platform::Exception {
public:
  EWaveFormatError(platform::TPath path, QString missingTag);
  const platform::TPath& Path() const noexcept { return path_; }
  const QString& MissingTag() const noexcept { return missingTag_; }  // "fmt " or "data"

private:
  platform::TPath path_;
  QString missingTag_;
};

// Called while a load reads through a long stretch of the file, with the
// bytes passed so far and the file's size. It may throw to abandon the load.
using TLoadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Loads `path`. A file that starts as RIFF, RIFX, RF64 or BW64 "WAVE" has its
// chunk list walked from offset 12 (tag, size, a pad byte after an odd size);
// the first "fmt " and the first "data" of the walk are taken. Where the
// walk breaks (a size that runs past the end of the file, a tag that is not
// printable text), a tag not yet found is searched for byte by byte from
// that point, as it is in a file with no RIFF header at all: "fmt " from
// offset 0 and "data" from offset 36 there. Bytes the file does not supply
// count as zero; no format value is judged here. Raises EFOpenError when the
// file cannot be opened and EWaveFormatError, naming the file and the tag,
// when a tag is missing.
TWaveInfo ReadWaveInfo(const platform::TPath& path, const TLoadProgress& progress = {});

}  // namespace wave
