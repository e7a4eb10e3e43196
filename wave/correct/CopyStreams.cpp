// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CopyStreams.h"

#include <algorithm>

namespace wave::copy {

// Appends stretches of the source to the copy's output through one block of memory, with the input
// buffer in front and the staging buffer behind it. Copy tries the kernel first for long stretches
// and sends what remains through the input buffer. The output may hold pointers into that buffer,
// so Read flushes before refilling it.
TSourceBytes::TSourceBytes(TFileStream& in, TFileStream& out, std::uint64_t total, const platform::TProgress& onBlock,
                           bool kernelCopy)
    : in_(in),
      out_(out),
      memory_(kCopyMemory),
      input_(memory_.Data()),
      output_(out, input_ + kCopyBlockSize + kFixedCopy, total, onBlock),
      kernelCopy_(kernelCopy) {}

std::uint64_t TSourceBytes::KernelCopy(std::uint64_t offset, std::uint64_t count) {
  if (!kernelCopy_) return 0;
  // Pieces still gathered belong before these bytes in the file.
  output_.Flush();
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t step = std::min(count - done, kKernelCopyStep);
    if (!out_.CopyFrom(in_, static_cast<std::int64_t>(offset + done), static_cast<std::int64_t>(step))) {
      // One failure turns the kernel's copy off for good; steps already done stay counted, and
      // Copy carries on after them.
      kernelCopy_ = false;
      break;
    }
    output_.Account(step);
    done += step;
  }
  return done;
}

void TSourceBytes::Copy(std::uint64_t offset, std::uint64_t count) {
  if (count >= kKernelCopyMinimum) {
    const std::uint64_t copied = KernelCopy(offset, count);
    offset += copied;
    count -= copied;
  }
  while (count > 0) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBlockSize));
    output_.Write(Read(offset, step), step);
    offset += step;
    count -= step;
  }
}

std::uint8_t* TSourceBytes::Read(std::uint64_t offset, std::size_t count) {
  output_.Flush();  // the output may still point into the input buffer
  in_.Seek(static_cast<std::int64_t>(offset));
  in_.ReadBuffer(input_, static_cast<std::int64_t>(count));
  return input_;
}

void TSourceBytes::WriteOwned(const std::uint8_t* data, std::size_t count) {
  output_.Write(data, count);
  // Pieces of kGatherMinimum bytes or more are only pointed to, so they must be written out before
  // the caller changes `data`.
  output_.Flush();
}

void TSourceBytes::WritePad() {
  static constexpr std::uint8_t kPadByte = 0;
  output_.Write(&kPadByte, 1);
}

}  // namespace wave::copy
