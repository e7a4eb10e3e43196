// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/DaySearch.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/CoarseSearch.h"
#include "align/TakeSignal.h"
#include "platform/Errors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace align {
namespace {

// Raised in a job to end it once the measurement is being ended.
struct TStopped {};

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Jobs on worker threads while the calling thread tells the progress.
class TWorkers {
public:
  TWorkers(unsigned threads, std::function<void()> tell) : threads_(std::max(1u, threads)), tell_(std::move(tell)) {}
  unsigned Count() const { return threads_; }

  // Jobs 0 .. count - 1, each run once as job(index, worker) on one of the
  // workers, until all are done. Raises the first job's failure and what
  // the progress raises, every worker ended first.
  void Run(std::size_t count, const std::function<void(std::size_t, unsigned)>& job);

  // Raises TStopped once the run is being ended: for a long job to call.
  void CheckStop() const {
    if (stop_) throw TStopped{};
  }

private:
  unsigned threads_;
  std::function<void()> tell_;
  std::atomic<bool> stop_{false};
};

void TWorkers::Run(std::size_t count, const std::function<void(std::size_t, unsigned)>& job) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = 0;
  std::exception_ptr failure;
  const auto work = [&](unsigned worker) {
    try {
      for (std::size_t i = next++; i < count && !stop_; i = next++) job(i, worker);
    } catch (const TStopped&) {
    } catch (...) {
      const std::lock_guard guard(lock);
      if (!failure) failure = std::current_exception();
      stop_ = true;
    }
    const std::lock_guard guard(lock);
    --running;
    ended.notify_all();
  };
  std::vector<std::thread> workers;
  const auto join = [&] {
    for (std::thread& t : workers) t.join();
  };
  try {
    for (unsigned w = 0; w < std::min<std::size_t>(threads_, count); ++w) {
      {
        const std::lock_guard guard(lock);
        ++running;
      }
      try {
        workers.emplace_back(work, w);
      } catch (...) {
        const std::lock_guard guard(lock);
        --running;
        throw;
      }
    }
    for (;;) {
      {
        std::unique_lock guard(lock);
        if (ended.wait_for(guard, kPollInterval, [&] { return running == 0; })) break;
      }
      tell_();
    }
  } catch (...) {
    stop_ = true;
    join();
    throw;
  }
  join();
  if (failure) std::rethrow_exception(failure);
}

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

std::size_t CountOf(const std::vector<bool>& v) { return static_cast<std::size_t>(std::count(v.begin(), v.end(), true)); }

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
                  const TClipState& clip, const TWorkers& workers, TCheckPhats& phats) {
  if (state.Failure) std::rethrow_exception(state.Failure);
  if (clip.Failure) std::rethrow_exception(clip.Failure);
  const std::vector<float>& reference = *clip.Coarse;
  TFoundSegments found;
  double best = 0;
  for (std::size_t s = 0; s < state.Peaks.size(); ++s) {
    const TPeak& peak = state.Peaks[s][c];
    best = std::max(best, peak.Score);
    if (peak.Score >= kMinScore) found.Keep(state.Layout, state.Rate, state.Firsts[s], peak);
  }
  if (found.Empty()) throw ENoCommonSound(best);
  std::vector<bool> agreeing = AgreeingSegments(found.At, found.Lag, found.Score);
  const std::size_t needed = std::min<std::size_t>(kCoarseAgreeing, static_cast<std::size_t>(state.Layout.Count));
  if (CountOf(agreeing) < needed) {
    TCoarse line = CoarseLineThrough(found.At, found.Lag, agreeing);
    line.SlopeKnown = false;
    const double ratio = 1 + line.Line.Slope;
    const double clipSeconds = static_cast<double>(reference.size()) / kCoarseRate;
    const double from = std::clamp(-line.Line.Offset / ratio, 0.0, state.Layout.TakeSeconds);
    const double to = std::clamp((clipSeconds - line.Line.Offset) / ratio, 0.0, state.Layout.TakeSeconds);
    const double room = to - from - state.Layout.SegmentSeconds;
    std::optional<TTakeSignal> signal;
    for (int k = 0; room >= 0 && k < kCheckSegments && CountOf(agreeing) < needed; ++k) {
      // Too few checks left to reach the number needed: no candidate.
      if (static_cast<std::size_t>(kCheckSegments - k) < needed - CountOf(agreeing)) break;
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
      const TPeak peak =
          FindInReference(*phat, phat->Spectrum(segment.data(), segment.size()), segment.size(), reference, low, high);
      if (peak.Score >= kMinScore) {
        found.Keep(state.Layout, state.Rate, first, peak);
        agreeing = AgreeingSegments(found.At, found.Lag, found.Score);
      }
    }
    if (CountOf(agreeing) < needed) throw ENoCommonSound(best);
  }
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, agreeing);
  coarse.BestScore = best;
  return coarse;
}

}  // namespace

TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                           const std::vector<TAlignReference*>& clips, unsigned threads, const TDayProgress& progress) {
  TDayMeasurement day;
  day.Outcomes.assign(takes.size(), std::vector<TDayOutcome>(clips.size()));
  day.ClipFailures.resize(clips.size());
  std::vector<std::vector<TDayOutcome>>& outcomes = day.Outcomes;
  if (takes.empty() || clips.empty()) return day;

  // The progress: the clips' decoding is most of the work, then the sweep,
  // then the fine windows of the candidates.
  constexpr std::uint64_t kParts = 1000, kDecodeShare = 700, kSweepShare = 200, kFineShare = 100;
  std::atomic<std::uint64_t> decoded{0};  // thousandths of a clip, summed
  std::atomic<std::uint64_t> swept{0};    // blocks
  std::uint64_t sweepTotal = 0;
  std::atomic<std::uint64_t> measured{0};  // pairs
  std::atomic<std::size_t> atClip{0};
  const std::uint64_t pairs = takes.size() * clips.size();
  TWorkers workers(threads, [&] {
    const std::uint64_t done = kDecodeShare * decoded / (kParts * clips.size()) +
                               (sweepTotal ? kSweepShare * swept / sweepTotal : 0) + kFineShare * measured / pairs;
    if (progress) progress(std::min(done, kParts), kParts, atClip);
  });
  std::vector<std::unique_ptr<TPhat>> phats(workers.Count());
  std::vector<TCheckPhats> checkPhats(workers.Count());
  const auto phatOf = [&](unsigned worker) -> TPhat& {
    if (!phats[worker]) phats[worker] = std::make_unique<TPhat>(CoarseBlockSize(kLongestSegment));
    return *phats[worker];
  };

  // Each clip decoded once, to the coarse rate, several at once.
  std::vector<TClipState> clipState(clips.size());
  workers.Run(clips.size(), [&](std::size_t c, unsigned) {
    atClip = c;
    std::uint64_t told = 0;
    try {
      const std::vector<float>& coarse = clips[c]->Coarse([&](std::uint64_t done, std::uint64_t total) {
        workers.CheckStop();
        const std::uint64_t now = total ? std::min(done, total) * kParts / total : 0;
        if (now > told) decoded += now - told, told = now;
      });
      if (coarse.size() < kLeastCoarseSamples)
        throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(coarse.size()) / kCoarseRate,
                               static_cast<double>(kLeastCoarseSamples) / kCoarseRate);
      clipState[c].Coarse = &coarse;
    } catch (const platform::Exception&) {
      clipState[c].Failure = std::current_exception();
    }
    decoded += kParts - told;
  });

  // The sweep's blocks: every clip from the earliest lag of the longest
  // segment, each block's whole lags following the last's.
  const std::size_t size = CoarseBlockSize(kLongestSegment);
  const std::int64_t hop = BlockHop(size, kLongestSegment);
  const auto lowest = -static_cast<std::int64_t>(kLongestSegment) / 2;
  std::vector<TChunk> chunks;
  std::vector<std::size_t> firstChunk(clips.size() + 1, 0);
  for (std::size_t c = 0; c < clips.size(); ++c) {
    firstChunk[c] = chunks.size();
    if (!clipState[c].Coarse) continue;
    const auto highest = static_cast<std::int64_t>(clipState[c].Coarse->size());
    const auto blocks = static_cast<std::size_t>((highest - lowest) / hop + 1);
    for (std::size_t b = 0; b < blocks; b += kDayChunkBlocks)
      chunks.push_back({c, lowest - 1 + static_cast<std::int64_t>(b) * hop, std::min(kDayChunkBlocks, blocks - b)});
  }
  firstChunk[clips.size()] = chunks.size();
  std::uint64_t blocksInAll = 0;
  for (const TChunk& k : chunks) blocksInAll += k.Blocks;

  // The takes in batches of at most kDaySegmentBatch segments.
  std::vector<TTakeState> takeState(takes.size());
  std::vector<std::vector<std::size_t>> batches(1);
  std::size_t inBatch = 0;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    const wave::TWaveInfo& info = *takes[t].front().Info;
    TTakeState& state = takeState[t];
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
  sweepTotal = blocksInAll * batches.size();

  for (const std::vector<std::size_t>& batch : batches) {
    // Each take's segments read and transformed once.
    std::vector<std::vector<TSlot>> perTake(batch.size());
    workers.Run(batch.size(), [&](std::size_t i, unsigned worker) {
      const std::size_t t = batch[i];
      TTakeState& state = takeState[t];
      try {
        TTakeSignal signal(takes[t]);
        for (int s = 0; s < state.Layout.Count; ++s) {
          workers.CheckStop();
          const std::int64_t first = state.Layout.First(s, state.Rate);
          const std::vector<float> segment = ReadSegment(signal, state.Layout, first);
          state.Firsts.push_back(first);
          perTake[i].push_back({t, s, phatOf(worker).Spectrum(segment.data(), segment.size())});
        }
      } catch (const platform::Exception&) {
        state.Failure = std::current_exception();
        perTake[i].clear();
      }
    });
    std::vector<TSlot> searched;
    for (std::vector<TSlot>& p : perTake)
      for (TSlot& s : p) searched.push_back(std::move(s));

    // Every clip swept once for all of them: each block transformed once.
    std::vector<std::vector<TPeakScan>> scans(searched.size(), std::vector<TPeakScan>(chunks.size()));
    workers.Run(chunks.size(), [&](std::size_t k, unsigned worker) {
      const TChunk& chunk = chunks[k];
      atClip = chunk.Clip;
      TPhat& phat = phatOf(worker);
      const std::vector<float>& reference = *clipState[chunk.Clip].Coarse;
      std::vector<float> block(size);
      TPhat::TSpectrum spectrum;
      for (std::size_t b = 0; b < chunk.Blocks; ++b) {
        workers.CheckStop();
        const std::int64_t origin = chunk.FirstOrigin + static_cast<std::int64_t>(b) * hop;
        FillBlock(reference, origin, block);
        phat.Spectrum(block.data(), block.size(), spectrum);
        for (std::size_t s = 0; s < searched.size(); ++s) {
          const TSegmentLayout& layout = takeState[searched[s].Take].Layout;
          const std::int64_t from = std::max<std::int64_t>(1, layout.LowLag() - origin);
          const std::int64_t to = std::min(hop, layout.HighLag(reference.size()) - origin);
          if (from > to) continue;
          scans[s][k].Add(phat.Correlate(spectrum, searched[s].Spectrum), static_cast<std::int64_t>(size), origin, from, to);
        }
        ++swept;
      }
    });
    // Each segment's best in each clip: its clip's stretches in order.
    for (std::size_t s = 0; s < searched.size(); ++s) {
      TTakeState& state = takeState[searched[s].Take];
      if (state.Peaks.empty()) state.Peaks.resize(static_cast<std::size_t>(state.Layout.Count));
      for (std::size_t c = 0; c < clips.size(); ++c) {
        TPeakScan whole;
        for (std::size_t k = firstChunk[c]; k < firstChunk[c + 1]; ++k) whole.Merge(scans[s][k]);
        state.Peaks[static_cast<std::size_t>(searched[s].Segment)].push_back(whole.Peak());
      }
    }
  }

  // Each pair's coarse line, where the clip is the take's candidate.
  std::vector<std::optional<TCoarse>> candidates(pairs);
  workers.Run(pairs, [&](std::size_t pair, unsigned worker) {
    const std::size_t t = pair / clips.size(), c = pair % clips.size();
    atClip = c;
    RecordInto(outcomes[t][c], [&] {
      candidates[pair] = Candidate(takes[t], takeState[t], c, clipState[c], workers, checkPhats[worker]);
    });
    if (!candidates[pair]) ++measured;
  });

  // The candidates measured in fine windows, a clip's reference read by
  // one worker at a time: taken in turn from each clip, so that the
  // workers seldom wait for one.
  std::vector<std::vector<std::size_t>> byClip(clips.size());
  for (std::size_t pair = 0; pair < pairs; ++pair)
    if (candidates[pair]) byClip[pair % clips.size()].push_back(pair);
  std::size_t rounds = 0;
  for (const std::vector<std::size_t>& own : byClip) rounds = std::max(rounds, own.size());
  std::vector<std::size_t> order;
  for (std::size_t round = 0; round < rounds; ++round)
    for (const std::vector<std::size_t>& own : byClip)
      if (round < own.size()) order.push_back(own[round]);
  std::vector<std::mutex> reading(clips.size());
  workers.Run(order.size(), [&](std::size_t i, unsigned) {
    const std::size_t t = order[i] / clips.size(), c = order[i] % clips.size();
    atClip = c;
    TDayOutcome& outcome = outcomes[t][c];
    RecordInto(outcome, [&] {
      TTakeSignal signal(takes[t]);
      const std::lock_guard guard(reading[c]);
      outcome.Alignment = AlignAlong(signal, clips[c]->Audio(), *candidates[order[i]],
                                     [&](std::uint64_t, std::uint64_t) { workers.CheckStop(); });
    });
    ++measured;
  });
  for (std::size_t c = 0; c < clips.size(); ++c) day.ClipFailures[c] = clipState[c].Failure;
  return day;
}

}  // namespace align
