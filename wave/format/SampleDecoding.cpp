// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/SampleDecoding.h"

namespace wave {
namespace {

// Picks a sample kind from the header once per call, then runs a loop compiled for that kind and
// byte order, which averages each frame's channels into one value. SampleKindOf is the gate for
// both public functions, and its checks keep the loop's division by the channel count from meeting
// zero.
template <TSampleKind Kind, TByteOrder Order>
void AddMonoOf(const std::uint8_t* data, std::size_t frames, std::size_t frame, std::size_t channels, float* out) {
  const std::size_t bytes = frame / channels;
  const double scale = 1.0 / static_cast<double>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += DecodeSample<Kind, Order>(data + f * frame + c * bytes);
    out[f] += static_cast<float>(sum * scale);
  }
}

}  // namespace

std::optional<TSampleKind> SampleKindOf(const TWaveInfo& info) {
  const TWaveHeader& h = info.Header;
  const std::uint16_t tag = h.FormatTag == kFormatExtensible ? info.SubFormatTag : h.FormatTag;
  if (h.Channels == 0 || h.BlockAlign == 0 || h.BlockAlign % h.Channels != 0) return std::nullopt;
  // The width comes from the block, not from BitsPerSample: 2 channels in a block of 6 bytes give
  // 3, so 20-bit samples stored in 3 bytes decode as Signed24.
  const int bytes = h.BlockAlign / h.Channels;
  if (tag == kFormatPcm) {
    switch (bytes) {
      case 1: return TSampleKind::Unsigned8;
      case 2: return TSampleKind::Signed16;
      case 3: return TSampleKind::Signed24;
      case 4: return TSampleKind::Signed32;
      default: return std::nullopt;
    }
  }
  if (tag == kFormatIeeeFloat && bytes == 4) return TSampleKind::Float32;
  if (tag == kFormatIeeeFloat && bytes == 8) return TSampleKind::Float64;
  return std::nullopt;
}

bool CanDecodeSamples(const TWaveInfo& info) { return SampleKindOf(info).has_value(); }

void AddMonoFrames(const TWaveInfo& info, const std::uint8_t* data, std::size_t frames, float* out) {
  const std::optional<TSampleKind> kind = SampleKindOf(info);
  // An undecodable coding leaves out as it was, with no error raised.
  if (!kind) return;
  WithKindAndOrder(*kind, info.Order, [&]<TSampleKind Kind, TByteOrder Order>() {
    AddMonoOf<Kind, Order>(data, frames, info.Header.BlockAlign, info.Header.Channels, out);
  });
}

}  // namespace wave
