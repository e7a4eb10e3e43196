#include "wave/CorrectedWave.h"

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/Format.h"
#include "platform/PathParts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace wave {
namespace {

using platform::TFileStream;

constexpr std::uint32_t kMillisecondsPerSecond = 1000;
constexpr std::uint64_t kMaxChunkSize = std::numeric_limits<std::uint32_t>::max();

// Size of each of the two copy buffers. The copy's memory stays at about
// twice this whatever the file size and the correction.
constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;

// Reads the source's sample data front to back in large blocks, and hands
// it out in pieces of any size.
class TSampleReader {
public:
  TSampleReader(TFileStream& stream, std::int64_t start, std::uint64_t length)
      : stream_(stream),
        buffer_(kCopyBlockSize + std::numeric_limits<std::uint16_t>::max()),
        unread_(length) {
    stream_.Seek(start);
  }

  // Makes at least `count` bytes (a frame at most) available as one run at
  // Data(), reading the next block when the buffer holds fewer.
  void Ensure(std::size_t count) {
    if (end_ - pos_ >= count) return;
    const std::size_t kept = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, kCopyBlockSize));
    // A short read means the source no longer holds the data it held when it
    // was loaded; ReadBuffer raises then, naming the source.
    stream_.ReadBuffer(buffer_.data() + end_, static_cast<std::int64_t>(want));
    end_ += want;
    unread_ -= want;
    if (end_ < count) throw std::logic_error("copy asked for bytes beyond the sample data");
  }

  const std::uint8_t* Data() const { return buffer_.data() + pos_; }
  void Advance(std::size_t count) { pos_ += count; }

  // Hands `count` bytes on to `sink` in the largest runs the buffer holds.
  template <typename Sink>
  void CopyTo(std::uint64_t count, Sink&& sink) {
    while (count > 0) {
      if (pos_ == end_) Ensure(1);
      const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - pos_));
      sink(Data(), run);
      Advance(run);
      count -= run;
    }
  }

  void Skip(std::uint64_t count) {
    CopyTo(count, [](const std::uint8_t*, std::size_t) {});
  }

private:
  TFileStream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t unread_;  // bytes of the data not yet read from the file
};

// Collects the output in a large block and writes it out when full.
class TSampleWriter {
public:
  TSampleWriter(TFileStream& stream, std::uint64_t total, const TBlockCallback& onBlock)
      : stream_(stream), total_(total), onBlock_(onBlock) {
    buffer_.reserve(kCopyBlockSize);
  }

  void Write(const std::uint8_t* data, std::size_t count) {
    if (buffer_.size() + count > kCopyBlockSize) Flush();
    if (count >= kCopyBlockSize) {
      Put(data, count);
      return;
    }
    buffer_.insert(buffer_.end(), data, data + count);
  }

  void Flush() {
    if (buffer_.empty()) return;
    Put(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

private:
  void Put(const std::uint8_t* data, std::size_t count) {
    stream_.Write(data, static_cast<std::int64_t>(count));
    written_ += count;
    if (onBlock_) onBlock_(written_, total_);
  }

  TFileStream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  std::uint64_t total_;
  const TBlockCallback& onBlock_;
};

// Calls the progress callback for step i of k whenever trunc(i*100/k)
// changes, without a division on every step.
class TProgressReporter {
public:
  TProgressReporter(const TProgressCallback& callback, std::uint64_t k) : callback_(callback), k_(k) {}

  void StepDone(std::uint64_t i) {
    if (i < nextAt_ || !callback_) return;
    const int percent = static_cast<int>(i * 100 / k_);
    callback_(i, percent);
    // The first step at which the percentage reaches percent + 1.
    nextAt_ = ((static_cast<std::uint64_t>(percent) + 1) * k_ + 99) / 100;
  }

private:
  const TProgressCallback& callback_;
  std::uint64_t k_;
  std::uint64_t nextAt_ = 0;
};

QString ZeroCorrectionReason(const TWaveHeader& header, std::int32_t n) {
  if (n == 0) return QStringLiteral("補正時間が 0 ミリ秒です");
  if (header.SampleRate == 0)
    return QStringLiteral("WAV ファイルが読み込まれていないか、サンプリング周波数が 0 Hz です");
  return QStringLiteral("サンプリング周波数 %1 Hz は 1000 Hz 未満です").arg(header.SampleRate);
}

}  // namespace

TCorrectionPlan PlanCorrection(const TWaveHeader& header, std::int32_t n) {
  TCorrectionPlan plan;
  plan.Lengthen = n >= 0;
  const std::uint64_t framesPerMs = header.SampleRate / kMillisecondsPerSecond;
  // |n| in 64 bits, so the most negative correction has a magnitude too.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(n)));
  plan.K = framesPerMs * magnitude;
  if (plan.K == 0) throw platform::EDivByZero(ZeroCorrectionReason(header, n));

  const std::uint64_t blockAlign = header.BlockAlign;
  plan.Total = platform::DivideOrRaise<std::uint64_t>(
      header.DataSize, blockAlign, QStringLiteral("ブロックサイズ（1 フレームのバイト数）が 0 です"));
  if (plan.K > plan.Total)
    throw platform::ERangeError(
        QStringLiteral("補正時間 %1 ミリ秒（%2 フレーム）は元のデータの長さ（%3 フレーム）を超えています")
            .arg(n)
            .arg(plan.K)
            .arg(plan.Total));

  const std::uint64_t perStep = plan.Total / plan.K;  // >= 1 since K <= Total
  plan.S = plan.Lengthen ? perStep : perStep - 1;
  plan.Rest = plan.Total % plan.K;
  plan.Partial = header.DataSize - plan.Total * blockAlign;
  const std::uint64_t changed = blockAlign * plan.K;
  plan.NewSize = plan.Lengthen ? header.DataSize + changed : header.DataSize - changed;
  if (plan.NewSize + kRiffSizeOverhead > kMaxChunkSize)
    throw platform::ERangeError(
        QStringLiteral("補正後のデータサイズ %1 バイトは WAV ファイルの上限（4 GiB）を超えます")
            .arg(plan.NewSize));
  return plan;
}

QString MakeCorrectedName(const QString& folder, const QString& sourcePath, std::int32_t n) {
  return folder + platform::RemoveFileExt(platform::ExtractFileName(sourcePath)) +
         QStringLiteral(" (") + platform::Decimal(n) + QStringLiteral("ms).wav");
}

TWaveHeader MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan) {
  const TWaveHeader& s = source.Header;
  TWaveHeader h;
  h.RiffTag = kRiffTag;
  h.RiffSize = static_cast<std::uint32_t>(plan.NewSize + kRiffSizeOverhead);
  h.WaveTag = kWaveTag;
  h.FmtTag = kFmtTag;
  h.FmtSize = kBasicFmtSize;
  h.FormatTag = s.FormatTag == kFormatExtensible && source.SubFormatTag != 0 ? source.SubFormatTag
                                                                            : s.FormatTag;
  h.Channels = s.Channels;
  h.SampleRate = s.SampleRate;
  h.ByteRate = s.ByteRate;  // the source's value, as it stood
  h.BlockAlign = s.BlockAlign;
  h.BitsPerSample = s.BitsPerSample;
  h.DataTag = kDataTag;
  h.DataSize = static_cast<std::uint32_t>(plan.NewSize);
  return h;
}

void WriteCorrectedWave(const TWaveInfo& source, const QString& sourcePath,
                        const QString& outputPath, std::int32_t n,
                        const TProgressCallback& progress, const TBlockCallback& onBlock) {
  const TCorrectionPlan plan = PlanCorrection(source.Header, n);
  const TWaveHeaderBytes header = EncodeWaveHeader(MakeCorrectedHeader(source, plan));
  const std::size_t frame = source.Header.BlockAlign;

  TFileStream in(sourcePath, TFileStream::Mode::OpenRead);
  TFileStream out(outputPath, TFileStream::Mode::Create);
  TSampleReader reader(in, source.DataStart(), source.Header.DataSize);
  TSampleWriter writer(out, kWaveHeaderSize + plan.NewSize, onBlock);
  const auto write = [&writer](const std::uint8_t* data, std::size_t count) {
    writer.Write(data, count);
  };

  writer.Write(header.data(), header.size());
  TProgressReporter reporter(progress, plan.K);
  for (std::uint64_t i = 1; i <= plan.K; ++i) {
    if (plan.Lengthen) {
      // S frames, then the last of them once more.
      reader.CopyTo((plan.S - 1) * frame, write);
      reader.Ensure(frame);
      writer.Write(reader.Data(), frame);
      writer.Write(reader.Data(), frame);
      reader.Advance(frame);
    } else {
      // S frames, then the next one left out.
      reader.CopyTo(plan.S * frame, write);
      reader.Skip(frame);
    }
    reporter.StepDone(i);
  }
  // The last frames unchanged, then the bytes of a partial frame, so the
  // copy holds exactly the data size its header states.
  reader.CopyTo(plan.Rest * frame + plan.Partial, write);
  writer.Flush();
  out.Commit();
}

}  // namespace wave
