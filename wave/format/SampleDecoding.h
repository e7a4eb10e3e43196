// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Samples as numbers: the codings whose samples can be decoded, each
// sample read in the file's byte order and scaled so that full scale is 1.
// The smooth placement weighs its steps with them, the measurement against
// a reference hears the take through them.

#include "wave/format/ByteOrder.h"
#include "wave/format/WaveInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace wave {

enum class TSampleKind { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

// The kind of `info`'s samples: 8-bit unsigned and 16, 24 and 32-bit signed
// PCM, 32 and 64-bit float, or extensible blocks of those, with every
// channel's sample of equal width; nothing for any other coding.
std::optional<TSampleKind> SampleKindOf(const TWaveInfo& info);

// Whether the samples of `info` can be decoded (SampleKindOf has a kind).
bool CanDecodeSamples(const TWaveInfo& info);

template <TSampleKind Kind>
inline constexpr bool kIsFloat = Kind == TSampleKind::Float32 || Kind == TSampleKind::Float64;

// An integer sample's value at full scale (8-bit samples counted from 128).
template <TSampleKind Kind>
inline constexpr double kFullScale = Kind == TSampleKind::Unsigned8  ? 128.0
                                     : Kind == TSampleKind::Signed16 ? 32768.0
                                     : Kind == TSampleKind::Signed24 ? 8388608.0
                                                                     : 2147483648.0;

// An integer sample at `p` as it is stored, 8-bit ones made signed.
template <TSampleKind Kind, TByteOrder Order>
std::int64_t IntegerSample(const std::uint8_t* p) {
  static_assert(!kIsFloat<Kind>);
  if constexpr (Kind == TSampleKind::Unsigned8) {
    return static_cast<int>(p[0]) - 128;
  } else if constexpr (Kind == TSampleKind::Signed16) {
    return static_cast<std::int16_t>(LoadU16(p, Order));
  } else if constexpr (Kind == TSampleKind::Signed24) {
    const auto b = static_cast<std::uint32_t>(LoadUnsigned(p, 3, Order));
    return static_cast<std::int32_t>(b << 8) >> 8;  // sign from bit 23
  } else {
    return static_cast<std::int32_t>(LoadU32(p, Order));
  }
}

// One sample at `p`, scaled so that full scale is 1.
template <TSampleKind Kind, TByteOrder Order>
double DecodeSample(const std::uint8_t* p) {
  if constexpr (Kind == TSampleKind::Float32) {
    const std::uint32_t bits = LoadU32(p, Order);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else if constexpr (Kind == TSampleKind::Float64) {
    const std::uint64_t bits = LoadU64(p, Order);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else {
    return static_cast<double>(IntegerSample<Kind, Order>(p)) / kFullScale<Kind>;
  }
}

// Calls f.template operator()<Kind, Order>() for the sample kind and byte
// order given at run time: the one switch from them to compiled code.
template <TByteOrder Order, typename F>
void WithKind(TSampleKind kind, F&& f) {
  switch (kind) {
    case TSampleKind::Unsigned8: f.template operator()<TSampleKind::Unsigned8, Order>(); break;
    case TSampleKind::Signed16: f.template operator()<TSampleKind::Signed16, Order>(); break;
    case TSampleKind::Signed24: f.template operator()<TSampleKind::Signed24, Order>(); break;
    case TSampleKind::Signed32: f.template operator()<TSampleKind::Signed32, Order>(); break;
    case TSampleKind::Float32: f.template operator()<TSampleKind::Float32, Order>(); break;
    case TSampleKind::Float64: f.template operator()<TSampleKind::Float64, Order>(); break;
  }
}

template <typename F>
void WithKindAndOrder(TSampleKind kind, TByteOrder order, F&& f) {
  if (order == TByteOrder::Little) WithKind<TByteOrder::Little>(kind, f);
  else WithKind<TByteOrder::Big>(kind, f);
}

// Adds to out[f], for each of `frames` frames stored at `data` as `info`
// stores them, the mean of its channels scaled so that full scale is 1.
// Adds nothing where !CanDecodeSamples(info).
void AddMonoFrames(const TWaveInfo& info, const std::uint8_t* data, std::size_t frames, float* out);

}  // namespace wave
