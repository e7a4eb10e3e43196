// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/SmoothEdits.h"

#include "platform/FileStream.h"
#include "wave/format/SampleDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace wave {
namespace {

// Each track's window reader holds at least this much of its samples.
constexpr std::size_t kWindowBufferBytes = std::size_t{256} << 10;

// Edits at least this many windows apart have their windows' steps worked
// out window by window; closer ones have every frame's step worked out once.
constexpr std::uint64_t kSparseSpacing = 8;

// Edits at least this many bytes apart have their windows read one by one;
// closer ones are read with the frames between them in large blocks, since
// one read costs about what copying this much more does.
constexpr std::uint64_t kReadAloneSpacing = std::uint64_t{64} << 10;

// Sets out[i - first], for frames i = first..last, to the sum over channels
// of |x[i + 1] - x[i + back]|, frames counted from `data`'s first. Integer
// samples are summed as integers and scaled once: every term and partial
// sum is a small multiple of 1 / full scale, so the result is the same
// double as the sum of scaled terms, at a fraction of the work.
// Channels is the channel count where it is known when compiled (mono and
// stereo, most files), 0 where it is not.
template <TSampleKind Kind, TByteOrder Order, std::size_t Channels>
void SetSteps(const std::uint8_t* data, std::size_t frame, std::size_t runtimeChannels, std::uint64_t first,
              std::uint64_t last, int back, double* out) {
  const std::size_t channels = Channels ? Channels : runtimeChannels;
  const std::size_t bytes = frame / channels;
  for (std::uint64_t i = first; i <= last; ++i) {
    const std::uint8_t* after = data + (i + 1) * frame;
    const std::uint8_t* other = data + static_cast<std::size_t>(static_cast<std::int64_t>(i) + back) * frame;
    if constexpr (kIsFloat<Kind>) {
      double sum = 0;
      for (std::size_t c = 0; c < channels; ++c)
        sum += std::fabs(DecodeSample<Kind, Order>(after + c * bytes) - DecodeSample<Kind, Order>(other + c * bytes));
      out[i - first] = sum;
    } else {
      std::int64_t sum = 0;
      for (std::size_t c = 0; c < channels; ++c) {
        const std::int64_t step = IntegerSample<Kind, Order>(after + c * bytes) - IntegerSample<Kind, Order>(other + c * bytes);
        sum += step < 0 ? -step : step;
      }
      out[i - first] = static_cast<double>(sum) / kFullScale<Kind>;
    }
  }
}

template <TSampleKind Kind, TByteOrder Order>
void SetStepsOfOrder(const std::uint8_t* data, std::size_t frame, std::size_t channels, std::uint64_t first,
                     std::uint64_t last, int back, double* out) {
  if (channels == 2) SetSteps<Kind, Order, 2>(data, frame, channels, first, last, back, out);
  else if (channels == 1) SetSteps<Kind, Order, 1>(data, frame, channels, first, last, back, out);
  else SetSteps<Kind, Order, 0>(data, frame, channels, first, last, back, out);
}

// A track's samples, read forward through a buffer of its own: the frames
// of each window (and those just before and after it, which the costs
// need), each read once.
class TTrackWindows {
public:
  TTrackWindows(const TTrackSource& track, TSampleKind kind, bool lengthen, std::uint64_t windowFrames,
                std::uint64_t spacingFrames)
      : info_(*track.Info),
        stream_(track.Path, platform::TFileStream::Mode::OpenRead),
        kind_(kind),
        frame_(info_.Header.BlockAlign),
        channels_(info_.Header.Channels),
        total_(info_.DataSize / frame_),
        back_(lengthen ? 0 : -1) {
    buffer_.resize(std::max<std::size_t>(kWindowBufferBytes, static_cast<std::size_t>(2 * (windowFrames + 3) * frame_)));
    // Edits far apart compared with their windows: each window's steps
    // alone, rather than those of the frames between them too; and where
    // they are far apart in bytes as well, each window read alone.
    sparse_ = spacingFrames >= kSparseSpacing * (2 * windowFrames + 3);
    readAlone_ = sparse_ && spacingFrames * frame_ >= kReadAloneSpacing;
  }

  // Each frame's step, first to last: lengthening |x[i+1] - x[i]|,
  // shortening |x[i+1] - x[i-1]|. Valid until the next call.
  const double* Steps(std::uint64_t first, std::uint64_t last) {
    Window(first, last);
    if (!sparse_) return steps_.data() + (first - bufferFirst_);
    if (scratch_.size() < last - first + 1) scratch_.resize(last - first + 1);
    SetStepsOf(first - bufferFirst_, last - bufferFirst_, scratch_.data());
    return scratch_.data();
  }

private:
  // Makes frames first - 1 to last + 1 (as far as the file has them) stand
  // in the buffer.
  void Window(std::uint64_t first, std::uint64_t last) {
    const std::uint64_t from = first > 0 ? first - 1 : 0;
    const std::uint64_t to = std::min(last + 1, total_ - 1);
    if (from >= bufferFirst_ && to < bufferFirst_ + bufferFrames_) return;
    const std::uint64_t capacity = buffer_.size() / frame_;
    const std::uint64_t wanted = readAlone_ ? to - from + 1 : capacity;
    bufferFirst_ = from;
    bufferFrames_ = std::min({wanted, capacity, total_ - from});
    stream_.Seek(info_.DataStart() + static_cast<std::int64_t>(from * frame_));
    stream_.ReadBuffer(buffer_.data(), static_cast<std::int64_t>(bufferFrames_ * frame_));
    if (sparse_) return;
    // Windows close together share most frames: every step in the buffer
    // is worked out once, in one pass.
    // The buffer's first and last frames have no step here; no window reads them.
    if (steps_.size() < bufferFrames_) steps_.resize(bufferFrames_);
    const std::uint64_t firstStep = back_ < 0 ? 1 : 0;
    if (bufferFrames_ >= firstStep + 2) SetStepsOf(firstStep, bufferFrames_ - 2, steps_.data() + firstStep);
  }

  // Steps of buffer frames from to to (counted from the buffer's first).
  void SetStepsOf(std::uint64_t from, std::uint64_t to, double* out) const {
    const std::uint8_t* data = buffer_.data();
    const int back = back_;
    WithKindAndOrder(kind_, info_.Order, [&]<TSampleKind Kind, TByteOrder Order>() {
      SetStepsOfOrder<Kind, Order>(data, frame_, channels_, from, to, back, out);
    });
  }

  const TWaveInfo& info_;
  platform::TFileStream stream_;
  TSampleKind kind_;
  std::size_t frame_;
  std::size_t channels_;
  std::uint64_t total_;
  int back_;  // the frame a step is taken from, after x[i+1]: x[i] or x[i-1]
  std::vector<std::uint8_t> buffer_;
  std::vector<double> steps_;  // each buffer frame's step, where edits are close
  std::vector<double> scratch_;  // a window's steps, where they are far apart
  bool sparse_ = false;
  bool readAlone_ = false;
  std::uint64_t bufferFirst_ = 0;
  std::uint64_t bufferFrames_ = 0;
};

// The cost summed over the tracks of a take.
class TTakeCost : public TEditCost {
public:
  void Add(std::unique_ptr<TTrackWindows> track) { tracks_.push_back(std::move(track)); }
  bool Empty() const { return tracks_.empty(); }

  const double* Costs(std::uint64_t first, std::uint64_t last) override {
    if (tracks_.size() == 1) return tracks_.front()->Steps(first, last);
    sum_.assign(last - first + 1, 0.0);
    for (auto& t : tracks_) {
      const double* steps = t->Steps(first, last);
      for (std::uint64_t i = 0; i <= last - first; ++i) sum_[i] += steps[i];
    }
    return sum_.data();
  }

private:
  std::vector<std::unique_ptr<TTrackWindows>> tracks_;
  std::vector<double> sum_;
};

}  // namespace

TEditFrames PlaceEdits(const TCorrectionPlan& plan, std::uint64_t window, TEditCost& cost) {
  const bool lengthen = plan.Lengthen;
  // A left-out frame keeps a kept frame between it and the one before, so
  // that each cost is that of the frames really beside it.
  const std::uint64_t gap = lengthen ? 1 : 2;
  // The frames whose cost is defined.
  const std::uint64_t firstDefined = lengthen ? 0 : 1;
  if (plan.K == 0 || plan.Total < firstDefined + 2 || (!lengthen && plan.S == 0)) return TEditFrames(plan);
  const std::uint64_t lastDefined = plan.Total - 2;
  window = std::min(window, kMaxSmoothWindow);

  std::vector<std::int16_t> offsets(plan.K, 0);
  std::optional<std::uint64_t> previous;
  TEditCursor line{TEditFrames(plan)};
  for (std::uint64_t g = 0; g < plan.K; ++g) {
    const std::uint64_t even = line.Frame();
    line.Next();
    std::uint64_t lo = std::max(even >= window ? even - window : 0, firstDefined);
    if (previous) lo = std::max(lo, *previous + gap);
    // Leaving the next edit its even frame keeps every later window open.
    std::uint64_t hi = std::min(even + window, lastDefined);
    if (!line.Done()) hi = std::min(hi, line.Frame() - gap);
    std::uint64_t chosen = even;
    if (lo <= hi) {
      const double* costs = cost.Costs(lo, hi);
      const std::uint64_t count = hi - lo + 1;
      // The smallest cost; then, of the frames that have it, the nearest to
      // the even one, and of two as near the earlier, which comes first. A
      // cost that is not a number (a NaN sample) is never the smallest.
      double best = std::numeric_limits<double>::infinity();
      for (std::uint64_t j = 0; j < count; ++j)
        if (costs[j] < best) best = costs[j];
      std::uint64_t bestDistance = std::numeric_limits<std::uint64_t>::max();
      for (std::uint64_t j = 0; j < count; ++j) {
        if (!(costs[j] == best)) continue;
        const std::uint64_t i = lo + j;
        const std::uint64_t distance = i > even ? i - even : even - i;
        if (distance < bestDistance) {
          chosen = i;
          bestDistance = distance;
        }
      }
    }
    offsets[g] = static_cast<std::int16_t>(static_cast<std::int64_t>(chosen) - static_cast<std::int64_t>(even));
    previous = chosen;
  }
  return TEditFrames::Moved(plan, std::move(offsets));
}

TEditFrames PlaceSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window, const platform::TProgress& progress) {
  window = std::min(window, kMaxSmoothWindow);
  TTakeCost cost;
  const std::uint64_t spacing = plan.Lengthen ? plan.S : plan.S + 1;
  for (const TTrackSource& t : tracks)
    if (const auto kind = SampleKindOf(*t.Info))
      cost.Add(std::make_unique<TTrackWindows>(t, *kind, plan.Lengthen, window, spacing));
  if (cost.Empty()) return TEditFrames(plan);

  // Progress is told between windows, through the cost.
  class TReporting : public TEditCost {
  public:
    TReporting(TEditCost& inner, const platform::TProgress& progress, std::uint64_t k)
        : inner_(inner), progress_(progress), k_(k) {}
    const double* Costs(std::uint64_t first, std::uint64_t last) override {
      if (progress_ && ++windows_ % 4096 == 0) progress_(windows_, k_);
      return inner_.Costs(first, last);
    }

  private:
    TEditCost& inner_;
    const platform::TProgress& progress_;
    std::uint64_t k_;
    std::uint64_t windows_ = 0;
  } reporting(cost, progress, plan.K);
  return PlaceEdits(plan, window, reporting);
}

}  // namespace wave
