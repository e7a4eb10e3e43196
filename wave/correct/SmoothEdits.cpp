// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/SmoothEdits.h"

#include "platform/FileStream.h"
#include "wave/format/SampleDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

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
  if constexpr (!kIsFloat<Kind> && Channels != 0) {
    // Integer samples of a channel count known when compiled: each frame
    // decoded once, as it passes through the frames a step is taken from.
    // Samples of up to 24 bits on up to two channels sum below 2^26, in 32
    // bits; their sums are made to doubles in a pass of their own, which
    // the compiler does several at a time.
    constexpr bool kNarrow = Kind != TSampleKind::Signed32 && Channels <= 2;
    using TSample = std::conditional_t<kNarrow, std::int32_t, std::int64_t>;
    using TRow = std::array<TSample, Channels>;
    const auto decode = [&](std::uint64_t i, TRow& row) {
      const std::uint8_t* p = data + i * frame;
      for (std::size_t c = 0; c < Channels; ++c) row[c] = static_cast<TSample>(IntegerSample<Kind, Order>(p + c * bytes));
    };
    const auto sum = [](const TRow& after, const TRow& other) {
      TSample total = 0;
      for (std::size_t c = 0; c < Channels; ++c) {
        const TSample d = after[c] - other[c];
        total += d < 0 ? -d : d;
      }
      return total;
    };
    constexpr std::size_t kPiece = 256;
    std::array<TSample, kPiece> sums;
    const auto steps = [&]<bool FromBefore>() {
      TRow before{}, at{}, after{};
      if constexpr (FromBefore) decode(first - 1, before);
      decode(first, at);
      for (std::uint64_t piece = first; piece <= last; piece += kPiece) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, last - piece + 1));
        for (std::size_t j = 0; j < n; ++j) {
          decode(piece + j + 1, after);
          if constexpr (FromBefore) {
            sums[j] = sum(after, before);
            before = at;
          } else {
            sums[j] = sum(after, at);
          }
          at = after;
        }
        double* to = out + (piece - first);
        for (std::size_t j = 0; j < n; ++j) to[j] = static_cast<double>(sums[j]) / kFullScale<Kind>;
      }
    };
    if (back == 0) steps.template operator()<false>();
    else steps.template operator()<true>();
    return;
  }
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

// The cost summed over the channels of each track that can be decoded;
// empty where none can.
TTakeCost CostOfTracks(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan, std::uint64_t window) {
  TTakeCost cost;
  const std::uint64_t spacing = plan.Lengthen ? plan.S : plan.S + 1;
  for (const TTrackSource& t : tracks)
    if (const auto kind = SampleKindOf(*t.Info))
      cost.Add(std::make_unique<TTrackWindows>(t, *kind, plan.Lengthen, window, spacing));
  return cost;
}

// A placement hands its offsets on this many edits at a time.
constexpr std::uint64_t kPlacedBatch = 4096;

// Whether PlaceInto would move any edit at all: not where the frames whose
// cost is defined are too few, nor a shortening whose groups keep no frame
// between edits.
bool CanMove(const TCorrectionPlan& plan) {
  const std::uint64_t firstDefined = plan.Lengthen ? 0 : 1;
  return plan.K != 0 && plan.Total >= firstDefined + 2 && (plan.Lengthen || plan.S != 0);
}

// A cost as a key that orders as the cost does: costs are never below 0,
// and the bits of a double from +0 to +infinity order as the numbers do;
// every NaN's bits lie at or above kNoCost, the key of "no frame yet",
// so that no NaN is ever taken for the least.
constexpr std::uint64_t kNoCost = 0x7FF0000000000001;
inline std::uint64_t CostKey(double cost) {
  std::uint64_t bits;
  std::memcpy(&bits, &cost, sizeof bits);
  return bits;
}

// The first frame of least cost in one direction from a start, and its key.
struct TNearestLeast {
  std::uint64_t Key = kNoCost;
  std::uint64_t Frame = 0;
};

// Frames `from`, `from` + step, ... while within lo..hi (their costs at
// costs[frame - lo]), step +1 or -1; with no branch on the costs, which with
// noise would be mispredicted half the time.
inline TNearestLeast NearestLeast(const double* costs, std::uint64_t lo, std::uint64_t hi, std::uint64_t from, int step) {
  TNearestLeast least;
  for (auto i = static_cast<std::int64_t>(from); i >= static_cast<std::int64_t>(lo) && i <= static_cast<std::int64_t>(hi);
       i += step) {
    const std::uint64_t key = CostKey(costs[static_cast<std::uint64_t>(i) - lo]);
    const bool less = key < least.Key;
    least.Key = less ? key : least.Key;
    least.Frame = less ? static_cast<std::uint64_t>(i) : least.Frame;
  }
  return least;
}

// Adds each edit's offset from its even frame to `sink`, a batch of
// kPlacedBatch at a time (where CanMove allows a placement).
void PlaceInto(const TCorrectionPlan& plan, std::uint64_t window, TEditCost& cost, TPlacementSink& sink) {
  const bool lengthen = plan.Lengthen;
  // A left-out frame keeps a kept frame between it and the one before, so
  // that each cost is that of the frames really beside it.
  const std::uint64_t gap = lengthen ? 1 : 2;
  // The frames whose cost is defined.
  const std::uint64_t firstDefined = lengthen ? 0 : 1;
  const std::uint64_t lastDefined = plan.Total - 2;
  window = std::min(window, kMaxSmoothWindow);

  std::array<std::int16_t, kPlacedBatch> batch;
  std::size_t batched = 0;
  std::optional<std::uint64_t> previous;
  const TEditFrames evenLine(plan);
  TEditCursor line(evenLine);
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
      // The smallest cost; then, of the frames that have it, the nearest to
      // the even one, and of two as near the earlier, which comes first. A
      // cost that is not a number (a NaN sample) is never the smallest.
      const TNearestLeast left = NearestLeast(costs, lo, hi, std::min(even, hi), -1);
      const TNearestLeast right = NearestLeast(costs, lo, hi, std::max(even + 1, lo), +1);
      if (left.Key < right.Key || (left.Key == right.Key && left.Key != kNoCost && even - left.Frame <= right.Frame - even))
        chosen = left.Frame;
      else if (right.Key != kNoCost)
        chosen = right.Frame;
    }
    batch[batched++] = static_cast<std::int16_t>(static_cast<std::int64_t>(chosen) - static_cast<std::int64_t>(even));
    previous = chosen;
    if (batched == kPlacedBatch) {
      sink.Add(batch.data(), batched);
      batched = 0;
    }
  }
  sink.Add(batch.data(), batched);
}

}  // namespace

TEditFrames PlaceEdits(const TCorrectionPlan& plan, std::uint64_t window, TEditCost& cost) {
  if (!CanMove(plan)) return TEditFrames(plan);
  class TCollected : public TPlacementSink {
  public:
    void Add(const std::int16_t* offsets, std::size_t count) override { All.insert(All.end(), offsets, offsets + count); }
    std::vector<std::int16_t> All;
  } collected;
  collected.All.reserve(plan.K);
  PlaceInto(plan, window, cost, collected);
  return TEditFrames::Moved(plan, std::move(collected.All));
}

TEditFrames PlaceSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window, const platform::TProgress& progress) {
  window = std::min(window, kMaxSmoothWindow);
  TTakeCost cost = CostOfTracks(tracks, plan, window);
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

TEditFrames StartSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window) {
  window = std::min(window, kMaxSmoothWindow);
  if (!CanMove(plan) || std::none_of(tracks.begin(), tracks.end(), [](const TTrackSource& t) {
        return CanDecodeSamples(*t.Info);
      }))
    return TEditFrames(plan);
  // The thread keeps its own copies of what it reads: the caller's may be
  // gone before the edits are.
  std::vector<TWaveInfo> infos;
  std::vector<platform::TPath> paths;
  for (const TTrackSource& t : tracks) {
    infos.push_back(*t.Info);
    paths.push_back(t.Path);
  }
  return TEditFrames::Placing(plan, window, [plan, window, infos = std::move(infos), paths = std::move(paths)](
                                                TPlacementSink& sink) {
    std::vector<TTrackSource> own;
    for (std::size_t t = 0; t < infos.size(); ++t) own.push_back({&infos[t], paths[t]});
    TTakeCost cost = CostOfTracks(own, plan, window);
    PlaceInto(plan, window, cost, sink);
  });
}

}  // namespace wave
