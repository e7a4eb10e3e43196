/*
 * Converts a wave header between its byte image and a TWaveHeader of host-order numbers. Both
 * directions use the same offsets and widths, so a field changed in one must change in the other
 * or a round trip loses it. Numbers go through the little-endian helpers, while tags are copied
 * byte by byte, having no byte order.
 */
#include "wave/WaveHeader.h"

#include "wave/ByteOrder.h"

#include <algorithm>

namespace wave {
namespace {

void StoreTag(std::uint8_t* p, const TTag& tag) { std::copy(tag.begin(), tag.end(), p); }

TTag LoadTag(const std::uint8_t* p) {
  TTag tag;
  std::copy(p, p + tag.size(), tag.begin());
  return tag;
}

}  // namespace

TWaveHeaderBytes EncodeWaveHeader(const TWaveHeader& h) {
  // Zeroed first, so a byte that no store below covers is 0 and not indeterminate.
  TWaveHeaderBytes b{};
  std::uint8_t* p = b.data();
  StoreTag(p + kRiffTagOffset, h.RiffTag);
  StoreU32LE(p + kRiffSizeOffset, h.RiffSize);
  StoreTag(p + kWaveTagOffset, h.WaveTag);
  StoreTag(p + kFmtTagOffset, h.FmtTag);
  StoreU32LE(p + kFmtSizeOffset, h.FmtSize);
  StoreU16LE(p + kFormatTagOffset, h.FormatTag);
  StoreU16LE(p + kChannelsOffset, h.Channels);
  StoreU32LE(p + kSampleRateOffset, h.SampleRate);
  StoreU32LE(p + kByteRateOffset, h.ByteRate);
  StoreU16LE(p + kBlockAlignOffset, h.BlockAlign);
  StoreU16LE(p + kBitsPerSampleOffset, h.BitsPerSample);
  StoreTag(p + kDataTagOffset, h.DataTag);
  StoreU32LE(p + kDataSizeOffset, h.DataSize);
  return b;
}

// Judges nothing: wrong tags and zero or oversized values come through as they stand, so the
// caller must check them.
TWaveHeader DecodeWaveHeader(const TWaveHeaderBytes& b) {
  const std::uint8_t* p = b.data();
  TWaveHeader h;
  h.RiffTag = LoadTag(p + kRiffTagOffset);
  h.RiffSize = LoadU32LE(p + kRiffSizeOffset);
  h.WaveTag = LoadTag(p + kWaveTagOffset);
  h.FmtTag = LoadTag(p + kFmtTagOffset);
  h.FmtSize = LoadU32LE(p + kFmtSizeOffset);
  h.FormatTag = LoadU16LE(p + kFormatTagOffset);
  h.Channels = LoadU16LE(p + kChannelsOffset);
  h.SampleRate = LoadU32LE(p + kSampleRateOffset);
  h.ByteRate = LoadU32LE(p + kByteRateOffset);
  h.BlockAlign = LoadU16LE(p + kBlockAlignOffset);
  h.BitsPerSample = LoadU16LE(p + kBitsPerSampleOffset);
  h.DataTag = LoadTag(p + kDataTagOffset);
  h.DataSize = LoadU32LE(p + kDataSizeOffset);
  return h;
}

}  // namespace wave
