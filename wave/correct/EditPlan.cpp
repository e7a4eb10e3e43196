// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/EditPlan.h"

#include "platform/Errors.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace wave {
namespace {

constexpr std::uint32_t kMillisecondsPerSecond = 1000;

// Products of two 64-bit counts, exact.
__extension__ typedef unsigned __int128 TProduct;

// The counts for `k` frames to repeat (lengthen) or leave out; k > 0.
// `asked` names the correction for a refusal.
TCorrectionPlan PlanCounts(const TWaveInfo& source, bool lengthen, std::uint64_t k, const QString& asked) {
  const TWaveHeader& header = source.Header;
  TCorrectionPlan plan;
  plan.Lengthen = lengthen;
  plan.K = k;
  const std::uint64_t blockAlign = header.BlockAlign;
  plan.Total = platform::DivideOrRaise<std::uint64_t>(source.DataSize, blockAlign, ZeroBlockAlignText());
  if (const std::optional<QString> coding = PackedCodingName(source)) throw EPackedCoding(*coding);
  // Lengthening repeats each frame once at most; shortening keeps a frame.
  if (lengthen ? plan.K > plan.Total : plan.K >= plan.Total)
    throw ECorrectionBeyondSource(asked, lengthen, plan.K, plan.Total);

  const std::uint64_t perEdit = plan.Total / plan.K;  // >= 1
  plan.S = plan.Lengthen ? perEdit : perEdit - 1;
  plan.Partial = source.DataSize - plan.Total * blockAlign;
  const std::uint64_t changed = blockAlign * plan.K;
  plan.NewSize = plan.Lengthen ? source.DataSize + changed : source.DataSize - changed;
  plan.NewFrames = plan.Lengthen ? plan.Total + plan.K : plan.Total - plan.K;
  return plan;
}

}  // namespace

TCorrectionPlan PlanCorrection(const TWaveInfo& source, std::int32_t n) {
  const std::uint64_t framesPerMs = source.Header.SampleRate / kMillisecondsPerSecond;
  // |n| in 64 bits, so the most negative correction has a magnitude too.
  const auto magnitude = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(n)));
  const std::uint64_t k = framesPerMs * magnitude;
  if (k == 0) throw platform::EDivByZero(ZeroCorrectionText(n, source.Header.SampleRate));
  return PlanCounts(source, n >= 0, k, MillisecondsAskedText(n, k));
}

TCorrectionPlan PlanFrames(const TWaveInfo& source, std::int64_t k) {
  if (k == 0) throw platform::EDivByZero(ZeroFramesText());
  const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  return PlanCounts(source, k > 0, magnitude, FramesAskedText(k));
}

std::uint64_t EvenEditFrame(const TCorrectionPlan& plan, std::uint64_t g) {
  return static_cast<std::uint64_t>(TProduct{g + 1} * plan.Total / plan.K) - 1;
}

TEditFrames TEditFrames::Moved(const TCorrectionPlan& plan, std::vector<std::int16_t> offsets) {
  TEditFrames edits(plan);
  // All offsets 0 is even placement, which needs no list.
  if (std::any_of(offsets.begin(), offsets.end(), [](std::int16_t o) { return o != 0; }))
    edits.offsets_ = std::move(offsets);
  return edits;
}

std::uint64_t TEditFrames::At(std::uint64_t g) const {
  const std::uint64_t even = EvenEditFrame(plan_, g);
  return offsets_.empty() ? even : even + static_cast<std::uint64_t>(static_cast<std::int64_t>(offsets_[g]));
}

std::uint64_t TEditFrames::EditsBefore(std::uint64_t p) const {
  if (p >= plan_.Total) return plan_.K;
  if (Even()) {
    // Edit g is before p when floor((g + 1) T / K) <= p, that is when
    // g + 1 < (p + 1) K / T: ceil((p + 1) K / T) - 1 of them.
    const TProduct scaled = TProduct{p + 1} * plan_.K;
    return static_cast<std::uint64_t>((scaled + plan_.Total - 1) / plan_.Total) - 1;
  }
  // The first edit at p or later.
  std::uint64_t lo = 0;
  std::uint64_t hi = plan_.K;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (At(mid) < p) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::uint64_t TEditFrames::MapFrame(std::uint64_t p) const {
  const std::uint64_t moved = MapEnd(p);
  // Only a left-out last frame (and left-out frames just before it) can
  // land past the copy's last frame.
  if (!plan_.Lengthen && p < plan_.Total) return std::min(moved, plan_.NewFrames - 1);
  return moved;
}

std::uint64_t TEditFrames::MapLastFrame(std::uint64_t last, std::uint64_t firstInCopy) const {
  const std::uint64_t end = MapEnd(last + 1);
  return end == 0 ? firstInCopy : std::max(end - 1, firstInCopy);
}

}  // namespace wave
