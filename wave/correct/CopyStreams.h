// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy's input and output, shared by the sample copier and the chunk
// copier: one block of memory for both buffers, the source read forward in
// large blocks, the output written as gathered pieces, and the kernel's own
// copy where it moves a long stretch for less. The tuning constants stand
// here with the measurements that chose them.

#include "platform/CopyBuffer.h"
#include "platform/FileStream.h"
#include "platform/Progress.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace wave {

namespace copy {

using platform::TFileStream;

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

// Where the kernel's copy is used (TCopyOptions::KernelCopy), the bytes of
// a run beyond what the input buffer already holds go by it once they are
// at least this many: past this length one call costs less than the two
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

// The copy's output as a list of pieces: long ones point into the
// reader's buffer, short ones are gathered in a staging buffer. The pieces
// go to the file in one gathered write when the list is full, the staging
// buffer is full, or the reader is about to reuse its buffer.
class TCopyOutput {
public:
  // `staging` holds kStagingSize + kFixedCopy bytes.
  TCopyOutput(TFileStream& stream, std::uint8_t* staging, std::uint64_t total,
                const platform::TProgress& onBlock)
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
  const platform::TProgress& onBlock_;
};

// Reads the source's sample data front to back in large blocks, and hands
// it out in pieces of any size.
class TSourceReader {
public:
  // `buffer` holds kCopyBlockSize + kFixedCopy bytes.
  TSourceReader(TFileStream& stream, std::uint8_t* buffer, std::int64_t start, std::uint64_t length,
                TCopyOutput& writer)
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
  TCopyOutput& writer_;
  std::uint8_t* buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t position_;  // file offset of the first byte not yet read
  std::uint64_t unread_;   // bytes of the data not yet read
};

// The source's bytes anywhere in the file, appended to the output: through
// the input buffer, or by the kernel's copy where the file systems allow
// it. Owns the copy's one block of memory.
class TSourceBytes {
public:
  // The kernel's copy is tried for long stretches where `kernelCopy` asks for it.
  TSourceBytes(TFileStream& in, TFileStream& out, std::uint64_t total, const platform::TProgress& onBlock,
               bool kernelCopy);

  TFileStream& In() { return in_; }
  TCopyOutput& Output() { return output_; }
  // The input buffer: kCopyBlockSize bytes and kFixedCopy to spare.
  std::uint8_t* Input() { return input_; }

  // Appends `count` source bytes from `offset`: by the kernel's copy while
  // it works and the stretch is long, otherwise through the input buffer.
  void Copy(std::uint64_t offset, std::uint64_t count);
  // Appends up to `count` source bytes from `offset` by the kernel's copy;
  // returns how many it moved (0 where the file systems cannot do it).
  std::uint64_t KernelCopy(std::uint64_t offset, std::uint64_t count);
  // Whether the kernel's copy may still work: false once it has failed.
  bool KernelCopyAvailable() const { return kernelCopy_; }
  // Reads `count` bytes (a block's worth at most) at `offset` into the input
  // buffer, once the output no longer points into it.
  std::uint8_t* Read(std::uint64_t offset, std::size_t count);
  // Appends bytes of our own memory, written before they may change.
  void WriteOwned(const std::uint8_t* data, std::size_t count);
  void WritePad();

private:
  TFileStream& in_;
  TFileStream& out_;
  platform::TCopyBuffer memory_;
  std::uint8_t* input_;
  TCopyOutput output_;
  bool kernelCopy_;
};

}  // namespace copy
}  // namespace wave
