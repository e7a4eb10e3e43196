// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CorrectedHeader.h"

#include "wave/correct/CorrectionErrors.h"
#include "wave/format/ByteOrder.h"
#include "wave/format/Coding.h"

#include <algorithm>

namespace wave {
namespace {


// Appends chunks and fields in one byte order.
class THeaderBuilder {
public:
  explicit THeaderBuilder(TByteOrder order) : order_(order) {}

  void Tag(const TTag& tag) { bytes_.insert(bytes_.end(), tag.begin(), tag.end()); }
  void U32(std::uint64_t v) { Number(v, 4); }
  void U64(std::uint64_t v) { Number(v, 8); }
  void Bytes(const std::vector<std::uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Chunk(const TTag& tag, const std::vector<std::uint8_t>& body) {
    Tag(tag);
    U32(body.size());
    Bytes(body);
    if (body.size() % 2 != 0) bytes_.push_back(0);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
  void Number(std::uint64_t v, std::size_t width) {
    bytes_.resize(bytes_.size() + width);
    StoreUnsigned(bytes_.data() + bytes_.size() - width, width, v, order_);
  }
  TByteOrder order_;
  std::vector<std::uint8_t> bytes_;
};

// The copy's format block (see MakeCorrectedHeader).
std::vector<std::uint8_t> CopyFormatBlock(const TWaveInfo& source) {
  const TWaveHeader& h = source.Header;
  std::vector<std::uint8_t> block;
  if (h.FormatTag == kFormatPcm) {
    block.resize(kBasicFmtSize);
  } else {
    block = source.FmtBlock;
    const bool extensible = h.FormatTag == kFormatExtensible && block.size() >= kExtensibleFmtSize;
    if (!extensible && block.size() < kFmtWithExtensionSize) {
      // Every coding but PCM has an extension size, 0 when nothing follows.
      block.resize(kFmtWithExtensionSize);
      StoreField(block.data(), kFmtExtensionSize, 0, source.Order);
    }
  }
  // The basic fields as loaded: the source's, with a block align of 0 as
  // the value it stood for.
  std::uint8_t* p = block.data();
  StoreField(p, kFmtFormatTag, h.FormatTag, source.Order);
  StoreField(p, kFmtChannels, h.Channels, source.Order);
  StoreField(p, kFmtSampleRate, h.SampleRate, source.Order);
  StoreField(p, kFmtByteRate, h.ByteRate, source.Order);  // the source's value, as it stood
  StoreField(p, kFmtBlockAlign, h.BlockAlign, source.Order);
  StoreField(p, kFmtBitsPerSample, h.BitsPerSample, source.Order);
  return block;
}

}  // namespace

std::vector<std::uint8_t> MakeCorrectedHeader(const TWaveInfo& source, const TCorrectionPlan& plan,
                                              std::uint64_t trailing, const std::vector<std::uint8_t>& bext) {
  const std::vector<std::uint8_t> fmt = CopyFormatBlock(source);
  const bool fact = !IsPcmCoding(source);
  // What the RIFF size counts: "WAVE", the chunks, the data and its pad.
  std::uint64_t riffSize = 4 + kChunkHeaderSize + PaddedSize(fmt.size()) +
                           (fact ? kChunkHeaderSize + kFactBodySize : 0) +
                           (bext.empty() ? 0 : kChunkHeaderSize + PaddedSize(bext.size())) + kChunkHeaderSize +
                           PaddedSize(plan.NewSize) + trailing;
  const bool rf64 = riffSize > kMaxChunkSize;
  if (rf64) {
    if (source.Order == TByteOrder::Big)
      throw ETooLargeForRifx(plan.NewSize);
    riffSize += kChunkHeaderSize + kDs64BodySize;
  }

  THeaderBuilder b(source.Order);
  if (rf64) {
    b.Tag(kRf64Tag);
    b.U32(kSizeInDs64);
    b.Tag(kWaveTag);
    b.Tag(kDs64Tag);
    b.U32(kDs64BodySize);
    b.U64(riffSize);
    b.U64(plan.NewSize);
    b.U64(plan.NewFrames);
    b.U32(0);  // no table: no other chunk needs a 64-bit size
  } else {
    b.Tag(source.Order == TByteOrder::Big ? kRifxTag : kRiffTag);
    b.U32(riffSize);
    b.Tag(kWaveTag);
  }
  b.Chunk(kFmtTag, fmt);
  if (fact) {
    b.Tag(kFactTag);
    b.U32(kFactBodySize);
    b.U32(std::min<std::uint64_t>(plan.NewFrames, kMaxChunkSize));
  }
  if (!bext.empty()) b.Chunk(kBextTag, bext);
  b.Tag(kDataTag);
  b.U32(rf64 ? kSizeInDs64 : plan.NewSize);
  return b.Take();
}

}  // namespace wave
