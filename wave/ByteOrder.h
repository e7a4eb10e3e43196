// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Explicit byte-order access to byte buffers, the same on every host. RIFF
// and RF64 files are little-endian; RIFX files hold the same fields
// big-endian.

#include <cstddef>
#include <cstdint>

namespace wave {

enum class TByteOrder { Little, Big };

inline std::uint64_t LoadUnsigned(const std::uint8_t* p, std::size_t bytes, TByteOrder order) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::size_t shift = 8 * (order == TByteOrder::Little ? i : bytes - 1 - i);
    v |= static_cast<std::uint64_t>(p[i]) << shift;
  }
  return v;
}

inline void StoreUnsigned(std::uint8_t* p, std::size_t bytes, std::uint64_t v, TByteOrder order) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::size_t shift = 8 * (order == TByteOrder::Little ? i : bytes - 1 - i);
    p[i] = static_cast<std::uint8_t>(v >> shift);
  }
}

inline std::uint16_t LoadU16(const std::uint8_t* p, TByteOrder order) {
  return static_cast<std::uint16_t>(LoadUnsigned(p, 2, order));
}
inline std::uint32_t LoadU32(const std::uint8_t* p, TByteOrder order) {
  return static_cast<std::uint32_t>(LoadUnsigned(p, 4, order));
}
inline std::uint64_t LoadU64(const std::uint8_t* p, TByteOrder order) { return LoadUnsigned(p, 8, order); }

}  // namespace wave
