// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/EditPlan.h"

#include "platform/Errors.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <stdexcept>
#include <mutex>
#include <thread>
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

TCorrectionPlan PlanUnchanged(const TWaveInfo& source) {
  TCorrectionPlan plan;
  plan.Total = platform::DivideOrRaise<std::uint64_t>(source.DataSize, source.Header.BlockAlign, ZeroBlockAlignText());
  plan.S = plan.Total;
  plan.Partial = source.DataSize - plan.Total * source.Header.BlockAlign;
  plan.NewSize = source.DataSize;
  plan.NewFrames = plan.Total;
  return plan;
}

std::uint64_t EvenEditFrame(const TCorrectionPlan& plan, std::uint64_t g) {
  return static_cast<std::uint64_t>(TProduct{g + 1} * plan.Total / plan.K) - 1;
}

// The offsets of a placement, shared by every copy of its TEditFrames;
// with the thread that works them out, while it is at work. Offsets that
// all fit in a byte are kept in one: a dense correction has millions.
class TPlacement : public TPlacementSink {
public:
  // A placement already made.
  explicit TPlacement(const std::vector<std::int16_t>& offsets) : TPlacement(offsets.size(), Widest(offsets)) {
    Add(offsets.data(), offsets.size());
  }

  // Starts `place` on a thread of its own.
  TPlacement(std::uint64_t k, std::uint64_t widest, TPlacer place) : TPlacement(k, widest) {
    thread_ = std::thread([this, place = std::move(place)] {
      try {
        place(*this);
      } catch (const TAbandoned&) {
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      const std::lock_guard lock(mutex_);
      ended_.store(true, std::memory_order_release);
      changed_.notify_all();
    });
  }

  ~TPlacement() override {
    abandoned_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }

  void Add(const std::int16_t* offsets, std::size_t count) override {
    if (abandoned_.load(std::memory_order_relaxed)) throw TAbandoned{};
    const std::uint64_t placed = placed_.load(std::memory_order_relaxed);
    if (count > k_ - placed) throw std::logic_error("a placement gave more offsets than edits");
    if (!narrow_.empty()) std::copy(offsets, offsets + count, narrow_.begin() + static_cast<std::ptrdiff_t>(placed));
    else std::copy(offsets, offsets + count, wide_.begin() + static_cast<std::ptrdiff_t>(placed));
    const std::lock_guard lock(mutex_);
    placed_.store(placed + count, std::memory_order_release);
    changed_.notify_all();
  }

  const std::int8_t* Narrow() const { return narrow_.empty() ? nullptr : narrow_.data(); }
  const std::int16_t* Wide() const { return wide_.empty() ? nullptr : wide_.data(); }

  // Offset g, once every offset is placed.
  std::int64_t At(std::uint64_t g) {
    if (PlacedNow() < k_) PlacedBeyond(k_ - 1);
    return narrow_.empty() ? wide_[g] : narrow_[g];
  }

  std::uint64_t PlacedNow() const { return placed_.load(std::memory_order_acquire); }

  // Once edit g is placed (or all are), how many are; raises the failure of
  // a placement that ended before placing edit g, or that placed too few.
  std::uint64_t PlacedBeyond(std::uint64_t g) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return PlacedNow() > g || ended_.load(std::memory_order_acquire); });
    if (PlacedNow() > g) return PlacedNow();
    if (failure_) std::rethrow_exception(failure_);
    throw std::logic_error("a placement ended before placing every edit");
  }

private:
  struct TAbandoned {};

  TPlacement(std::uint64_t k, std::uint64_t widest) : k_(k) {
    if (widest <= std::numeric_limits<std::int8_t>::max()) narrow_.resize(k);
    else wide_.resize(k);
  }

  static std::uint64_t Widest(const std::vector<std::int16_t>& offsets) {
    std::uint64_t widest = 0;
    for (const std::int16_t o : offsets) widest = std::max<std::uint64_t>(widest, static_cast<std::uint64_t>(std::abs(o)));
    return widest;
  }

  std::uint64_t k_;
  std::vector<std::int8_t> narrow_;
  std::vector<std::int16_t> wide_;
  std::atomic<std::uint64_t> placed_{0};
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::exception_ptr failure_;
  // Set under mutex_, so that no waiter misses it; atomic as well, as the
  // count beside it is: ThreadSanitizer once reported the waiter's read of
  // a plain flag against this write.
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

TEditFrames TEditFrames::Moved(const TCorrectionPlan& plan, std::vector<std::int16_t> offsets) {
  TEditFrames edits(plan);
  // All offsets 0 is even placement, which needs no list.
  if (std::any_of(offsets.begin(), offsets.end(), [](std::int16_t o) { return o != 0; }))
    edits.placement_ = std::make_shared<TPlacement>(offsets);
  return edits;
}

TEditFrames TEditFrames::Placing(const TCorrectionPlan& plan, std::uint64_t widest, TPlacer place) {
  TEditFrames edits(plan);
  edits.placement_ = std::make_shared<TPlacement>(plan.K, widest, std::move(place));
  return edits;
}

const std::int8_t* TEditFrames::NarrowOffsets() const { return placement_ ? placement_->Narrow() : nullptr; }
const std::int16_t* TEditFrames::WideOffsets() const { return placement_ ? placement_->Wide() : nullptr; }

std::uint64_t TEditFrames::PlacedNow() const { return placement_ ? placement_->PlacedNow() : plan_.K; }

std::uint64_t TEditFrames::PlacedBeyond(std::uint64_t g) const {
  return placement_ ? placement_->PlacedBeyond(g) : plan_.K;
}

std::uint64_t TEditFrames::At(std::uint64_t g) const {
  const std::uint64_t even = EvenEditFrame(plan_, g);
  if (!placement_) return even;
  return even + static_cast<std::uint64_t>(placement_->At(g));
}

std::uint64_t TEditFrames::EditsBefore(std::uint64_t p) const {
  if (p >= plan_.Total || plan_.K == 0) return p >= plan_.Total ? plan_.K : 0;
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
