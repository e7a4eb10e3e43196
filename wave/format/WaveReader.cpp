// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/WaveReader.h"

#include "platform/FileStream.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace wave {
namespace {

using platform::TFileStream;

// Where a file without a RIFF header is searched: "fmt " from its start,
// "data" from right behind a canonical format chunk.
constexpr std::int64_t kDataSearchStart = kFormHeaderSize + kChunkHeaderSize + kBasicFmtSize;

// Bytes read per block by the tag search: small at first, since the tags
// of most files stand in their first bytes, then doubling up to the large
// block that reads a long chunk at the file system's speed.
constexpr std::size_t kFirstSearchBlock = 4 << 10;
constexpr std::size_t kSearchBlockSize = 1 << 20;

// The walk reads chunk headers through a buffer of this size, so a file of
// many small chunks costs few reads.
constexpr std::size_t kWalkBlockSize = 64 << 10;

// No recorder writes this many chunks; a file that has more is taken as
// broken at that point, which bounds the memory of the chunk list.
constexpr std::size_t kMaxChunks = 1 << 16;

// The subformat GUIDs that name a plain format tag in their first 4 bytes
// share one of these last 12 bytes: the standard ones, and the ambisonic
// B-format ones (AMB files: PCM and float in B-format channel order).
constexpr std::array<std::array<std::uint8_t, 12>, 2> kSubFormatGuidTails{{
    {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71},
    {0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00},
}};

bool IsPrintable(const TTag& id) {
  return std::all_of(id.begin(), id.end(), [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

TTag TagAt(const std::uint8_t* p) {
  TTag tag;
  std::copy(p, p + tag.size(), tag.begin());
  return tag;
}

// Reads small pieces of the file at any offset through one buffer, and
// reports each block it reads.
class TPieceReader {
public:
  TPieceReader(TFileStream& stream, std::int64_t fileSize, const platform::TProgress& progress)
      : stream_(stream), fileSize_(fileSize), progress_(progress) {}

  // The `count` bytes at `offset` (count <= kWalkBlockSize), or nullptr
  // when the file ends before them.
  const std::uint8_t* At(std::int64_t offset, std::size_t count) {
    if (offset < 0 || offset + static_cast<std::int64_t>(count) > fileSize_) return nullptr;
    if (offset < start_ || offset + static_cast<std::int64_t>(count) > start_ + static_cast<std::int64_t>(buffer_.size())) {
      buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kWalkBlockSize, fileSize_ - offset)));
      stream_.Seek(offset);
      buffer_.resize(static_cast<std::size_t>(
          stream_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()))));
      start_ = offset;
      if (progress_) progress_(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(fileSize_));
      if (buffer_.size() < count) return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

  // Up to `count` bytes at `offset`, fewer where the file ends; a large
  // count is read past the buffer.
  std::vector<std::uint8_t> Bytes(std::int64_t offset, std::size_t count) {
    const auto held = static_cast<std::size_t>(std::clamp<std::int64_t>(fileSize_ - offset, 0, static_cast<std::int64_t>(count)));
    if (held > kWalkBlockSize) {
      std::vector<std::uint8_t> bytes(held);
      stream_.Seek(offset);
      bytes.resize(static_cast<std::size_t>(stream_.Read(bytes.data(), static_cast<std::int64_t>(held))));
      return bytes;
    }
    const std::uint8_t* p = At(offset, held);
    return p ? std::vector<std::uint8_t>(p, p + held) : std::vector<std::uint8_t>{};
  }

private:
  TFileStream& stream_;
  std::int64_t fileSize_;
  const platform::TProgress& progress_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t start_ = 0;
};

// The first offset at or after `from` where the four bytes of `tag` stand,
// or -1: the result of trying every offset in turn, found by reading blocks.
std::int64_t FindTagIn(TFileStream& stream, const TTag& tag, std::int64_t from,
                       const platform::TProgress& progress) {
  const std::size_t overlap = tag.size() - 1;  // a tag may straddle two blocks
  const std::int64_t total = stream.Size();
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
    if (progress) progress(static_cast<std::uint64_t>(bufferStart) + filled, static_cast<std::uint64_t>(total));
    kept = std::min(overlap, filled);
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - kept),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    bufferStart += static_cast<std::int64_t>(filled - kept);
  }
}

[[noreturn]] void RaiseMissing(const TFileStream& stream, const TTag& tag) {
  throw EWaveFormatError(stream.FileName(), TagText(tag));
}

std::int64_t FindTagOrRaise(TFileStream& stream, const TTag& tag, std::int64_t from,
                            const platform::TProgress& progress) {
  const std::int64_t at = FindTagIn(stream, tag, from, progress);
  if (at < 0) RaiseMissing(stream, tag);
  return at;
}

// The sizes the ds64 chunk gives.
struct TDs64 {
  std::uint64_t DataSize = 0;
  std::uint64_t SampleCount = 0;
  std::map<TTag, std::uint64_t> Table;  // other chunks whose 32-bit size says "see ds64"
};

TDs64 ParseDs64(const std::vector<std::uint8_t>& body) {
  TDs64 ds64;
  if (body.size() < kDs64BodySize) return ds64;
  const TByteOrder le = TByteOrder::Little;
  ds64.DataSize = LoadField(body.data(), kDs64DataSize, le);
  ds64.SampleCount = LoadField(body.data(), kDs64SampleCount, le);
  const std::uint64_t entries = LoadField(body.data(), kDs64TableLength, le);
  for (std::size_t i = 0, at = kDs64BodySize; i < entries && at + kDs64TableEntrySize <= body.size();
       ++i, at += kDs64TableEntrySize)
    ds64.Table.emplace(TagAt(body.data() + at), LoadField(body.data() + at, kDs64EntrySize, le));
  return ds64;
}

// What the walk found, or where it broke.
struct TWalk {
  std::int64_t FmtOffset = -1;
  std::int64_t DataOffset = -1;
  std::uint64_t DataSize = 0;      // as stated (64-bit from ds64 where it says so)
  bool DataToEnd = false;          // a 32-bit 0xFFFFFFFF with no ds64: the data runs to the end
  std::int64_t BrokenAt = -1;      // where the walk broke; -1 when it reached the end
  std::optional<TDs64> Ds64;
  std::optional<std::uint64_t> FactFrames;
  std::optional<std::vector<std::uint8_t>> Bext;
  std::optional<std::vector<std::uint8_t>> Ixml;
  std::optional<std::vector<std::uint8_t>> Peak;
  std::vector<TChunkInfo> Chunks;
};


TWalk WalkChunks(TPieceReader& reader, std::int64_t fileSize, TRiffForm form, TByteOrder order) {
  const bool sizesInDs64 = form == TRiffForm::Rf64 || form == TRiffForm::Bw64;
  TWalk walk;
  std::int64_t offset = static_cast<std::int64_t>(kFormHeaderSize);
  while (offset + static_cast<std::int64_t>(kChunkHeaderSize) <= fileSize) {
    const std::uint8_t* header = reader.At(offset, kChunkHeaderSize);
    if (!header) break;  // the file shrank while it was read
    const TTag id = TagAt(header);
    const auto size32 = static_cast<std::uint32_t>(LoadField(header, kChunkSizeField, order));
    if (!IsPrintable(id) || walk.Chunks.size() >= kMaxChunks) {
      walk.BrokenAt = offset;
      return walk;
    }
    const std::int64_t body = offset + static_cast<std::int64_t>(kChunkHeaderSize);
    std::uint64_t size = size32;
    if (sizesInDs64 && walk.Ds64 && size32 == kSizeInDs64) {
      if (id == kDataTag) size = walk.Ds64->DataSize;
      else if (const auto it = walk.Ds64->Table.find(id); it != walk.Ds64->Table.end()) size = it->second;
    }
    const auto held = static_cast<std::uint64_t>(fileSize - body);
    if (id == kDataTag && walk.DataOffset < 0) {
      walk.DataOffset = offset;
      walk.DataSize = size;
      walk.DataToEnd = size32 == kSizeInDs64 && !(sizesInDs64 && walk.Ds64);
      if (walk.DataToEnd || size > held) {
        // The samples run to the end of the file (a recording cut short, or a
        // writer that never came back to fill in the size): nothing can follow.
        walk.Chunks.push_back({id, offset, size});
        return walk;
      }
    } else if (size > held) {
      walk.BrokenAt = offset;
      return walk;
    }
    TChunkInfo chunk{id, offset, size};
    if (id == kListTag && size >= 4) {
      if (const std::uint8_t* type = reader.At(body, 4)) chunk.ListType = TagAt(type);
    }
    walk.Chunks.push_back(chunk);
    if (id == kBextTag && !walk.Bext && size <= kMaxBext) {
      walk.Bext = reader.Bytes(body, static_cast<std::size_t>(size));
    } else if (id == kIxmlTag && !walk.Ixml && size <= kMaxIxml) {
      walk.Ixml = reader.Bytes(body, static_cast<std::size_t>(size));
    } else if (id == kPeakTag && !walk.Peak && size <= kMaxPeak) {
      walk.Peak = reader.Bytes(body, static_cast<std::size_t>(size));
    } else if (id == kDs64Tag && sizesInDs64 && walk.Chunks.size() == 1) {
      // The table's entries follow the fixed part; of a table of absurd
      // length only the entries within one walk block are read.
      walk.Ds64 = ParseDs64(reader.Bytes(body, static_cast<std::size_t>(std::min<std::uint64_t>(size, kWalkBlockSize))));
    } else if (id == kFmtTag && walk.FmtOffset < 0) {
      walk.FmtOffset = offset;
    } else if (id == kFactTag && !walk.FactFrames && size >= kFactBodySize) {
      if (const std::uint8_t* fact = reader.At(body, kFactBodySize)) walk.FactFrames = LoadField(fact, kFactFrames, order);
    }
    // Chunks are 2-byte aligned: an odd size is followed by a pad byte.
    offset = body + static_cast<std::int64_t>(size + (size & 1));
  }
  // A chunk header cut short by the end of the file breaks the walk too.
  if (offset < fileSize) walk.BrokenAt = offset;
  return walk;
}

// The plain format tag named by an extensible block's subformat GUID, or 0.
std::uint16_t SubFormatTagOf(const TWaveInfo& info) {
  if (info.Header.FormatTag != kFormatExtensible || info.FmtBlock.size() < kExtensibleFmtSize) return 0;
  const std::uint8_t* guid = info.FmtBlock.data() + kFmtSubFormat.At;
  if (std::none_of(kSubFormatGuidTails.begin(), kSubFormatGuidTails.end(),
                   [&](const auto& tail) { return std::equal(tail.begin(), tail.end(), guid + 4); }))
    return 0;
  const std::uint32_t plain = LoadU32(guid, info.Order);
  return plain <= 0xFFFF ? static_cast<std::uint16_t>(plain) : 0;
}

// Fills the format fields from the format chunk at `offset`.
void ReadFormat(TPieceReader& reader, std::int64_t offset, TWaveInfo& info) {
  info.FmtTagOffset = offset;
  const std::vector<std::uint8_t> header = reader.Bytes(offset, kChunkHeaderSize);
  const auto size = header.size() == kChunkHeaderSize
                        ? static_cast<std::uint32_t>(LoadField(header.data(), kChunkSizeField, info.Order))
                        : 0u;
  info.FmtBlock = reader.Bytes(offset + static_cast<std::int64_t>(kChunkHeaderSize),
                               std::min<std::size_t>(size, kMaxFmtBlock));
  // The basic block's fields, with bytes the file does not supply as zero.
  std::array<std::uint8_t, kBasicFmtSize> basic{};
  std::copy_n(info.FmtBlock.begin(), std::min(info.FmtBlock.size(), basic.size()), basic.begin());
  TWaveHeader& h = info.Header;
  h.FmtSize = size;
  const auto field = [&](TField f) { return LoadField(basic.data(), f, info.Order); };
  h.FormatTag = static_cast<std::uint16_t>(field(kFmtFormatTag));
  h.Channels = static_cast<std::uint16_t>(field(kFmtChannels));
  h.SampleRate = static_cast<std::uint32_t>(field(kFmtSampleRate));
  h.ByteRate = static_cast<std::uint32_t>(field(kFmtByteRate));
  h.BlockAlign = static_cast<std::uint16_t>(field(kFmtBlockAlign));
  h.BitsPerSample = static_cast<std::uint16_t>(field(kFmtBitsPerSample));
  // Some writers leave the block align 0; every player then takes one frame
  // as the channels' samples, each in whole bytes, and so do we.
  const std::uint32_t derived = FrameBytesOf(h);
  if (h.BlockAlign == 0 && derived > 0 && derived <= 0xFFFF) {
    h.BlockAlign = static_cast<std::uint16_t>(derived);
    info.Repairs.push_back({TRepair::TKind::BlockAlignDerived, 0, derived});
  }
  info.SubFormatTag = SubFormatTagOf(info);
}

}  // namespace

TWaveInfo ReadWaveInfo(const platform::TPath& path, const platform::TProgress& progress) {
  TFileStream stream(path, TFileStream::Mode::OpenRead);
  const std::int64_t fileSize = stream.Size();
  TPieceReader reader(stream, fileSize, progress);
  TWaveInfo info;

  if (const std::uint8_t* form = reader.At(0, kFormHeaderSize); form && TagAt(form + kFormTypeOffset) == kWaveTag) {
    const TTag id = TagAt(form);
    if (id == kRiffTag) info.Form = TRiffForm::Riff;
    else if (id == kRifxTag) info.Form = TRiffForm::Rifx;
    else if (id == kRf64Tag) info.Form = TRiffForm::Rf64;
    else if (id == kBw64Tag) info.Form = TRiffForm::Bw64;
  }
  info.Order = info.Form == TRiffForm::Rifx ? TByteOrder::Big : TByteOrder::Little;

  TWalk walk;
  if (info.Form != TRiffForm::None) walk = WalkChunks(reader, fileSize, info.Form, info.Order);
  else walk.BrokenAt = 0;
  info.Chunks = std::move(walk.Chunks);
  info.FactFrames = walk.FactFrames;
  info.Bext = std::move(walk.Bext);
  info.Ixml = std::move(walk.Ixml);
  info.Peak = std::move(walk.Peak);

  // Where the walk broke, the missing tags are searched for byte by byte,
  // as in a file with no RIFF header; a walk that reached the end has
  // nothing more to find.
  const std::int64_t searchFrom = std::max<std::int64_t>(walk.BrokenAt, 0);
  // A tag found by searching is said, with where the search began.
  const auto searched = [&](const TTag& tag, std::int64_t at) {
    const TRepair::TKind kind = info.Form == TRiffForm::None ? TRepair::TKind::NoRiffHeader : TRepair::TKind::WalkBroken;
    info.Repairs.push_back({kind, static_cast<std::uint64_t>(searchFrom), static_cast<std::uint64_t>(at), tag});
  };
  if (walk.FmtOffset < 0) {
    if (walk.BrokenAt < 0) RaiseMissing(stream, kFmtTag);
    walk.FmtOffset = FindTagOrRaise(stream, kFmtTag, searchFrom, progress);
    searched(kFmtTag, walk.FmtOffset);
  }
  ReadFormat(reader, walk.FmtOffset, info);

  if (walk.DataOffset < 0) {
    if (walk.BrokenAt < 0) RaiseMissing(stream, kDataTag);
    walk.DataOffset = FindTagOrRaise(stream, kDataTag, std::max(searchFrom, kDataSearchStart), progress);
    searched(kDataTag, walk.DataOffset);
    const std::vector<std::uint8_t> header = reader.Bytes(walk.DataOffset, kChunkHeaderSize);
    const auto size32 = header.size() == kChunkHeaderSize
                            ? static_cast<std::uint32_t>(LoadField(header.data(), kChunkSizeField, info.Order))
                            : 0u;
    walk.DataSize = size32;
    if (size32 == kSizeInDs64) {
      if (walk.Ds64) walk.DataSize = walk.Ds64->DataSize;
      else walk.DataToEnd = true;
    }
  }
  info.DataTagOffset = walk.DataOffset;
  info.Header.DataTag = kDataTag;

  // A truncated recording, or a recorder that never wrote the final size,
  // claims more data than the file holds. Take the bytes really there, so
  // the playing time shown and the copy made both describe the real samples
  // and the copy is never padded with stale bytes.
  const auto held = static_cast<std::uint64_t>(std::max<std::int64_t>(0, fileSize - info.DataStart()));
  info.DataSize = walk.DataToEnd ? held : std::min(walk.DataSize, held);
  if (walk.DataToEnd) info.Repairs.push_back({TRepair::TKind::DataToEnd, kSizeInDs64, held});
  else if (walk.DataSize > held) info.Repairs.push_back({TRepair::TKind::DataClamped, walk.DataSize, held});
  info.Header.DataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.DataSize, kSizeInDs64));
  return info;
}

}  // namespace wave
