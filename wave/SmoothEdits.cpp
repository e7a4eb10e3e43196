// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/SmoothEdits.h"

#include "platform/FileStream.h"
#include "wave/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace wave {
namespace {

constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kFloatTag = 3;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;

// Each track's window reader holds at least this much of its samples.
constexpr std::size_t kWindowBufferBytes = std::size_t{256} << 10;

// Edits at least this many windows apart have their windows' steps worked
// out window by window; closer ones have every frame's step worked out once.
constexpr std::uint64_t kSparseSpacing = 8;

// Edits at least this many bytes apart have their windows read one by one;
// closer ones are read with the frames between them in large blocks, since
// one read costs about what copying this much more does.
constexpr std::uint64_t kReadAloneSpacing = std::uint64_t{64} << 10;

enum class TSampleKind { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

std::optional<TSampleKind> SampleKindOf(const TWaveInfo& info) {
  const TWaveHeader& h = info.Header;
  const std::uint16_t tag = h.FormatTag == kExtensibleTag ? info.SubFormatTag : h.FormatTag;
  if (h.Channels == 0 || h.BlockAlign == 0 || h.BlockAlign % h.Channels != 0) return std::nullopt;
  const int bytes = h.BlockAlign / h.Channels;
  if (tag == kPcmTag) {
    switch (bytes) {
      case 1: return TSampleKind::Unsigned8;
      case 2: return TSampleKind::Signed16;
      case 3: return TSampleKind::Signed24;
      case 4: return TSampleKind::Signed32;
      default: return std::nullopt;
    }
  }
  if (tag == kFloatTag && bytes == 4) return TSampleKind::Float32;
  if (tag == kFloatTag && bytes == 8) return TSampleKind::Float64;
  return std::nullopt;
}

// One sample at `p`, scaled so that full scale is 1.
template <TSampleKind Kind, TByteOrder Order>
double Decode(const std::uint8_t* p) {
  if constexpr (Kind == TSampleKind::Unsigned8) {
    return (static_cast<int>(p[0]) - 128) / 128.0;
  } else if constexpr (Kind == TSampleKind::Signed16) {
    return static_cast<std::int16_t>(LoadU16(p, Order)) / 32768.0;
  } else if constexpr (Kind == TSampleKind::Signed24) {
    const std::uint32_t b = Order == TByteOrder::Little ? p[0] | (p[1] << 8) | (p[2] << 16)
                                                        : p[2] | (p[1] << 8) | (p[0] << 16);
    return (static_cast<std::int32_t>(b << 8) >> 8) / 8388608.0;  // sign from bit 23
  } else if constexpr (Kind == TSampleKind::Signed32) {
    return static_cast<std::int32_t>(LoadU32(p, Order)) / 2147483648.0;
  } else if constexpr (Kind == TSampleKind::Float32) {
    const std::uint32_t bits = LoadU32(p, Order);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else {
    const std::uint64_t bits = LoadU64(p, Order);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
}

// An integer sample at `p` as it is stored (8-bit as signed), and the value
// of full scale.
template <TSampleKind Kind, TByteOrder Order>
std::int64_t Integer(const std::uint8_t* p) {
  if constexpr (Kind == TSampleKind::Unsigned8) {
    return static_cast<int>(p[0]) - 128;
  } else if constexpr (Kind == TSampleKind::Signed16) {
    return static_cast<std::int16_t>(LoadU16(p, Order));
  } else if constexpr (Kind == TSampleKind::Signed24) {
    const std::uint32_t b = Order == TByteOrder::Little ? p[0] | (p[1] << 8) | (p[2] << 16)
                                                        : p[2] | (p[1] << 8) | (p[0] << 16);
    return static_cast<std::int32_t>(b << 8) >> 8;  // sign from bit 23
  } else {
    return static_cast<std::int32_t>(LoadU32(p, Order));
  }
}

template <TSampleKind Kind>
constexpr double kFullScale = Kind == TSampleKind::Unsigned8  ? 128.0
                              : Kind == TSampleKind::Signed16 ? 32768.0
                              : Kind == TSampleKind::Signed24 ? 8388608.0
                                                              : 2147483648.0;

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
    if constexpr (Kind == TSampleKind::Float32 || Kind == TSampleKind::Float64) {
      double sum = 0;
      for (std::size_t c = 0; c < channels; ++c)
        sum += std::fabs(Decode<Kind, Order>(after + c * bytes) - Decode<Kind, Order>(other + c * bytes));
      out[i - first] = sum;
    } else {
      std::int64_t sum = 0;
      for (std::size_t c = 0; c < channels; ++c) {
        const std::int64_t step = Integer<Kind, Order>(after + c * bytes) - Integer<Kind, Order>(other + c * bytes);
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

bool CanDecodeSamples(const TWaveInfo& info) { return SampleKindOf(info).has_value(); }

namespace {

template <TSampleKind Kind, TByteOrder Order>
void AddMonoOf(const std::uint8_t* data, std::size_t frames, std::size_t frame, std::size_t channels, float* out) {
  const std::size_t bytes = frame / channels;
  const double scale = 1.0 / static_cast<double>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += Decode<Kind, Order>(data + f * frame + c * bytes);
    out[f] += static_cast<float>(sum * scale);
  }
}

}  // namespace

void AddMonoFrames(const TWaveInfo& info, const std::uint8_t* data, std::size_t frames, float* out) {
  const std::optional<TSampleKind> kind = SampleKindOf(info);
  if (!kind) return;
  WithKindAndOrder(*kind, info.Order, [&]<TSampleKind Kind, TByteOrder Order>() {
    AddMonoOf<Kind, Order>(data, frames, info.Header.BlockAlign, info.Header.Channels, out);
  });
}

TEditFrames PlaceSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window, const TPlacementProgress& progress) {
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
    TReporting(TEditCost& inner, const TPlacementProgress& progress, std::uint64_t k)
        : inner_(inner), progress_(progress), k_(k) {}
    const double* Costs(std::uint64_t first, std::uint64_t last) override {
      if (progress_ && ++windows_ % 4096 == 0) progress_(windows_, k_);
      return inner_.Costs(first, last);
    }

  private:
    TEditCost& inner_;
    const TPlacementProgress& progress_;
    std::uint64_t k_;
    std::uint64_t windows_ = 0;
  } reporting(cost, progress, plan.K);
  return PlaceEdits(plan, window, reporting);
}

}  // namespace wave
