// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Uninitialised memory for moving file data in bulk, taken straight from the
// system and given back when the buffer goes.
//
// A fresh page costs a fault on first touch, and on some virtual machines a
// fault costs as much as copying the page many times over. Where the system
// offers transparent huge pages, a buffer of up to kHugePageSize bytes is
// laid in one aligned huge page: one fault in place of 512. Elsewhere it is
// ordinary memory and works the same.
class TCopyBuffer {
public:
  static constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

  // Raises std::bad_alloc when the system has no memory to give.
  explicit TCopyBuffer(std::size_t size);
  ~TCopyBuffer();
  TCopyBuffer(const TCopyBuffer&) = delete;
  TCopyBuffer& operator=(const TCopyBuffer&) = delete;

  std::uint8_t* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }

private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
  std::size_t mapped_ = 0;  // bytes mapped at data_; 0 when taken from the heap
};

}  // namespace platform
