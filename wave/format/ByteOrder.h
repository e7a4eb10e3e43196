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

// A field of a record: where it stands and how many bytes it takes, in
// one value, so that a width cannot drift from its offset.
struct TField {
  std::size_t At;
  std::size_t Width;
  constexpr std::size_t End() const { return At + Width; }
};

// A field of the record at `record`.
inline std::uint64_t LoadField(const std::uint8_t* record, TField field, TByteOrder order) {
  return LoadUnsigned(record + field.At, field.Width, order);
}
inline void StoreField(std::uint8_t* record, TField field, std::uint64_t v, TByteOrder order) {
  StoreUnsigned(record + field.At, field.Width, v, order);
}

}  // namespace wave
