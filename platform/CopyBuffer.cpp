// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CopyBuffer.h"

#include <memory>
#include <new>

#include <sys/mman.h>

// Address-sanitised builds take the buffer from the heap, where the sanitiser
// sees every byte read or written past its end.
#if defined(__SANITIZE_ADDRESS__)
#define VARNELO_COPY_BUFFER_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNELO_COPY_BUFFER_FROM_HEAP 1
#endif
#endif

namespace platform {

#ifndef VARNELO_COPY_BUFFER_FROM_HEAP
namespace {

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace
#endif

TCopyBuffer::TCopyBuffer(std::size_t size) : size_(size) {
#ifdef VARNELO_COPY_BUFFER_FROM_HEAP
  data_ = new std::uint8_t[size];
#else
  // Reserve a huge page's worth more than needed, keep the aligned middle
  // and hand the ends back, so the buffer starts on a huge-page boundary.
  const std::size_t length = RoundUp(size == 0 ? 1 : size, kHugePageSize);
  const std::size_t reserved = length + kHugePageSize;
  void* p = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // std::align finds the boundary within the reservation without turning
  // the pointer into a number.
  void* aligned = p;
  std::size_t room = reserved;
  if (!std::align(kHugePageSize, length, aligned, room)) {
    ::munmap(p, reserved);
    throw std::bad_alloc();
  }
  auto* const first = static_cast<std::uint8_t*>(p);
  data_ = static_cast<std::uint8_t*>(aligned);
  const std::size_t before = static_cast<std::size_t>(data_ - first);
  if (before > 0) ::munmap(p, before);
  // Past the buffer the reservation always holds some bytes: give them back.
  ::munmap(data_ + length, reserved - before - length);
  mapped_ = length;
  // Only advice: where huge pages are off, ordinary pages serve.
  ::madvise(data_, mapped_, MADV_HUGEPAGE);
#endif
}

TCopyBuffer::~TCopyBuffer() {
  if (mapped_ != 0) ::munmap(data_, mapped_);
  else delete[] data_;
}

}  // namespace platform
