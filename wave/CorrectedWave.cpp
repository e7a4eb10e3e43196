#include "wave/CorrectedWave.h"

#include "platform/CopyBuffer.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/Format.h"
#include "platform/PathParts.h"
#include "wave/ByteOrder.h"
#include "wave/Metadata.h"
#include "wave/SmoothEdits.h"
#include "wave/WaveFormat.h"
#include "wave/WaveTexts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wave {
namespace {

using platform::TFileStream;

constexpr std::uint32_t kMillisecondsPerSecond = 1000;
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

// Groups up to this size are moved whole from the input buffer; larger ones
// stream through it.
constexpr std::size_t kLargestWholeGroup = kCopyBlockSize / 2;

// Short pieces are gathered in the rest of the block before they are written.
constexpr std::size_t kStagingSize = kCopyMemory - kCopyBlockSize - 2 * kFixedCopy;

// Pieces at least this long are written straight from the input buffer;
// shorter ones are gathered in the staging buffer first.
constexpr std::size_t kGatherMinimum = std::size_t{2} << 10;

// Pieces written per system call at most.
constexpr std::size_t kMaxPendingPieces = 1024;

// Frames up to this size (8 channels of 16 bits) are moved in copies of
// this size, the rest in kFixedCopy.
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

  // Makes at least `count` bytes (kLargestWholeGroup at most) available at
  // Data().
  void Ensure(std::size_t count) {
    if (Available() >= count) return;
    // The writer may still point into this buffer.
    writer_.Flush();
    const std::size_t kept = Available();
    std::memmove(buffer_, Data(), kept);
    pos_ = 0;
    end_ = kept;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, kCopyBlockSize - kept));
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

// Writes `groups` short groups from `group` on to `to`: each group's first
// runBytes bytes, then, when repeatBytes is not 0, its last frame again. Moves
// in fixed-size copies of Chunk bytes (Chunk <= kFixedCopy), which may
// overrun each piece into room that the next piece or the buffers' spare
// bytes take.
template <std::size_t Chunk>
void MoveShortGroups(std::uint8_t* to, const std::uint8_t* group, std::uint64_t groups,
                     std::uint64_t groupBytes, std::uint64_t runBytes, std::uint64_t repeatBytes) {
  static_assert(Chunk <= kFixedCopy);
  for (std::uint64_t g = 0; g < groups; ++g, group += groupBytes) {
    for (std::size_t at = 0; at < runBytes; at += Chunk) std::memcpy(to + at, group + at, Chunk);
    to += runBytes;
    if (repeatBytes) {
      for (std::size_t at = 0; at < repeatBytes; at += Chunk)
        std::memcpy(to + at, group + runBytes - repeatBytes + at, Chunk);
      to += repeatBytes;
    }
  }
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

// The counts for `k` frames to repeat (lengthen) or leave out; k > 0.
// `asked` names the correction for a refusal ("-250 ミリ秒").
TCorrectionPlan PlanCounts(const TWaveInfo& source, bool lengthen, std::uint64_t k, const QString& asked) {
  const TWaveHeader& header = source.Header;
  TCorrectionPlan plan;
  plan.Lengthen = lengthen;
  plan.K = k;
  const std::uint64_t blockAlign = header.BlockAlign;
  plan.Total = platform::DivideOrRaise<std::uint64_t>(
      source.DataSize, blockAlign, ZeroBlockAlignText());
  if (const std::optional<QString> coding = MultiSampleBlockCoding(source))
    throw EFramePackedCoding(*coding);
  if (plan.K > plan.Total)
    throw ECorrectionBeyondSource(asked, plan.K, plan.Total);

  const std::uint64_t perStep = plan.Total / plan.K;  // >= 1 since K <= Total
  plan.S = plan.Lengthen ? perStep : perStep - 1;
  plan.Rest = plan.Total % plan.K;
  plan.Partial = source.DataSize - plan.Total * blockAlign;
  const std::uint64_t changed = blockAlign * plan.K;
  plan.NewSize = plan.Lengthen ? source.DataSize + changed : source.DataSize - changed;
  plan.NewFrames = plan.Lengthen ? plan.Total + plan.K : plan.Total - plan.K;
  return plan;
}

}  // namespace

TCorrectionPlan PlanCorrection(const TWaveInfo& source, std::int32_t n) {
  const std::uint64_t framesPerMs = source.Header.SampleRate / kMillisecondsPerSecond;
  // |n| in 64 bits, so the most negative correction has a magnitude too.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(n)));
  const std::uint64_t k = framesPerMs * magnitude;
  if (k == 0) throw platform::EDivByZero(ZeroCorrectionText(n, source.Header.SampleRate));
  return PlanCounts(source, n >= 0, k, MillisecondsAskedText(n));
}

TCorrectionPlan PlanFrames(const TWaveInfo& source, std::int64_t k) {
  if (k == 0) throw platform::EDivByZero(ZeroFramesText());
  const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  return PlanCounts(source, k > 0, magnitude, FramesAskedText(k));
}

platform::TPath MakeCorrectedName(const platform::TPath& folder, const platform::TPath& sourcePath,
                                  std::int32_t n) {
  return folder + platform::RemoveFileExt(platform::ExtractFileName(sourcePath)) +
         platform::TPath(QStringLiteral(" (") + platform::Decimal(n) + QStringLiteral("ms).wav"));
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

std::vector<TRun> ListRuns(const TCorrectionPlan& plan, std::uint16_t blockAlign) {
  return ListRuns(TEditFrames(plan), blockAlign);
}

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

// Runs at least this long go by the kernel's own copy where the file
// systems allow it: past this length one call per run costs less than the
// two copies through our buffer (measured in memory: 86 KB runs 0.7 x the
// time of reading and writing them, 9.6 KB runs 1.5 x). Each call moves at
// most kKernelCopyStep bytes, so callers can abandon a long run between calls.
constexpr std::uint64_t kKernelCopyMinimum = std::uint64_t{64} << 10;
constexpr std::uint64_t kKernelCopyStep = std::uint64_t{8} << 20;

// A position field within a fixed-size record of a chunk.
struct TPositionField {
  std::size_t Offset;
  bool ZeroMeansNone;  // 0 stands for "no position" and stays 0
};

// Writes the copy's bytes after its header: the sample data by the plan's
// runs, then the carried chunks.
class TCopyWriter {
public:
  TCopyWriter(TFileStream& in, TFileStream& out, const TWaveInfo& source, const TEditFrames& edits,
              std::uint8_t* input, TSampleWriter& writer)
      : in_(in), out_(out), source_(source), plan_(edits.Plan()), edits_(edits), input_(input), writer_(writer) {}

  // Appends `count` source bytes from `offset`: by the kernel's copy while
  // it works, otherwise through the input buffer.
  void CopySourceBytes(std::uint64_t offset, std::uint64_t count) {
    if (count >= kKernelCopyMinimum && kernelCopy_) {
      writer_.Flush();
      while (count > 0) {
        const std::uint64_t step = std::min(count, kKernelCopyStep);
        if (!out_.CopyFrom(in_, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(step))) {
          kernelCopy_ = false;
          break;
        }
        writer_.Account(step);
        offset += step;
        count -= step;
      }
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

  // Groups whose runs are long enough for the kernel's copy: each run by
  // CopySourceBytes, a repeated frame by a small read and write.
  void CopyLongGroups(std::uint64_t groupBytes, std::uint64_t runBytes, TProgressReporter& reporter) {
    const std::size_t frame = source_.Header.BlockAlign;
    const auto start = static_cast<std::uint64_t>(source_.DataStart());
    for (std::uint64_t g = 0; g < plan_.K; ++g) {
      const std::uint64_t from = start + g * groupBytes;
      CopySourceBytes(from, runBytes);
      if (plan_.Lengthen) {
        writer_.Flush();
        in_.Seek(static_cast<std::int64_t>(from + runBytes - frame));
        in_.ReadBuffer(input_, static_cast<std::int64_t>(frame));
        WriteOwned(input_, frame);
      }
      reporter.StepsDone(g + 1);
    }
    CopySourceBytes(start + plan_.K * groupBytes, plan_.Rest * frame + plan_.Partial);
  }

  void WriteChunk(const TCarriedChunk& c, const QByteArray& asked) {
    std::uint8_t header[kChunkHeaderSize];
    std::copy(c.Source.Id.begin(), c.Source.Id.end(), header);
    StoreUnsigned(header + 4, 4, c.OutputSize, source_.Order);
    writer_.Write(header, sizeof header);
    const std::uint64_t body = static_cast<std::uint64_t>(c.Source.Offset) + kChunkHeaderSize;
    const std::string_view id(reinterpret_cast<const char*>(c.Source.Id.data()), c.Source.Id.size());
    if (c.Action == TChunkAction::Kept && id == "bext" && source_.Bext) {
      const QByteArray bext = CorrectedBext(*source_.Bext, CodingHistoryLine(source_, plan_, asked));
      WriteOwned(reinterpret_cast<const std::uint8_t*>(bext.constData()), static_cast<std::size_t>(bext.size()));
    } else if (c.Action == TChunkAction::Kept) {
      CopySourceBytes(body, c.Source.Size);
    } else if (id == "cue ") {
      // dwName, dwPosition, fccChunk, dwChunkStart, dwBlockStart, dwSampleOffset.
      MoveRecords(body, c.Source.Size, 4, 24, std::nullopt, {{4, true}, {20, false}});
    } else if (id == "PEAK") {
      // Version and time stamp, then each channel's peak value and its position.
      MoveRecords(body, c.Source.Size, 8, 8, std::nullopt, {{4, false}});
    } else if (id == "smpl") {
      // Nine fields, the loop count the eighth; each loop's start and end frame.
      MoveRecords(body, c.Source.Size, 36, 24, 28, {{8, false}, {12, false}});
    } else if (id == "fact") {
      MoveRecords(body, c.Source.Size, 0, 4, std::nullopt, {}, plan_.NewFrames);
    } else {
      MoveLabelledTexts(body, c.Source.Size);
    }
    if (c.OutputSize & 1) WritePad();
  }

  void WritePad() {
    static constexpr std::uint8_t kPadByte = 0;
    writer_.Write(&kPadByte, 1);
  }

private:
  std::uint32_t Load32(const std::uint8_t* p) const { return LoadU32(p, source_.Order); }
  void Store32(std::uint8_t* p, std::uint64_t v) const {
    StoreUnsigned(p, 4, std::min<std::uint64_t>(v, kMaxChunkSize), source_.Order);
  }

  // Bytes that live in our own memory until they are written.
  void WriteOwned(const std::uint8_t* data, std::size_t count) {
    writer_.Write(data, count);
    writer_.Flush();
  }

  // Streams a chunk of `headerBytes` then fixed-size records through the
  // input buffer, mapping each record's position fields (`frames`, when
  // given, replaces the first record's first field: fact's count). The
  // record count is the header's field at `countAt`, or as many as fit;
  // bytes after the records are copied as they are.
  void MoveRecords(std::uint64_t body, std::uint64_t size, std::size_t headerBytes, std::size_t recordBytes,
                   std::optional<std::size_t> countAt, const std::vector<TPositionField>& fields,
                   std::optional<std::uint64_t> frames = std::nullopt) {
    const std::uint64_t head = std::min<std::uint64_t>(headerBytes, size);
    std::uint64_t records = (size - head) / recordBytes;
    if (head > 0) {
      writer_.Flush();
      in_.Seek(static_cast<std::int64_t>(body));
      in_.ReadBuffer(input_, static_cast<std::int64_t>(head));
      if (countAt && *countAt + 4 <= head) records = std::min<std::uint64_t>(records, Load32(input_ + *countAt));
      WriteOwned(input_, static_cast<std::size_t>(head));
    }
    const std::uint64_t perBlock = kCopyBlockSize / recordBytes;
    std::uint64_t at = body + head;
    for (std::uint64_t done = 0; done < records;) {
      const std::uint64_t count = std::min(records - done, perBlock);
      const auto bytes = static_cast<std::size_t>(count * recordBytes);
      writer_.Flush();
      in_.Seek(static_cast<std::int64_t>(at));
      in_.ReadBuffer(input_, static_cast<std::int64_t>(bytes));
      for (std::uint64_t r = 0; r < count; ++r) {
        std::uint8_t* record = input_ + r * recordBytes;
        for (const TPositionField& f : fields) {
          const std::uint32_t p = Load32(record + f.Offset);
          if (!(f.ZeroMeansNone && p == 0)) Store32(record + f.Offset, edits_.Map(p));
        }
        if (frames && done + r == 0) Store32(record, *frames);
      }
      WriteOwned(input_, bytes);
      done += count;
      at += bytes;
    }
    CopySourceBytes(at, body + size - at);
  }

  // A LIST/adtl chunk: labels and notes as they are; each labelled text's
  // length (in frames from its cue point) mapped with the cue point. Read
  // whole: such lists hold a few bytes per marker.
  void MoveLabelledTexts(std::uint64_t body, std::uint64_t size) {
    std::vector<std::uint8_t> list(static_cast<std::size_t>(size));
    in_.Seek(static_cast<std::int64_t>(body));
    in_.ReadBuffer(list.data(), static_cast<std::int64_t>(size));
    const std::map<std::uint32_t, std::uint32_t> cues = CuePositions();
    for (std::size_t at = 4; at + kChunkHeaderSize <= list.size();) {
      const std::uint32_t sub = Load32(list.data() + at + 4);
      const std::size_t text = at + kChunkHeaderSize;
      // ltxt: dwName (its cue point), dwSampleLength, then purpose and text.
      if (std::equal(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                     "ltxt") && sub >= 8 && text + 8 <= list.size()) {
        if (const auto cue = cues.find(Load32(list.data() + text)); cue != cues.end()) {
          const std::uint64_t p = cue->second;
          const std::uint64_t length = Load32(list.data() + text + 4);
          Store32(list.data() + text + 4, edits_.Map(p + length) - edits_.Map(p));
        }
      }
      at = text + sub + (sub & 1);
    }
    WriteOwned(list.data(), list.size());
  }

  // The first cue chunk's points: each one's id and sample offset.
  std::map<std::uint32_t, std::uint32_t> CuePositions() {
    std::map<std::uint32_t, std::uint32_t> cues;
    for (const TChunkInfo& c : source_.Chunks) {
      if (c.Id != TTag{'c', 'u', 'e', ' '} || c.Size < 4) continue;
      std::vector<std::uint8_t> body(static_cast<std::size_t>(std::min<std::uint64_t>(c.Size, kCopyBlockSize * 16)));
      in_.Seek(c.Offset + static_cast<std::int64_t>(kChunkHeaderSize));
      in_.ReadBuffer(body.data(), static_cast<std::int64_t>(body.size()));
      for (std::size_t at = 4; at + 24 <= body.size(); at += 24)
        cues.emplace(Load32(body.data() + at), Load32(body.data() + at + 20));
      break;
    }
    return cues;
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
  if (!options.Plain) chunks = PlanChunks(source, plan, asked, !IsPcmCoding(source));
  std::erase_if(chunks, [](const TCarriedChunk& c) { return c.Action == TChunkAction::Dropped; });
  std::uint64_t trailing = 0;
  for (const TCarriedChunk& c : chunks) trailing += kChunkHeaderSize + PaddedSize(c.OutputSize);
  const std::vector<std::uint8_t> header = MakeCorrectedHeader(source, plan, trailing);
  const std::size_t frame = source.Header.BlockAlign;
  const std::uint64_t pad = plan.NewSize & 1;

  TFileStream in(sourcePath, TFileStream::Mode::OpenRead);
  TFileStream out(outputPath, TFileStream::Mode::Create, in.Id());
  const platform::TCopyBuffer memory(kCopyMemory);
  std::uint8_t* const input = memory.Data();
  std::uint8_t* const staging = input + kCopyBlockSize + kFixedCopy;
  TSampleWriter writer(out, staging, header.size() + plan.NewSize + pad + trailing, onBlock);
  TCopyWriter copier(in, out, source, edits, input, writer);
  TProgressReporter reporter(progress, plan.K);
  writer.Write(header.data(), header.size());

  // Step i takes the next group of frames: lengthening writes its S frames
  // and then its last frame once more; shortening writes its first S frames
  // and leaves out the one after them.
  const std::uint64_t groupBytes = (plan.Lengthen ? plan.S : plan.S + 1) * frame;
  const std::uint64_t runBytes = plan.S * frame;
  if (!edits.Even()) {
    // Edits at frames of their own: each run streams through the input
    // buffer up to its edit.
    TSampleReader reader(in, input, source.DataStart(), source.DataSize, writer);
    const std::uint64_t edited = plan.Lengthen ? 2 * frame : 0;  // what the edit's frame becomes
    std::uint64_t next = 0;  // the first source frame not yet written or passed
    for (std::uint64_t g = 0; g < plan.K;) {
      const std::uint64_t run = (edits.At(g) - next) * frame;
      if (run >= kGatherMinimum) {
        reader.CopyTo(run);
        reader.Ensure(frame);
        if (plan.Lengthen) {
          writer.Write(reader.Data(), frame);
          writer.Write(reader.Data(), frame);
        }
        reader.Advance(frame);
        next = edits.At(g) + 1;
        reporter.StepsDone(++g);
        continue;
      }
      // Short runs are gathered straight into the staging buffer, as many
      // as the input buffer holds, until the next progress report is due.
      reader.Ensure(static_cast<std::size_t>(run + frame));
      const std::uint64_t stop = std::min(plan.K, g + reporter.StepsBeforeReport(g));
      while (g < stop) {
        const std::uint64_t at = edits.At(g);
        const std::uint64_t bytes = (at - next) * frame;
        if (bytes >= kGatherMinimum || bytes + frame > reader.Available()) break;
        const auto out = static_cast<std::size_t>(bytes + edited);
        std::uint8_t* to = writer.Reserve(out);
        const std::uint8_t* from = reader.Data();
        std::memcpy(to, from, bytes);
        if (plan.Lengthen) {
          std::memcpy(to + bytes, from + bytes, frame);
          std::memcpy(to + bytes + frame, from + bytes, frame);
        }
        writer.Commit(out);
        reader.Advance(static_cast<std::size_t>(bytes + frame));
        next = at + 1;
        ++g;
      }
      reporter.StepsDone(g);
    }
    reader.CopyTo((plan.Total - next) * frame + plan.Partial);
  } else if (runBytes >= kKernelCopyMinimum) {
    copier.CopyLongGroups(groupBytes, runBytes, reporter);
  } else {
    TSampleReader reader(in, input, source.DataStart(), source.DataSize, writer);
    const std::uint64_t repeatBytes = plan.Lengthen ? frame : 0;
    const std::uint64_t outPerGroup = runBytes + repeatBytes;
    // Groups too short to be written straight through are moved with
    // fixed-size copies, which cost far less than a call per piece.
    const bool shortGroups = runBytes < kGatherMinimum && repeatBytes <= kFixedCopy;
    std::uint64_t done = 0;
    if (runBytes == 0) {
      // Every step only leaves a frame out: nothing of them is read.
      reader.Skip(plan.K * frame);
      reporter.StepsDone(plan.K);
      done = plan.K;
    }
    while (done < plan.K) {
      // As many whole groups as the input buffer holds, in one pass.
      reader.Ensure(static_cast<std::size_t>(groupBytes));
      std::uint64_t groups = std::min({plan.K - done, reader.Available() / groupBytes,
                                       reporter.StepsBeforeReport(done)});
      const std::uint8_t* group = reader.Data();
      if (shortGroups) {
        groups = std::min<std::uint64_t>(groups, std::max<std::uint64_t>(1, writer.StagingRoom() / outPerGroup));
        const auto bytes = static_cast<std::size_t>(groups * outPerGroup);
        std::uint8_t* to = writer.Reserve(bytes);
        if (frame <= kSmallFrame) MoveShortGroups<kSmallFrame>(to, group, groups, groupBytes, runBytes, repeatBytes);
        else MoveShortGroups<kFixedCopy>(to, group, groups, groupBytes, runBytes, repeatBytes);
        writer.Commit(bytes);
      } else {
        for (std::uint64_t g = 0; g < groups; ++g, group += groupBytes) {
          writer.Write(group, runBytes);
          if (repeatBytes) writer.Write(group + runBytes - frame, frame);
        }
      }
      reader.Advance(static_cast<std::size_t>(groups * groupBytes));
      done += groups;
      reporter.StepsDone(done);
    }
    // The last frames unchanged, then the bytes of a partial frame, so the
    // copy holds exactly the data size its header states.
    reader.CopyTo(plan.Rest * frame + plan.Partial);
  }
  // Chunks are 2-byte aligned: sample data of odd length is followed by a
  // pad byte, which the header's sizes count.
  if (pad) copier.WritePad();
  for (const TCarriedChunk& c : chunks) copier.WriteChunk(c, asked);
  writer.Flush();
  out.Commit();
}

}  // namespace wave
