// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/CorrectedWave.h"

#include "platform/CopyBuffer.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/PathParts.h"
#include "wave/ByteOrder.h"
#include "wave/Metadata.h"
#include "wave/WaveFormat.h"
#include "wave/WaveTexts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wave {
namespace {

using platform::TFileStream;

constexpr std::uint64_t kMaxChunkSize = std::numeric_limits<std::uint32_t>::max();

// Short groups are moved in fixed-size copies of this many bytes, the last
// of which may run past the piece into bytes that are overwritten next or
// never used; every buffer has this much room to spare for it.
constexpr std::size_t kFixedCopy = 64;

// All of the copy's buffers share one block of this size, which the system
// can give as a single huge page. The copy's memory stays at about this
// much, whatever the file size and the correction.
constexpr std::size_t kCopyMemory = platform::TCopyBuffer::kHugePageSize;

// The input buffer's size: the source is read in blocks of up to this many
// bytes.
constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;

// Short pieces are gathered in the rest of the block before they are written.
constexpr std::size_t kStagingSize = kCopyMemory - kCopyBlockSize - 2 * kFixedCopy;

// Pieces at least this long are written straight from the input buffer;
// shorter ones are gathered in the staging buffer first.
constexpr std::size_t kGatherMinimum = std::size_t{2} << 10;

// The bytes of a run beyond what the input buffer already holds go by the
// kernel's own copy, where the file systems allow it, once they are at
// least this many: past this length one call costs less than the two
// copies through our buffer (measured in memory: 86 KB runs 0.7 x the time
// of reading and writing them, 9.6 KB runs 1.5 x). What the buffer holds
// is always written from it, so runs up to a block's length never take the
// kernel's copy. Each call moves at most kKernelCopyStep bytes, so a long
// run can be abandoned between calls.
constexpr std::uint64_t kKernelCopyMinimum = std::uint64_t{64} << 10;
constexpr std::uint64_t kKernelCopyStep = std::uint64_t{8} << 20;

// Pieces written per system call at most.
constexpr std::size_t kMaxPendingPieces = 1024;

// Where runs are short, frames up to this size (8 channels of 16 bits) are
// moved in fixed copies of this size, the rest in copies of kFixedCopy.
constexpr std::size_t kSmallFrame = 16;

// Writes the copy's output as a list of pieces: long ones point into the
// reader's buffer, short ones are gathered in a staging buffer. The pieces
// go to the file in one gathered write when the list is full, the staging
// buffer is full, or the reader is about to reuse its buffer.
class TSampleWriter {
public:
  // `staging` holds kStagingSize + kFixedCopy bytes.
  TSampleWriter(TFileStream& stream, std::uint8_t* staging, std::uint64_t total,
                const TBlockCallback& onBlock)
      : stream_(stream),
        staging_(staging),
        total_(total),
        onBlock_(onBlock) {
    pieces_.reserve(kMaxPendingPieces);
  }

  // `data` must stay as it is until the next Flush().
  void Write(const std::uint8_t* data, std::size_t count) {
    if (count >= kGatherMinimum) {
      CloseStaged();
      pieces_.push_back({data, count});
      pending_ += count;
      if (pieces_.size() >= kMaxPendingPieces - 1) Flush();
      return;
    }
    std::memcpy(Reserve(count), data, count);
    Commit(count);
  }

  // Room for `count` bytes (a staging buffer's worth at most) in the
  // staging buffer, with kFixedCopy bytes to spare beyond them.
  std::uint8_t* Reserve(std::size_t count) {
    if (count > kStagingSize - used_) Flush();
    return staging_ + used_;
  }
  void Commit(std::size_t count) {
    used_ += count;
    pending_ += count;
  }
  std::size_t StagingRoom() const { return kStagingSize - used_; }

  // Counts bytes that went to the file by another way (the kernel's copy),
  // once everything before them has been flushed.
  void Account(std::uint64_t bytes) {
    written_ += bytes;
    if (onBlock_) onBlock_(written_, total_);
  }

  void Flush() {
    CloseStaged();
    if (pieces_.empty()) return;
    stream_.WriteGather(pieces_.data(), pieces_.size());
    written_ += pending_;
    pending_ = 0;
    pieces_.clear();
    used_ = staged_ = 0;
    if (onBlock_) onBlock_(written_, total_);
  }

private:
  // Ends the staged bytes' piece, so the next piece follows it in order.
  void CloseStaged() {
    if (used_ == staged_) return;
    pieces_.push_back({staging_ + staged_, used_ - staged_});
    staged_ = used_;
  }

  TFileStream& stream_;
  std::vector<platform::TByteRun> pieces_;
  std::uint8_t* staging_;  // not cleared first: only the bytes written are ever read
  std::size_t used_ = 0;    // staging bytes in use
  std::size_t staged_ = 0;  // staging bytes already listed as pieces
  std::uint64_t pending_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t total_;
  const TBlockCallback& onBlock_;
};

// Reads the source's sample data front to back in large blocks, and hands
// it out in pieces of any size.
class TSampleReader {
public:
  // `buffer` holds kCopyBlockSize + kFixedCopy bytes.
  TSampleReader(TFileStream& stream, std::uint8_t* buffer, std::int64_t start, std::uint64_t length,
                TSampleWriter& writer)
      : stream_(stream),
        writer_(writer),
        buffer_(buffer),
        position_(start),
        unread_(length) {}

  const std::uint8_t* Data() const { return buffer_ + pos_; }
  std::size_t Available() const { return end_ - pos_; }
  void Advance(std::size_t count) { pos_ += count; }

  // Makes at least `count` bytes (a block's worth at most) available at
  // Data(), reading no more than `limit` bytes beyond what is held.
  void Ensure(std::size_t count, std::size_t limit = kCopyBlockSize) {
    if (Available() >= count) return;
    // The writer may still point into this buffer.
    writer_.Flush();
    const std::size_t kept = Available();
    std::memmove(buffer_, Data(), kept);
    pos_ = 0;
    end_ = kept;
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>({unread_, kCopyBlockSize - kept, std::max(limit, count - kept)}));
    stream_.Seek(position_);
    // A short read means the source no longer holds the data it held when it
    // was loaded; ReadBuffer raises then, naming the source.
    stream_.ReadBuffer(buffer_ + end_, static_cast<std::int64_t>(want));
    end_ += want;
    position_ += static_cast<std::int64_t>(want);
    unread_ -= want;
    if (end_ < count) throw std::logic_error("copy asked for bytes beyond the sample data");
  }

  // Hands the next `count` bytes to the writer, in the largest runs held.
  void CopyTo(std::uint64_t count) {
    while (count > 0) {
      if (Available() == 0) Ensure(1);
      const auto run = static_cast<std::size_t>(std::min<std::uint64_t>(count, Available()));
      writer_.Write(Data(), run);
      Advance(run);
      count -= run;
    }
  }

  // The file offset of the first byte not yet handed out, and how many bytes
  // of the data follow it.
  std::int64_t Position() const { return position_ - static_cast<std::int64_t>(Available()); }
  std::uint64_t Remaining() const { return unread_ + Available(); }

  // Passes over the next `count` bytes; what is not read yet is not read.
  void Skip(std::uint64_t count) {
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(count, Available()));
    Advance(held);
    count -= held;
    if (count > unread_) throw std::logic_error("copy skipped past the sample data");
    position_ += static_cast<std::int64_t>(count);
    unread_ -= count;
  }

private:
  TFileStream& stream_;
  TSampleWriter& writer_;
  std::uint8_t* buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t position_;  // file offset of the first byte not yet read
  std::uint64_t unread_;   // bytes of the data not yet read
};

// Copies `count` bytes in fixed-size copies of Chunk bytes (Chunk <=
// kFixedCopy), which cost far less than one variable copy each for the short
// runs between close edits. The last copy may read and write up to Chunk - 1
// bytes beyond the piece: into room that the next piece or the buffers'
// spare bytes take.
template <std::size_t Chunk>
inline void FixedCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  static_assert(Chunk <= kFixedCopy);
  for (std::size_t at = 0; at < count; at += Chunk) std::memcpy(to + at, from + at, Chunk);
}

// Where a gather of short runs stands: the next source byte, and the bytes
// taken from the input and given to the staging buffer so far.
struct TGatherState {
  std::uint64_t Next;
  std::uint64_t Consumed;
  std::uint64_t Produced;
};

// Moves `n` edits of the even line that surely fit both buffers: each run
// from `from`, then its frame twice (Lengthen) or not at all, into `to`.
// Kept apart from its caller so that its loop has the registers to itself.
template <std::size_t FrameChunk, bool Lengthen>
[[gnu::noinline]] TGatherState MoveEvenEdits(TEditCursor& cursor, std::uint64_t n, const std::uint8_t* from,
                                             std::uint8_t* to, std::size_t frame, TGatherState state) {
  std::uint64_t next = state.Next;
  const std::uint8_t* in = from + state.Consumed;
  std::uint8_t* out = to + state.Produced;
  cursor.ForEachEven(n, [&](std::uint64_t at) {
    const auto bytes = static_cast<std::size_t>(at - next);
    if constexpr (Lengthen) {
      // The run and its frame are one stretch of the source; then the frame once more.
      FixedCopy<FrameChunk>(out, in, bytes + frame);
      if constexpr (FrameChunk == kSmallFrame) std::memcpy(out + bytes + frame, in + bytes, kSmallFrame);
      else FixedCopy<FrameChunk>(out + bytes + frame, in + bytes, frame);
      out += bytes + 2 * frame;
    } else {
      FixedCopy<FrameChunk>(out, in, bytes);
      out += bytes;
    }
    in += bytes + frame;
    next = at + frame;
  });
  return {next, static_cast<std::uint64_t>(in - from), static_cast<std::uint64_t>(out - to)};
}

// Calls the progress callback for step i of k whenever trunc(i*100/k)
// changes, without a division on every step.
class TProgressReporter {
public:
  TProgressReporter(const TProgressCallback& callback, std::uint64_t k)
      : callback_(callback), k_(k), nextAt_(callback ? 1 : std::numeric_limits<std::uint64_t>::max()) {}

  // Steps that may run before the next report is due after `done` steps.
  std::uint64_t StepsBeforeReport(std::uint64_t done) const { return nextAt_ - done; }

  // Reports every percentage reached by step `done`, each at its step.
  void StepsDone(std::uint64_t done) {
    while (nextAt_ <= done) {
      const int percent = static_cast<int>(nextAt_ * 100 / k_);
      callback_(nextAt_, percent);
      // The first step at which the percentage reaches percent + 1.
      nextAt_ = percent >= 100 ? std::numeric_limits<std::uint64_t>::max()
                               : ((static_cast<std::uint64_t>(percent) + 1) * k_ + 99) / 100;
    }
  }

private:
  const TProgressCallback& callback_;
  std::uint64_t k_;
  std::uint64_t nextAt_;
};

}  // namespace

platform::TPath MakeCorrectedName(const platform::TPath& folder, const platform::TPath& sourcePath,
                                  std::int32_t n) {
  return folder + platform::RemoveFileExt(platform::ExtractFileName(sourcePath)) +
         platform::TPath(QStringLiteral(" (") + QString::number(n) + QStringLiteral("ms).wav"));
}

QByteArray MillisecondsText(std::int32_t n) { return (n >= 0 ? "+" : "") + QByteArray::number(n) + " ms"; }

QByteArray FramesText(std::int64_t k) {
  return (k >= 0 ? "+" : "") + QByteArray::number(static_cast<qlonglong>(k)) +
         (k == 1 || k == -1 ? " frame" : " frames");
}

platform::TPath MakeFramesName(const platform::TPath& folder, const platform::TPath& sourcePath, std::int64_t k) {
  return folder + platform::RemoveFileExt(platform::ExtractFileName(sourcePath)) +
         platform::TPath::FromBytes(" (" + FramesText(k) + ").wav");
}

namespace {

// Appends chunks and fields in one byte order.
class THeaderBuilder {
public:
  explicit THeaderBuilder(TByteOrder order) : order_(order) {}

  void Tag(const TTag& tag) { bytes_.insert(bytes_.end(), tag.begin(), tag.end()); }
  void U32(std::uint64_t v) { Number(v, 4); }
  void U64(std::uint64_t v) { Number(v, 8); }
  void Bytes(const std::vector<std::uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Chunk(const TTag& tag, const std::vector<std::uint8_t>& body) {
    Tag(tag);
    U32(body.size());
    Bytes(body);
    if (body.size() % 2 != 0) bytes_.push_back(0);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
  void Number(std::uint64_t v, std::size_t width) {
    bytes_.resize(bytes_.size() + width);
    StoreUnsigned(bytes_.data() + bytes_.size() - width, width, v, order_);
  }
  TByteOrder order_;
  std::vector<std::uint8_t> bytes_;
};

// The copy's format block (see MakeCorrectedHeader).
std::vector<std::uint8_t> CopyFormatBlock(const TWaveInfo& source) {
  const TWaveHeader& h = source.Header;
  std::vector<std::uint8_t> block;
  if (h.FormatTag == kFormatPcm) {
    block.resize(kBasicFmtSize);
  } else {
    block = source.FmtBlock;
    const bool extensible = h.FormatTag == kFormatExtensible && block.size() >= kExtensibleFmtSize;
    if (!extensible && block.size() < kFmtWithExtensionSize) {
      // Every coding but PCM has an extension size, 0 when nothing follows.
      block.resize(kFmtWithExtensionSize);
      StoreUnsigned(block.data() + kFmtExtensionSize, 2, 0, source.Order);
    }
  }
  // The basic fields as loaded: the source's, with a block align of 0 as
  // the value it stood for.
  std::uint8_t* p = block.data();
  StoreUnsigned(p + kFmtFormatTag, 2, h.FormatTag, source.Order);
  StoreUnsigned(p + kFmtChannels, 2, h.Channels, source.Order);
  StoreUnsigned(p + kFmtSampleRate, 4, h.SampleRate, source.Order);
  StoreUnsigned(p + kFmtByteRate, 4, h.ByteRate, source.Order);  // the source's value, as it stood
  StoreUnsigned(p + kFmtBlockAlign, 2, h.BlockAlign, source.Order);
  StoreUnsigned(p + kFmtBitsPerSample, 2, h.BitsPerSample, source.Order);
  return block;
}

std::uint64_t PaddedSize(std::uint64_t size) { return size + (size & 1); }

}  // namespace

std::vector<std::uint8_t> MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan,
                                              std::uint64_t trailing) {
  const std::vector<std::uint8_t> fmt = CopyFormatBlock(source);
  const bool fact = !IsPcmCoding(source);
  // What the RIFF size counts: "WAVE", the chunks, the data and its pad.
  std::uint64_t riffSize = 4 + kChunkHeaderSize + PaddedSize(fmt.size()) +
                           (fact ? kChunkHeaderSize + kFactBodySize : 0) + kChunkHeaderSize +
                           PaddedSize(plan.NewSize) + trailing;
  const bool rf64 = riffSize > kMaxChunkSize;
  if (rf64) {
    if (source.Order == TByteOrder::Big)
      throw ETooLargeForRifx(plan.NewSize);
    riffSize += kChunkHeaderSize + kDs64BodySize;
  }

  THeaderBuilder b(source.Order);
  if (rf64) {
    b.Tag(kRf64Tag);
    b.U32(kSizeInDs64);
    b.Tag(kWaveTag);
    b.Tag(kDs64Tag);
    b.U32(kDs64BodySize);
    b.U64(riffSize);
    b.U64(plan.NewSize);
    b.U64(plan.NewFrames);
    b.U32(0);  // no table: no other chunk needs a 64-bit size
  } else {
    b.Tag(source.Order == TByteOrder::Big ? kRifxTag : kRiffTag);
    b.U32(riffSize);
    b.Tag(kWaveTag);
  }
  b.Chunk(kFmtTag, fmt);
  if (fact) {
    b.Tag(kFactTag);
    b.U32(kFactBodySize);
    b.U32(std::min<std::uint64_t>(plan.NewFrames, kMaxChunkSize));
  }
  b.Tag(kDataTag);
  b.U32(rf64 ? kSizeInDs64 : plan.NewSize);
  return b.Take();
}

namespace {

// A labelled text (ltxt) starts with its cue point's name and its length in
// frames from that point.
constexpr std::size_t kLtxtHeadBytes = 8;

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
        index_.emplace_back(LoadU32(record + kCueNameAt, source.Order), LoadU32(record + kCueSampleOffsetAt, source.Order));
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

// Writes the copy's bytes after its header: the sample data by the plan's
// edits, then the carried chunks. It owns the copy's buffers and tuning.
class TCopyWriter {
public:
  TCopyWriter(TFileStream& in, TFileStream& out, const TWaveInfo& source, const TEditFrames& edits,
              std::uint8_t* input, TSampleWriter& writer)
      : in_(in), out_(out), source_(source), plan_(edits.Plan()), edits_(edits), input_(input), writer_(writer) {}

  // The sample data: one pass over the edits in order. Each edit's run of
  // source frames is copied (by the kernel's copy where it is long, from the
  // input buffer in pieces where it is middling, gathered with fixed-size
  // copies where it is short), then the edit's frame is written twice
  // (lengthening) or passed over (shortening).
  void WriteSamples(TProgressReporter& reporter) {
    const std::size_t frame = source_.Header.BlockAlign;
    TSampleReader reader(in_, input_, source_.DataStart(), source_.DataSize, writer_);
    // Positions in bytes of the sample data.
    TEditCursor cursor(edits_, frame);
    std::uint64_t next = 0;  // the first source byte not yet written or passed
    while (!cursor.Done()) {
      const std::uint64_t at = cursor.Frame();
      const std::uint64_t run = at - next;
      if (run >= kGatherMinimum) {
        const bool byKernel = CopyRun(reader, run);
        // After the kernel's copy the reader holds nothing: read the frame alone.
        reader.Ensure(frame, byKernel ? frame : kCopyBlockSize);
        if (plan_.Lengthen) {
          writer_.Write(reader.Data(), frame);
          writer_.Write(reader.Data(), frame);
        }
        reader.Advance(frame);
        next = at + frame;
        cursor.Next();
        reporter.StepsDone(cursor.Index());
        continue;
      }
      // Short runs, as many as the input buffer holds, until the next
      // progress report is due.
      reader.Ensure(static_cast<std::size_t>(run + frame));
      if (writer_.StagingRoom() < run + 2 * frame) writer_.Flush();
      const std::uint64_t stop = cursor.Index() + reporter.StepsBeforeReport(cursor.Index());
      if (frame <= kSmallFrame) GatherShortRuns<kSmallFrame>(reader, cursor, next, stop);
      else GatherShortRuns<kFixedCopy>(reader, cursor, next, stop);
      reporter.StepsDone(cursor.Index());
    }
    // The frames after the last edit, then the bytes of a partial frame, so
    // the copy holds exactly the data size its header states.
    reader.CopyTo(plan_.Total * frame - next + plan_.Partial);
  }

  void WriteChunk(const TCarriedChunk& c) {
    std::uint8_t header[kChunkHeaderSize];
    std::copy(c.Source.Id.begin(), c.Source.Id.end(), header);
    StoreUnsigned(header + 4, 4, c.OutputSize, source_.Order);
    writer_.Write(header, sizeof header);
    const std::uint64_t body = static_cast<std::uint64_t>(c.Source.Offset) + kChunkHeaderSize;
    switch (c.Action) {
      case TChunkAction::Rebuilt:
        WriteOwned(reinterpret_cast<const std::uint8_t*>(c.Body.constData()), static_cast<std::size_t>(c.Body.size()));
        break;
      case TChunkAction::Moved:
        if (c.Rule->Mover == TMover::Records) MoveRecords(body, c.Source.Size, *c.Rule->Layout);
        else MoveLabelledTexts(body, c.Source.Size);
        break;
      case TChunkAction::Kept:
        CopySourceBytes(body, c.Source.Size);
        break;
      case TChunkAction::Dropped:
        throw std::logic_error("a dropped chunk was written");
    }
    if (c.OutputSize & 1) WritePad();
  }

  void WritePad() {
    static constexpr std::uint8_t kPadByte = 0;
    writer_.Write(&kPadByte, 1);
  }

private:
  // Hands `bytes` of the sample data on: what the reader holds from its
  // buffer, the rest by the kernel's copy where the run is long enough and
  // the file systems allow it. Returns whether the kernel's copy was used.
  bool CopyRun(TSampleReader& reader, std::uint64_t bytes) {
    const std::uint64_t beyond = bytes - std::min<std::uint64_t>(bytes, reader.Available());
    if (!kernelCopy_ || beyond < kKernelCopyMinimum) {
      reader.CopyTo(bytes);
      return false;
    }
    const std::uint64_t held = reader.Available();
    reader.CopyTo(held);
    bytes -= held;
    const std::uint64_t copied = KernelCopy(static_cast<std::uint64_t>(reader.Position()), bytes);
    reader.Skip(copied);
    reader.CopyTo(bytes - copied);
    return copied > 0;
  }

  // Appends up to `count` source bytes from `offset` by the kernel's copy;
  // returns how many it moved (0 where the file systems cannot do it).
  std::uint64_t KernelCopy(std::uint64_t offset, std::uint64_t count) {
    if (!kernelCopy_) return 0;
    writer_.Flush();
    std::uint64_t done = 0;
    while (done < count) {
      const std::uint64_t step = std::min(count - done, kKernelCopyStep);
      if (!out_.CopyFrom(in_, static_cast<std::int64_t>(offset + done), static_cast<std::int64_t>(step))) {
        kernelCopy_ = false;
        break;
      }
      writer_.Account(step);
      done += step;
    }
    return done;
  }

  // Gathers short runs and their edits into the staging buffer, from the
  // bytes the reader holds, until a run is long, the input or the staging
  // buffer runs out, or edit `stop` is reached. Runs move in copies of
  // kFixedCopy bytes, frames in copies of FrameChunk.
  template <std::size_t FrameChunk>
  void GatherShortRuns(TSampleReader& reader, TEditCursor& cursor, std::uint64_t& next, std::uint64_t stop) {
    const std::size_t frame = source_.Header.BlockAlign;
    const bool lengthen = plan_.Lengthen;
    const std::uint8_t* from = reader.Data();
    const std::size_t available = reader.Available();
    std::uint8_t* to = writer_.Reserve(0);
    const std::size_t room = writer_.StagingRoom();
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // One edit: its run, then its frame twice (lengthening: the run and the
    // frame are one stretch of the source, and the frame once more) or not
    // at all.
    const auto move = [&](auto runCopy) {
      const std::uint64_t at = cursor.Frame();
      const auto bytes = static_cast<std::size_t>(at - next);
      if (lengthen) {
        runCopy(to + produced, from + consumed, bytes + frame);
        if constexpr (FrameChunk == kSmallFrame) std::memcpy(to + produced + bytes + frame, from + consumed + bytes, kSmallFrame);
        else FixedCopy<FrameChunk>(to + produced + bytes + frame, from + consumed + bytes, frame);
        produced += bytes + 2 * frame;
      } else {
        runCopy(to + produced, from + consumed, bytes);
        produced += bytes;
      }
      consumed += bytes + frame;
      next = at + frame;
      cursor.Next();
    };
    // On the even line no gap is longer than ceil(T / K) frames: as many
    // edits as surely fit go without a check each, with every count in a
    // register.
    if (cursor.Even()) {
      const std::uint64_t in = cursor.LongestGap() * frame;
      const std::uint64_t out = in + (lengthen ? frame : 0);
      if (in < kGatherMinimum) {
        const std::uint64_t sure =
            std::min({available / in, room / out, stop - cursor.Index(), plan_.K - cursor.Index()});
        TGatherState state{next, consumed, produced};
        if (lengthen) state = MoveEvenEdits<FrameChunk, true>(cursor, sure, from, to, frame, state);
        else state = MoveEvenEdits<FrameChunk, false>(cursor, sure, from, to, frame, state);
        next = state.Next;
        consumed = static_cast<std::size_t>(state.Consumed);
        produced = static_cast<std::size_t>(state.Produced);
      }
    }
    while (!cursor.Done() && cursor.Index() < stop) {
      const std::uint64_t run = cursor.Frame() - next;
      const std::uint64_t out = run + (lengthen ? 2 * frame : 0);
      if (run >= kGatherMinimum || consumed + run + frame > available || produced + out > room) break;
      move(FixedCopy<kFixedCopy>);
    }
    writer_.Commit(produced);
    reader.Advance(consumed);
  }

  // Appends `count` source bytes from `offset`: by the kernel's copy while
  // it works, otherwise through the input buffer.
  void CopySourceBytes(std::uint64_t offset, std::uint64_t count) {
    if (count >= kKernelCopyMinimum) {
      const std::uint64_t copied = KernelCopy(offset, count);
      offset += copied;
      count -= copied;
    }
    while (count > 0) {
      writer_.Flush();  // the writer may still point into the input buffer
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBlockSize));
      in_.Seek(static_cast<std::int64_t>(offset));
      in_.ReadBuffer(input_, static_cast<std::int64_t>(step));
      writer_.Write(input_, step);
      offset += step;
      count -= step;
    }
  }

  // Bytes that live in our own memory until they are written.
  void WriteOwned(const std::uint8_t* data, std::size_t count) {
    writer_.Write(data, count);
    writer_.Flush();
  }

  // Streams a chunk of fixed records through the input buffer, each
  // record's position fields mapped. The record count is the header's
  // field where the layout names one (never more than fit); bytes after the
  // records are copied as they are.
  void MoveRecords(std::uint64_t body, std::uint64_t size, const TRecordLayout& layout) {
    const std::uint64_t head = std::min<std::uint64_t>(layout.HeaderBytes, size);
    std::uint64_t records = (size - head) / layout.RecordBytes;
    if (head > 0) {
      writer_.Flush();
      in_.Seek(static_cast<std::int64_t>(body));
      in_.ReadBuffer(input_, static_cast<std::int64_t>(head));
      if (layout.CountAt && *layout.CountAt + 4 <= head)
        records = std::min<std::uint64_t>(records, LoadU32(input_ + *layout.CountAt, source_.Order));
      WriteOwned(input_, static_cast<std::size_t>(head));
    }
    const std::uint64_t perBlock = kCopyBlockSize / layout.RecordBytes;
    std::uint64_t at = body + head;
    for (std::uint64_t done = 0; done < records;) {
      const std::uint64_t count = std::min(records - done, perBlock);
      const auto bytes = static_cast<std::size_t>(count * layout.RecordBytes);
      writer_.Flush();
      in_.Seek(static_cast<std::int64_t>(at));
      in_.ReadBuffer(input_, static_cast<std::int64_t>(bytes));
      for (std::uint64_t r = 0; r < count; ++r) MoveRecord(input_ + r * layout.RecordBytes, layout, edits_, source_.Order);
      WriteOwned(input_, bytes);
      done += count;
      at += bytes;
    }
    CopySourceBytes(at, body + size - at);
  }

  // A LIST/adtl chunk, streamed: labels and notes as they are; each
  // labelled text's length (in frames from its cue point) mapped with the
  // stretch it covers.
  void MoveLabelledTexts(std::uint64_t body, std::uint64_t size) {
    TCuePoints cues(in_, source_);
    writer_.Flush();
    TSampleReader list(in_, input_, static_cast<std::int64_t>(body), size, writer_);
    list.CopyTo(std::min<std::uint64_t>(4, size));  // the list type
    while (list.Remaining() >= kChunkHeaderSize) {
      list.Ensure(kChunkHeaderSize);
      std::uint8_t head[kChunkHeaderSize + kLtxtHeadBytes];
      std::memcpy(head, list.Data(), kChunkHeaderSize);
      const std::uint64_t sub = LoadU32(head + 4, source_.Order);
      const std::uint64_t padded = std::min(sub + (sub & 1), list.Remaining() - kChunkHeaderSize);
      if (!std::equal(kLtxtTag.begin(), kLtxtTag.end(), head) || sub < kLtxtHeadBytes || padded < kLtxtHeadBytes) {
        list.CopyTo(kChunkHeaderSize + padded);
        continue;
      }
      list.Ensure(sizeof head);
      std::memcpy(head, list.Data(), sizeof head);
      list.Advance(sizeof head);
      std::uint8_t* ltxt = head + kChunkHeaderSize;
      if (const std::optional<std::uint32_t> cue = cues.Find(LoadU32(ltxt, source_.Order))) {
        const std::uint64_t p = *cue;
        const std::uint64_t length = LoadU32(ltxt + 4, source_.Order);
        const std::uint64_t first = edits_.MapFrame(p);
        const std::uint64_t end = edits_.MapEnd(p + length);
        StoreUnsigned(ltxt + 4, 4, length == 0 || end <= first ? 0 : std::min(end - first, kMaxChunkSize),
                      source_.Order);
      }
      // The staging buffer keeps the bytes: `head` may go.
      writer_.Write(head, sizeof head);
      list.CopyTo(padded - kLtxtHeadBytes);
    }
    list.CopyTo(list.Remaining());
  }

  TFileStream& in_;
  TFileStream& out_;
  const TWaveInfo& source_;
  const TCorrectionPlan& plan_;
  const TEditFrames& edits_;
  std::uint8_t* input_;
  TSampleWriter& writer_;
  bool kernelCopy_ = true;
};

}  // namespace

void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, std::int32_t n,
                        const TProgressCallback& progress, const TBlockCallback& onBlock,
                        const TCopyOptions& options) {
  WriteCorrectedWave(source, sourcePath, outputPath, PlanCorrection(source, n), MillisecondsText(n), progress,
                     onBlock, options);
}

void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TCorrectionPlan& plan, const QByteArray& asked,
                        const TProgressCallback& progress, const TBlockCallback& onBlock,
                        const TCopyOptions& options) {
  WriteCorrectedWave(source, sourcePath, outputPath, TEditFrames(plan), asked, progress, onBlock, options);
}

void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TEditFrames& edits, const QByteArray& asked,
                        const TProgressCallback& progress, const TBlockCallback& onBlock,
                        const TCopyOptions& options) {
  const TCorrectionPlan& plan = edits.Plan();
  std::vector<TCarriedChunk> chunks;
  if (!options.Plain) chunks = PlanChunks(source, edits, asked, !IsPcmCoding(source));
  std::erase_if(chunks, [](const TCarriedChunk& c) { return c.Action == TChunkAction::Dropped; });
  std::uint64_t trailing = 0;
  for (const TCarriedChunk& c : chunks) trailing += kChunkHeaderSize + PaddedSize(c.OutputSize);
  const std::vector<std::uint8_t> header = MakeCorrectedHeader(source, plan, trailing);
  const std::uint64_t pad = plan.NewSize & 1;

  TFileStream in(sourcePath, TFileStream::Mode::OpenRead);
  TFileStream out(outputPath, TFileStream::Mode::Create, in.Id());
  const std::uint64_t total = header.size() + plan.NewSize + pad + trailing;
  out.Reserve(static_cast<std::int64_t>(total));
  const platform::TCopyBuffer memory(kCopyMemory);
  std::uint8_t* const input = memory.Data();
  std::uint8_t* const staging = input + kCopyBlockSize + kFixedCopy;
  TSampleWriter writer(out, staging, total, onBlock);
  TCopyWriter copier(in, out, source, edits, input, writer);
  TProgressReporter reporter(progress, plan.K);
  writer.Write(header.data(), header.size());
  copier.WriteSamples(reporter);
  // Chunks are 2-byte aligned: sample data of odd length is followed by a
  // pad byte, which the header's sizes count.
  if (pad) copier.WritePad();
  for (const TCarriedChunk& c : chunks) copier.WriteChunk(c);
  writer.Flush();
  out.Commit();
}

}  // namespace wave
