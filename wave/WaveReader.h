#pragma once

#include "platform/Errors.h"
#include "wave/WaveHeader.h"

#include <QString>

#include <cstdint>

namespace wave {

// What a load takes from a wave file.
struct TWaveInfo {
  // The format fields (fmt size to bits per sample) and the data tag and
  // size; the RIFF tag, RIFF size, WAVE tag and fmt tag stay zero. The data
  // size never exceeds what the file holds after the data tag.
  TWaveHeader Header;
  std::int64_t FmtTagOffset = 0;   // where the "fmt " tag was found
  std::int64_t DataTagOffset = 0;  // where the "data" tag was found; samples start 8 bytes on
  // For an extensible format block (format tag 0xFFFE, at least 40 bytes)
  // whose subformat GUID is plain integer PCM or IEEE float: that plain
  // format tag (1 or 3). Zero otherwise.
  std::uint16_t SubFormatTag = 0;

  std::int64_t DataStart() const { return DataTagOffset + static_cast<std::int64_t>(kChunkHeaderSize); }
};

// A file that lacks a tag the reader needs: it is no wave file.
class EWaveFormatError : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// Loads `path`: the first "fmt " tag from offset 0, the 16-byte format block
// behind it, the first "data" tag at or after offset 36 and its size. A tag
// is the first offset where its four bytes stand, compared case-sensitively,
// also inside another chunk: the result of trying every offset in turn,
// found by reading in blocks. Bytes
// the file does not supply count as zero; no format value is judged here.
// Raises EFOpenError when the file cannot be opened and EWaveFormatError,
// naming the file and the tag, when a tag is missing.
TWaveInfo ReadWaveInfo(const QString& path);

}  // namespace wave
