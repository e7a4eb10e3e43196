// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/DaySearch.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/CoarseSearch.h"
#include "align/TakeSignal.h"
#include "align/WorkerPool.h"
#include "platform/Errors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace align {
namespace {

// What the sweep learnt of one take.
struct TTakeState {
  std::exception_ptr Failure;
  TSegmentLayout Layout;
  std::uint32_t Rate = 0;
  std::vector<std::int64_t> Firsts;       // each segment's first take frame
  std::vector<std::vector<TPeak>> Peaks;  // [segment][clip]: its best match in each clip
};

struct TClipState {
  std::exception_ptr Failure;
  const std::vector<float>* Coarse = nullptr;  // its sound at the coarse rate
};

// A stretch of blocks of one clip, one job of the sweep.
struct TChunk {
  std::size_t Clip = 0;
  std::int64_t FirstOrigin = 0;
  std::size_t Blocks = 0;
};

// A segment of the batch being swept.
struct TSlot {
  std::size_t Take = 0;
  int Segment = 0;
  TPhat::TSpectrum Spectrum;
};

// The transforms of the checks, one for each size a check needs, kept
// for the worker's next.
using TCheckPhats = std::map<std::size_t, std::unique_ptr<TPhat>>;

// The coarse line of a take in a clip from the sweep's peaks, where at
// least kCoarseAgreeing of its segments (all, for a take of fewer) agree
// on one: where fewer fell into the clip, up to kCheckSegments more are
// read where the line says the two overlap and each looked for near the
// line, the slope taken as unknown, until enough agree or too few checks
// are left to reach it. Raises the take's and the clip's failures, and
// ENoCommonSound where the clip is no candidate.
TCoarse Candidate(const std::vector<wave::TTrackSource>& take, const TTakeState& state, std::size_t c,
                  const TClipState& clip, const TWorkerPool& workers, TCheckPhats& phats) {
  if (state.Failure) std::rethrow_exception(state.Failure);
  if (clip.Failure) std::rethrow_exception(clip.Failure);
  const std::vector<float>& reference = *clip.Coarse;
  TFoundSegments found;
  double best = 0;
  for (std::size_t s = 0; s < state.Peaks.size(); ++s) {
    const TPeak& peak = state.Peaks[s][c];
    best = std::max(best, peak.Score);
    found.Keep(state.Layout, state.Rate, state.Firsts[s], peak);
  }
  const std::size_t needed = std::min<std::size_t>(kCoarseAgreeing, static_cast<std::size_t>(state.Layout.Count));
  std::vector<bool> agreeing = found.Standing(needed);
  if (CountOf(agreeing) < needed) {
    const std::vector<bool> likeliest = found.Likeliest();
    if (CountOf(likeliest) == 0) throw ENoCommonSound(best);
    TCoarse line = CoarseLineThrough(found.At, found.Lag, likeliest);
    line.SlopeKnown = false;
    const double ratio = 1 + line.Line.Slope;
    const double clipSeconds = static_cast<double>(reference.size()) / kCoarseRate;
    const double from = std::clamp(-line.Line.Offset / ratio, 0.0, state.Layout.TakeSeconds);
    const double to = std::clamp((clipSeconds - line.Line.Offset) / ratio, 0.0, state.Layout.TakeSeconds);
    const double room = to - from - state.Layout.SegmentSeconds;
    std::optional<TTakeSignal> signal;
    for (int k = 0; room >= 0 && k < kCheckSegments && CountOf(agreeing) < needed; ++k) {
      // Too few checks left to reach the number needed: no candidate.
      const std::size_t onLine = CountOf(found.Likeliest());
      if (onLine < needed && static_cast<std::size_t>(kCheckSegments - k) < needed - onLine) break;
      workers.CheckStop();
      if (!signal) signal.emplace(take);
      const double start = from + room * (k + 0.5) / kCheckSegments;
      const auto first = static_cast<std::int64_t>(std::llround(start * state.Rate));
      const std::vector<float> segment = ReadSegment(*signal, state.Layout, first);
      const double middle = state.Layout.Middle(first, state.Rate);
      const double expected = (line.Line.At(middle) + static_cast<double>(first) / state.Rate) * kCoarseRate;
      const double reach = line.Uncertainty(middle) * kCoarseRate;
      const std::int64_t low = std::max(state.Layout.LowLag(), static_cast<std::int64_t>(std::floor(expected - reach)));
      const std::int64_t high =
          std::min(state.Layout.HighLag(reference.size()), static_cast<std::int64_t>(std::ceil(expected + reach)));
      if (low > high) continue;
      const std::size_t size = PowerOfTwoAtLeast(segment.size() + static_cast<std::size_t>(high - low) + 2);
      std::unique_ptr<TPhat>& phat = phats[size];
      if (!phat) phat = std::make_unique<TPhat>(size);
      found.Keep(state.Layout, state.Rate, first,
                 FindInReference(*phat, phat->Spectrum(segment.data(), segment.size()), segment.size(), reference, low, high));
      agreeing = found.Standing(needed);
    }
    if (CountOf(agreeing) < needed) throw ENoCommonSound(best);
  }
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, agreeing);
  coarse.BestScore = best;
  return coarse;
}

// The day's measurement as it goes: its inputs, what each step has learnt
// of the takes and the clips, and the progress over all of it. The steps
// run in order, each as batches of jobs on the workers.
class TDayRun {
public:
  TDayRun(const std::vector<std::vector<wave::TTrackSource>>& takes, const std::vector<TAlignReference*>& clips,
          unsigned threads, const TDayProgress& progress)
      : takes_(takes),
        clips_(clips),
        progress_(progress),
        pairs_(takes.size() * clips.size()),
        workers_(threads, [this] { Tell(); }),
        phats_(workers_.Count()),
        checkPhats_(workers_.Count()),
        clipState_(clips.size()),
        takeState_(takes.size()),
        candidates_(pairs_) {
    day_.Outcomes.assign(takes.size(), std::vector<TDayOutcome>(clips.size()));
    day_.ClipFailures.resize(clips.size());
  }

  TDayMeasurement Measure() {
    if (takes_.empty() || clips_.empty()) return std::move(day_);
    DecodeClips();
    PlanSweep();
    const std::vector<std::vector<std::size_t>> batches = BatchTakes();
    sweepTotal_ = blocksInAll_ * batches.size();
    for (const std::vector<std::size_t>& batch : batches) SweepBatch(batch);
    FindCandidates();
    MeasureCandidates();
    for (std::size_t c = 0; c < clips_.size(); ++c) day_.ClipFailures[c] = clipState_[c].Failure;
    return std::move(day_);
  }

private:
  // The progress: the clips' decoding is most of the work, then the sweep,
  // then the fine windows of the candidates.
  static constexpr std::uint64_t kParts = 1000, kDecodeShare = 700, kSweepShare = 200, kFineShare = 100;

  void Tell() {
    const std::uint64_t done = kDecodeShare * decoded_ / (kParts * clips_.size()) +
                               (sweepTotal_ ? kSweepShare * swept_ / sweepTotal_ : 0) + kFineShare * measured_ / pairs_;
    if (progress_) progress_(std::min(done, kParts), kParts, atClip_);
  }

  TPhat& PhatOf(unsigned worker) {
    if (!phats_[worker]) phats_[worker] = std::make_unique<TPhat>(CoarseBlockSize(kLongestSegment));
    return *phats_[worker];
  }

  // Each clip decoded once, to the coarse rate, several at once.
  void DecodeClips() {
    workers_.Run(clips_.size(), [&](std::size_t c, unsigned) {
      atClip_ = c;
      std::uint64_t told = 0;
      try {
        const std::vector<float>& coarse = clips_[c]->Coarse([&](std::uint64_t done, std::uint64_t total) {
          workers_.CheckStop();
          const std::uint64_t now = total ? std::min(done, total) * kParts / total : 0;
          if (now > told) decoded_ += now - told, told = now;
        });
        if (coarse.size() < kLeastCoarseSamples)
          throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(coarse.size()) / kCoarseRate,
                                 static_cast<double>(kLeastCoarseSamples) / kCoarseRate);
        clipState_[c].Coarse = &coarse;
      } catch (const platform::Exception&) {
        clipState_[c].Failure = std::current_exception();
      }
      decoded_ += kParts - told;
    });
  }

  // The sweep's blocks: every clip from the earliest lag of the longest
  // segment, each block's whole lags following the last's, in stretches.
  void PlanSweep() {
    firstChunk_.assign(clips_.size() + 1, 0);
    for (std::size_t c = 0; c < clips_.size(); ++c) {
      firstChunk_[c] = chunks_.size();
      if (!clipState_[c].Coarse) continue;
      const auto highest = static_cast<std::int64_t>(clipState_[c].Coarse->size());
      const auto blocks = static_cast<std::size_t>((highest - kLowestLag) / hop_ + 1);
      for (std::size_t b = 0; b < blocks; b += kDayChunkBlocks)
        chunks_.push_back({c, kLowestLag - 1 + static_cast<std::int64_t>(b) * hop_, std::min(kDayChunkBlocks, blocks - b)});
    }
    firstChunk_[clips_.size()] = chunks_.size();
    for (const TChunk& k : chunks_) blocksInAll_ += k.Blocks;
  }

  // The takes in batches of at most kDaySegmentBatch segments; a take
  // whose layout cannot be made keeps its failure and joins none.
  std::vector<std::vector<std::size_t>> BatchTakes() {
    std::vector<std::vector<std::size_t>> batches(1);
    std::size_t inBatch = 0;
    for (std::size_t t = 0; t < takes_.size(); ++t) {
      const wave::TWaveInfo& info = *takes_[t].front().Info;
      TTakeState& state = takeState_[t];
      state.Rate = info.Header.SampleRate;
      try {
        if (state.Rate == 0) throw platform::EDivByZero(wave::ZeroSampleRateText());
        state.Layout = SegmentLayout(wave::PlayingFrames(info), state.Rate);
      } catch (const platform::Exception&) {
        state.Failure = std::current_exception();
        continue;
      }
      const auto count = static_cast<std::size_t>(state.Layout.Count);
      if (inBatch + count > kDaySegmentBatch && inBatch > 0) batches.emplace_back(), inBatch = 0;
      batches.back().push_back(t);
      inBatch += count;
    }
    return batches;
  }

  // One batch: each take's segments read and transformed once, then every
  // clip swept once for all of them (each block transformed once), then
  // each segment's best in each clip from its clip's stretches in order.
  void SweepBatch(const std::vector<std::size_t>& batch) {
    std::vector<std::vector<TSlot>> perTake(batch.size());
    workers_.Run(batch.size(), [&](std::size_t i, unsigned worker) {
      const std::size_t t = batch[i];
      TTakeState& state = takeState_[t];
      try {
        TTakeSignal signal(takes_[t]);
        for (int s = 0; s < state.Layout.Count; ++s) {
          workers_.CheckStop();
          const std::int64_t first = state.Layout.First(s, state.Rate);
          const std::vector<float> segment = ReadSegment(signal, state.Layout, first);
          state.Firsts.push_back(first);
          perTake[i].push_back({t, s, PhatOf(worker).Spectrum(segment.data(), segment.size())});
        }
      } catch (const platform::Exception&) {
        state.Failure = std::current_exception();
        perTake[i].clear();
      }
    });
    std::vector<TSlot> searched;
    for (std::vector<TSlot>& p : perTake)
      for (TSlot& s : p) searched.push_back(std::move(s));

    std::vector<std::vector<TPeakScan>> scans(searched.size(), std::vector<TPeakScan>(chunks_.size()));
    workers_.Run(chunks_.size(), [&](std::size_t k, unsigned worker) {
      const TChunk& chunk = chunks_[k];
      atClip_ = chunk.Clip;
      TPhat& phat = PhatOf(worker);
      const std::vector<float>& reference = *clipState_[chunk.Clip].Coarse;
      std::vector<float> block(size_);
      TPhat::TSpectrum spectrum;
      for (std::size_t b = 0; b < chunk.Blocks; ++b) {
        workers_.CheckStop();
        const std::int64_t origin = chunk.FirstOrigin + static_cast<std::int64_t>(b) * hop_;
        FillBlock(reference, origin, block);
        phat.Spectrum(block.data(), block.size(), spectrum);
        for (std::size_t s = 0; s < searched.size(); ++s) {
          const TSegmentLayout& layout = takeState_[searched[s].Take].Layout;
          const std::int64_t from = std::max<std::int64_t>(1, layout.LowLag() - origin);
          const std::int64_t to = std::min(hop_, layout.HighLag(reference.size()) - origin);
          if (from > to) continue;
          scans[s][k].Add(phat.Correlate(spectrum, searched[s].Spectrum), static_cast<std::int64_t>(size_), origin, from, to);
        }
        ++swept_;
      }
    });
    for (std::size_t s = 0; s < searched.size(); ++s) {
      TTakeState& state = takeState_[searched[s].Take];
      if (state.Peaks.empty()) state.Peaks.resize(static_cast<std::size_t>(state.Layout.Count));
      for (std::size_t c = 0; c < clips_.size(); ++c) {
        TPeakScan whole;
        for (std::size_t k = firstChunk_[c]; k < firstChunk_[c + 1]; ++k) whole.Merge(scans[s][k]);
        state.Peaks[static_cast<std::size_t>(searched[s].Segment)].push_back(whole.Peak());
      }
    }
  }

  // Each pair's coarse line, where the clip is the take's candidate.
  void FindCandidates() {
    workers_.Run(pairs_, [&](std::size_t pair, unsigned worker) {
      const std::size_t t = pair / clips_.size(), c = pair % clips_.size();
      atClip_ = c;
      RecordInto(day_.Outcomes[t][c], [&] {
        candidates_[pair] = Candidate(takes_[t], takeState_[t], c, clipState_[c], workers_, checkPhats_[worker]);
      });
      if (!candidates_[pair]) ++measured_;
    });
  }

  // The candidates measured in fine windows, a clip's reference read by
  // one worker at a time: taken in turn from each clip, so that the
  // workers seldom wait for one.
  void MeasureCandidates() {
    std::vector<std::vector<std::size_t>> byClip(clips_.size());
    for (std::size_t pair = 0; pair < pairs_; ++pair)
      if (candidates_[pair]) byClip[pair % clips_.size()].push_back(pair);
    std::size_t rounds = 0;
    for (const std::vector<std::size_t>& own : byClip) rounds = std::max(rounds, own.size());
    std::vector<std::size_t> order;
    for (std::size_t round = 0; round < rounds; ++round)
      for (const std::vector<std::size_t>& own : byClip)
        if (round < own.size()) order.push_back(own[round]);
    std::vector<std::mutex> reading(clips_.size());
    workers_.Run(order.size(), [&](std::size_t i, unsigned) {
      const std::size_t t = order[i] / clips_.size(), c = order[i] % clips_.size();
      atClip_ = c;
      TDayOutcome& outcome = day_.Outcomes[t][c];
      RecordInto(outcome, [&] {
        TTakeSignal signal(takes_[t]);
        const std::lock_guard guard(reading[c]);
        outcome.Alignment = AlignAlong(signal, clips_[c]->Audio(), *candidates_[order[i]],
                                       [&](std::uint64_t, std::uint64_t) { workers_.CheckStop(); });
      });
      ++measured_;
    });
  }

  const std::vector<std::vector<wave::TTrackSource>>& takes_;
  const std::vector<TAlignReference*>& clips_;
  const TDayProgress& progress_;
  const std::uint64_t pairs_;
  // The sweep's blocks and the lag of the first.
  const std::size_t size_ = CoarseBlockSize(kLongestSegment);
  const std::int64_t hop_ = BlockHop(size_, kLongestSegment);
  static constexpr auto kLowestLag = -static_cast<std::int64_t>(kLongestSegment) / 2;

  std::atomic<std::uint64_t> decoded_{0};  // thousandths of a clip, summed
  std::atomic<std::uint64_t> swept_{0};    // blocks
  std::uint64_t sweepTotal_ = 0;
  std::atomic<std::uint64_t> measured_{0};  // pairs
  std::atomic<std::size_t> atClip_{0};
  TWorkerPool workers_;

  std::vector<std::unique_ptr<TPhat>> phats_;  // each worker's for the sweep
  std::vector<TCheckPhats> checkPhats_;        // each worker's for the checks
  std::vector<TClipState> clipState_;
  std::vector<TTakeState> takeState_;
  std::vector<TChunk> chunks_;
  std::vector<std::size_t> firstChunk_;  // each clip's first stretch, and the end
  std::uint64_t blocksInAll_ = 0;
  std::vector<std::optional<TCoarse>> candidates_;  // [pair]
  TDayMeasurement day_;
};

}  // namespace

TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                           const std::vector<TAlignReference*>& clips, unsigned threads, const TDayProgress& progress) {
  return TDayRun(takes, clips, threads, progress).Measure();
}

}  // namespace align
