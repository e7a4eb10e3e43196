// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/ChunkCopier.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace wave::copy {
namespace {

// The cue point names and the frames they stand at (their sample offsets),
// of the first cue chunk, as a sorted index (8 bytes a point; PlanChunks
// drops a LIST/adtl whose cue chunk has more than kMaxIndexedCuePoints).
class TCuePoints {
public:
  TCuePoints(TFileStream& in, const TWaveInfo& source) {
    const std::optional<TChunkInfo> chunk = FirstCueChunk(source);
    if (!chunk) return;
    const std::uint64_t points = CuePointCount(*chunk);
    index_.reserve(static_cast<std::size_t>(points));
    std::vector<std::uint8_t> block(kScanRecords * kCueRecordBytes);
    std::int64_t at = chunk->Offset + static_cast<std::int64_t>(kChunkHeaderSize + kCueHeaderBytes);
    for (std::uint64_t done = 0; done < points;) {
      const std::uint64_t count = std::min<std::uint64_t>(points - done, kScanRecords);
      in.Seek(at);
      in.ReadBuffer(block.data(), static_cast<std::int64_t>(count * kCueRecordBytes));
      for (std::uint64_t r = 0; r < count; ++r) {
        const std::uint8_t* record = block.data() + r * kCueRecordBytes;
        index_.emplace_back(static_cast<std::uint32_t>(LoadField(record, kCueName, source.Order)),
                            static_cast<std::uint32_t>(LoadField(record, kCueSampleOffset, source.Order)));
      }
      done += count;
      at += static_cast<std::int64_t>(count * kCueRecordBytes);
    }
    // The first point of a name counts, as a reader that searches in order finds it.
    std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  std::optional<std::uint32_t> Find(std::uint32_t name) const {
    const auto it = std::lower_bound(index_.begin(), index_.end(), name,
                                     [](const auto& point, std::uint32_t n) { return point.first < n; });
    if (it == index_.end() || it->first != name) return std::nullopt;
    return it->second;
  }

private:
  static constexpr std::size_t kScanRecords = 2048;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index_;
};

class TChunkCopier {
public:
  TChunkCopier(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits, std::uint64_t leadIn)
      : io_(io), source_(source), edits_(edits), leadIn_(leadIn) {}

  void Copy(const TCarriedChunk& c) {
    std::uint8_t header[kChunkHeaderSize];
    std::copy(c.Source.Id.begin(), c.Source.Id.end(), header);
    StoreField(header, kChunkSizeField, c.OutputSize, source_.Order);
    io_.Output().Write(header, sizeof header);
    const std::uint64_t body = static_cast<std::uint64_t>(c.Source.Offset) + kChunkHeaderSize;
    switch (c.Action) {
      case TChunkAction::Rebuilt:
        io_.WriteOwned(reinterpret_cast<const std::uint8_t*>(c.Body.constData()), static_cast<std::size_t>(c.Body.size()));
        break;
      case TChunkAction::Moved:
        if (c.Rule->Mover == TMover::Records) MoveRecords(body, c.Source.Size, *c.Rule->Layout);
        else MoveLabelledTexts(body, c.Source.Size);
        break;
      case TChunkAction::Kept:
        io_.Copy(body, c.Source.Size);
        break;
      case TChunkAction::Dropped:
        throw std::logic_error("a dropped chunk was written");
    }
    if (c.OutputSize & 1) io_.WritePad();
  }

private:
  // Streams a chunk of fixed records through the input buffer, each
  // record's position fields mapped. The record count is the header's
  // field where the layout names one (never more than fit); bytes after the
  // records are copied as they are.
  void MoveRecords(std::uint64_t body, std::uint64_t size, const TRecordLayout& layout) {
    const std::uint64_t head = std::min<std::uint64_t>(layout.HeaderBytes, size);
    std::uint64_t records = (size - head) / layout.RecordBytes;
    if (head > 0) {
      const std::uint8_t* header = io_.Read(body, static_cast<std::size_t>(head));
      if (layout.Count && layout.Count->End() <= head)
        records = std::min<std::uint64_t>(records, LoadField(header, *layout.Count, source_.Order));
      io_.WriteOwned(header, static_cast<std::size_t>(head));
    }
    const std::uint64_t perBlock = kCopyBlockSize / layout.RecordBytes;
    std::uint64_t at = body + head;
    for (std::uint64_t done = 0; done < records;) {
      const std::uint64_t count = std::min(records - done, perBlock);
      const auto bytes = static_cast<std::size_t>(count * layout.RecordBytes);
      std::uint8_t* block = io_.Read(at, bytes);
      for (std::uint64_t r = 0; r < count; ++r) MoveRecord(block + r * layout.RecordBytes, layout, edits_, source_.Order, leadIn_);
      io_.WriteOwned(block, bytes);
      done += count;
      at += bytes;
    }
    io_.Copy(at, body + size - at);
  }

  // A LIST/adtl chunk, streamed: labels and notes as they are; each
  // labelled text's length (in frames from its cue point) mapped with the
  // stretch it covers.
  void MoveLabelledTexts(std::uint64_t body, std::uint64_t size) {
    TCuePoints cues(io_.In(), source_);
    io_.Output().Flush();
    TSourceReader list(io_.In(), io_.Input(), static_cast<std::int64_t>(body), size, io_.Output());
    list.CopyTo(std::min<std::uint64_t>(4, size));  // the list type
    while (list.Remaining() >= kChunkHeaderSize) {
      list.Ensure(kChunkHeaderSize);
      std::uint8_t head[kChunkHeaderSize + kLtxtHeadBytes];
      std::memcpy(head, list.Data(), kChunkHeaderSize);
      const std::uint64_t sub = LoadField(head, kChunkSizeField, source_.Order);
      const std::uint64_t padded = std::min(sub + (sub & 1), list.Remaining() - kChunkHeaderSize);
      if (!std::equal(kLtxtTag.begin(), kLtxtTag.end(), head) || sub < kLtxtHeadBytes || padded < kLtxtHeadBytes) {
        list.CopyTo(kChunkHeaderSize + padded);
        continue;
      }
      list.Ensure(sizeof head);
      std::memcpy(head, list.Data(), sizeof head);
      list.Advance(sizeof head);
      std::uint8_t* ltxt = head + kChunkHeaderSize;
      if (const std::optional<std::uint32_t> cue = cues.Find(static_cast<std::uint32_t>(LoadField(ltxt, kLtxtCueName, source_.Order)))) {
        const std::uint64_t p = *cue;
        const std::uint64_t length = LoadField(ltxt, kLtxtLength, source_.Order);
        const std::uint64_t first = edits_.MapFrame(p);
        const std::uint64_t end = edits_.MapEnd(p + length);
        StoreField(ltxt, kLtxtLength, length == 0 || end <= first ? 0 : std::min(end - first, kMaxChunkSize),
                   source_.Order);
      }
      // The staging buffer keeps the bytes: `head` may go.
      io_.Output().Write(head, sizeof head);
      list.CopyTo(padded - kLtxtHeadBytes);
    }
    list.CopyTo(list.Remaining());
  }

  TSourceBytes& io_;
  const TWaveInfo& source_;
  const TEditFrames& edits_;
  std::uint64_t leadIn_;  // frames of silence before the source's first in the copy
};

}  // namespace

void CopyChunk(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits, const TCarriedChunk& c,
               std::uint64_t leadIn) {
  TChunkCopier(io, source, edits, leadIn).Copy(c);
}

}  // namespace wave::copy
