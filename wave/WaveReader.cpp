#include "wave/WaveReader.h"

#include "platform/FileStream.h"
#include "wave/LittleEndian.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <vector>

namespace wave {
namespace {

using platform::TFileStream;

// The "data" search starts here whatever the format block's size: right
// behind the canonical format chunk.
constexpr std::int64_t kDataSearchStart = static_cast<std::int64_t>(kDataTagOffset);

// Bytes read per block by the tag search: small at first, since the tags
// of most files stand in their first bytes, then doubling up to the large
// block that reads a long chunk at the file system's speed.
constexpr std::size_t kFirstSearchBlock = 4 << 10;
constexpr std::size_t kSearchBlockSize = 1 << 20;

// In an extensible format block, the subformat GUID follows the 16-byte
// basic block and 8 more bytes (extension size, valid bits, channel mask).
constexpr std::uint32_t kExtensibleFmtMinSize = 40;
constexpr std::int64_t kSubFormatOffsetInChunk = kChunkHeaderSize + 24;
constexpr std::size_t kGuidSize = 16;
// All standard subformat GUIDs share these last 12 bytes; the first 4 hold
// the plain format tag, little-endian.
constexpr std::array<std::uint8_t, 12> kSubFormatGuidTail{0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                          0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

static_assert(kFmtTagOffset + kFmtChunkReadSize == kDataTagOffset,
              "the format fields and the data tag fill the header back to back");

std::int64_t FindTagIn(TFileStream& stream, const TTag& tag, std::int64_t from) {
  const std::size_t overlap = tag.size() - 1;  // a tag may straddle two blocks
  std::vector<char> buffer;
  std::size_t block = kFirstSearchBlock;
  std::int64_t bufferStart = from;  // file offset of buffer[0]
  std::size_t kept = 0;
  stream.Seek(from);
  for (;; block = std::min(2 * block, kSearchBlockSize)) {
    buffer.resize(kept + block);
    const std::int64_t got = stream.Read(buffer.data() + kept, static_cast<std::int64_t>(block));
    if (got == 0) return -1;
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    if (const void* hit = memmem(buffer.data(), filled, tag.data(), tag.size()))
      return bufferStart + (static_cast<const char*>(hit) - buffer.data());
    kept = std::min(overlap, filled);
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - kept),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    bufferStart += static_cast<std::int64_t>(filled - kept);
  }
}

std::int64_t FindTagOrRaise(TFileStream& stream, const TTag& tag, std::int64_t from) {
  const std::int64_t at = FindTagIn(stream, tag, from);
  if (at < 0) {
    const QString name = QString::fromLatin1(reinterpret_cast<const char*>(tag.data()), tag.size());
    throw EWaveFormatError(
        QStringLiteral("「%1」は WAV ファイルとして読めません:「%2」タグが見つかりません")
            .arg(QDir::toNativeSeparators(stream.FileName()), name));
  }
  return at;
}

// The plain format tag named by an extensible block's subformat GUID, or 0.
std::uint16_t ReadSubFormatTag(TFileStream& stream, std::int64_t fmtTagOffset,
                               const TWaveHeader& header) {
  if (header.FormatTag != kFormatExtensible || header.FmtSize < kExtensibleFmtMinSize) return 0;
  std::array<std::uint8_t, kGuidSize> guid{};
  stream.Seek(fmtTagOffset + kSubFormatOffsetInChunk);
  if (stream.Read(guid.data(), guid.size()) != static_cast<std::int64_t>(guid.size())) return 0;
  if (!std::equal(kSubFormatGuidTail.begin(), kSubFormatGuidTail.end(), guid.begin() + 4)) return 0;
  const std::uint32_t plain = LoadU32LE(guid.data());
  return plain == kFormatPcm || plain == kFormatIeeeFloat ? static_cast<std::uint16_t>(plain) : 0;
}

}  // namespace

TWaveInfo ReadWaveInfo(const QString& path) {
  TFileStream stream(path, TFileStream::Mode::OpenRead);
  TWaveInfo info;

  // The format fields and the data tag and size are read straight into their
  // places in a header image; bytes the file does not supply stay zero.
  TWaveHeaderBytes bytes{};
  info.FmtTagOffset = FindTagOrRaise(stream, kFmtTag, 0);
  stream.Seek(info.FmtTagOffset);
  stream.Read(bytes.data() + kFmtTagOffset, kFmtChunkReadSize);

  info.DataTagOffset = FindTagOrRaise(stream, kDataTag, kDataSearchStart);
  stream.Seek(info.DataTagOffset);
  stream.Read(bytes.data() + kDataTagOffset, kChunkHeaderSize);

  info.Header = DecodeWaveHeader(bytes);
  info.Header.FmtTag = {};  // only the numbers of the format chunk are kept

  // A truncated recording, or a recorder that never wrote the final size
  // (0xFFFFFFFF is common), claims more data than the file holds. Take the
  // bytes really there, so the playing time shown and the copy made both
  // describe the real samples and the copy is never padded with stale bytes.
  const std::int64_t held = std::max<std::int64_t>(0, stream.Size() - info.DataStart());
  if (info.Header.DataSize > held) info.Header.DataSize = static_cast<std::uint32_t>(held);

  info.SubFormatTag = ReadSubFormatTag(stream, info.FmtTagOffset, info.Header);
  return info;
}

}  // namespace wave
