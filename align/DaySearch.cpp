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
  // Kept here, one object per clip, while the clips decode at once: the
  // day's std::vector<bool> packs its clips into shared words, so writing
  // it from several threads would race.
  bool Soundless = false;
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

// Looks for one of the take's segments over lags [low, high] of a clip's
// coarse samples, with a transform of `phat`'s size.
using TLookIn = std::function<TPeak(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length, std::int64_t low,
                                    std::int64_t high)>;

// The take's part that `line` puts in a clip of `clipSeconds`, in take
// seconds.
struct TPart {
  double From = 0, To = 0;
};
TPart PartIn(const TCoarse& line, double clipSeconds, double takeSeconds) {
  const double ratio = 1 + line.Line.Slope;
  return {std::clamp(-line.Line.Offset / ratio, 0.0, takeSeconds),
          std::clamp((clipSeconds - line.Line.Offset) / ratio, 0.0, takeSeconds)};
}

// The take's segments from each of `starts` (take seconds) in turn, each
// looked for within `line`'s reach (and `margin` seconds more) of where it
// puts it in a clip of `clipSamples` coarse samples, kept in `found`, until
// `needed` stand or too few starts are left to reach it. With `follow`,
// once a segment stands out clearly or two agree, the next are looked for
// near the line they make instead (its slope taken as unknown). Gives those
// that stand, and raises the best peak seen into `best`.
std::vector<bool> LookAlong(const std::vector<wave::TTrackSource>& take, const TTakeState& state, TCoarse line,
                            double margin, bool follow, const std::vector<double>& starts, std::size_t needed,
                            std::size_t clipSamples, const TLookIn& lookIn, const TWorkerPool& workers, TCheckPhats& phats,
                            TFoundSegments& found, double& best) {
  std::vector<bool> agreeing = found.Standing(needed);
  std::optional<TTakeSignal> signal;
  for (std::size_t k = 0; k < starts.size() && CountOf(agreeing) < needed; ++k) {
    // Too few left to reach the number needed: no line.
    const std::vector<bool> likeliest = found.Likeliest();
    const std::size_t onLine = CountOf(likeliest);
    if (onLine < needed && starts.size() - k < needed - onLine) break;
    if (follow && onLine > 0) {
      line = CoarseLineThrough(found.At, found.Lag, likeliest);
      line.SlopeKnown = false;
      margin = 0;
    }
    workers.CheckStop();
    if (!signal) signal.emplace(take);
    const auto first = static_cast<std::int64_t>(std::llround(starts[k] * state.Rate));
    const std::vector<float> segment = ReadSegment(*signal, state.Layout, first);
    const double middle = state.Layout.Middle(first, state.Rate);
    const double expected = (line.Line.At(middle) + static_cast<double>(first) / state.Rate) * kCoarseRate;
    const double reach = (line.Uncertainty(middle) + margin) * kCoarseRate;
    const std::int64_t low = std::max(state.Layout.LowLag(), static_cast<std::int64_t>(std::floor(expected - reach)));
    const std::int64_t high =
        std::min(state.Layout.HighLag(clipSamples), static_cast<std::int64_t>(std::ceil(expected + reach)));
    if (low > high) continue;
    const std::size_t size = PowerOfTwoAtLeast(segment.size() + static_cast<std::size_t>(high - low) + 2);
    std::unique_ptr<TPhat>& phat = phats[size];
    if (!phat) phat = std::make_unique<TPhat>(size);
    const TPeak peak = lookIn(*phat, phat->Spectrum(segment.data(), segment.size()), segment.size(), low, high);
    best = std::max(best, peak.Score);
    found.Keep(state.Layout, state.Rate, first, peak);
    agreeing = found.Standing(needed);
  }
  return agreeing;
}

// The segments a line of a take needs in one clip: kCoarseAgreeing of them,
// all of a take of fewer.
std::size_t NeededOf(const TTakeState& state) {
  return std::min<std::size_t>(kCoarseAgreeing, static_cast<std::size_t>(state.Layout.Count));
}

// The coarse line of a take in a clip from the sweep's peaks, where at
// least NeededOf the take's segments agree on one: where fewer fell into
// the clip, up to kCheckSegments more are read where the line says the two
// overlap and each looked for near the line, the slope taken as unknown.
// Raises the take's and the clip's failures, and ENoCommonSound where the
// clip is no candidate.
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
  const std::size_t needed = NeededOf(state);
  std::vector<bool> agreeing = found.Standing(needed);
  if (CountOf(agreeing) < needed) {
    const std::vector<bool> likeliest = found.Likeliest();
    if (CountOf(likeliest) == 0) throw ENoCommonSound(best);
    TCoarse line = CoarseLineThrough(found.At, found.Lag, likeliest);
    line.SlopeKnown = false;
    const TPart part = PartIn(line, static_cast<double>(reference.size()) / kCoarseRate, state.Layout.TakeSeconds);
    const double room = part.To - part.From - state.Layout.SegmentSeconds;
    std::vector<double> starts;
    for (int k = 0; room >= 0 && k < kCheckSegments; ++k) starts.push_back(part.From + room * (k + 0.5) / kCheckSegments);
    const TLookIn whole = [&](TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length, std::int64_t low,
                              std::int64_t high) { return FindInReference(phat, spectrum, length, reference, low, high); };
    agreeing = LookAlong(take, state, line, 0, false, starts, needed, reference.size(), whole, workers, phats, found, best);
    if (CountOf(agreeing) < needed) throw ENoCommonSound(best);
  }
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, agreeing);
  coarse.BestScore = best;
  return coarse;
}

// The coarse line of a take in a clip where the timecodes put it: the
// reference's time at the take's first frame `offset`, its drift unknown.
// Its segments are spread through the part of the take that falls in the
// clip, the part's ends and middle first, each looked for within
// kTimecodeMarginSeconds (and the drift's reach) of that place, or once the
// first stand near their line, in a stretch of the clip decoded for it
// alone. Raises the take's failure, and
// ENoCommonSound where no line stands as it would have to in the search.
TCoarse GuessedLine(const std::vector<wave::TTrackSource>& take, const TTakeState& state, TAlignReference& clip,
                    double offset, std::size_t clipSamples, const TWorkerPool& workers, TCheckPhats& phats) {
  if (state.Failure) std::rethrow_exception(state.Failure);
  TCoarse line;
  line.Line.Offset = offset;
  const TPart part = PartIn(line, static_cast<double>(clipSamples) / kCoarseRate, state.Layout.TakeSeconds);
  const double room = part.To - part.From - state.Layout.SegmentSeconds;
  std::vector<double> starts;
  for (const int k : SegmentOrder(room >= 0 ? kGuessSegments : 0))
    starts.push_back(part.From + room * (k + 0.5) / kGuessSegments);
  const TLookIn stretch = [&](TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length, std::int64_t low,
                              std::int64_t high) {
    const std::vector<float> samples = CoarseStretch(clip.Audio(), low, static_cast<std::size_t>(high - low) + length + 2);
    TPeak peak = FindInReference(phat, spectrum, length, samples, 0, high - low);
    peak.Lag += static_cast<double>(low);
    return peak;
  };
  TFoundSegments found;
  double best = 0;
  const std::size_t needed = NeededOf(state);
  const std::vector<bool> agreeing =
      LookAlong(take, state, line, kTimecodeMarginSeconds, true, starts, needed, clipSamples, stretch, workers, phats, found, best);
  if (CountOf(agreeing) < needed) throw ENoCommonSound(best);
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, agreeing);
  coarse.BestScore = best;
  return coarse;
}

// The pairs in an order that takes them in turn from each clip, so that
// workers reading one clip at a time seldom wait for one.
std::vector<std::size_t> InTurnByClip(const std::vector<std::size_t>& pairs, std::size_t clips) {
  std::vector<std::vector<std::size_t>> byClip(clips);
  for (const std::size_t pair : pairs) byClip[pair % clips].push_back(pair);
  std::size_t rounds = 0;
  for (const std::vector<std::size_t>& own : byClip) rounds = std::max(rounds, own.size());
  std::vector<std::size_t> order;
  for (std::size_t round = 0; round < rounds; ++round)
    for (const std::vector<std::size_t>& own : byClip)
      if (round < own.size()) order.push_back(own[round]);
  return order;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The day's measurement as it goes: its inputs, what each step has learnt
// of the takes and the clips, and the progress over all of it. The steps
// run in order, each as batches of jobs on the workers: where the
// timecodes guide it, the pairs they put together first; then the search,
// over the takes and the clips the guess left to it.
class TDayRun {
public:
  TDayRun(const std::vector<std::vector<wave::TTrackSource>>& takes, const std::vector<TAlignReference*>& clips,
          unsigned threads, const TDayProgress& progress, const TDayTimecodes* timecodes)
      : takes_(takes),
        clips_(clips),
        progress_(progress),
        timecodes_(timecodes),
        pairs_(takes.size() * clips.size()),
        workers_(threads, [this] { Tell(); }),
        phats_(workers_.Count()),
        checkPhats_(workers_.Count()),
        reading_(clips.size()),
        clipState_(clips.size()),
        takeState_(takes.size()),
        candidates_(pairs_),
        searched_(pairs_, true) {
    day_.Outcomes.assign(takes.size(), std::vector<TDayOutcome>(clips.size()));
    day_.ClipFailures.resize(clips.size());
    day_.Soundless.resize(clips.size());
  }

  TDayMeasurement Measure() {
    if (takes_.empty() || clips_.empty()) return std::move(day_);
    LayOutTakes();
    if (timecodes_) Guess();
    DecodeClips();
    PlanSweep();
    const std::vector<std::vector<std::size_t>> batches = BatchTakes();
    sweepTotal_ = blocksInAll_ * batches.size();
    for (const std::vector<std::size_t>& batch : batches) SweepBatch(batch);
    FindCandidates();
    MeasureCandidates();
    for (std::size_t c = 0; c < clips_.size(); ++c) {
      day_.ClipFailures[c] = clipState_[c].Failure;
      day_.Soundless[c] = clipState_[c].Soundless;
    }
    return std::move(day_);
  }

private:
  // The progress: the guess where there is one, then the clips' decoding
  // (most of the search), the sweep, and the fine windows of its
  // candidates.
  static constexpr std::uint64_t kParts = 1000, kGuessShare = 300;
  static constexpr std::uint64_t kDecodeShare = 700, kSweepShare = 200, kFineShare = 100;

  void Tell() {
    const std::uint64_t guess = guessTotal_ ? kGuessShare : 0;
    const std::uint64_t search = kDecodeShare * decoded_ / (kParts * clips_.size()) +
                                 (sweepTotal_ ? kSweepShare * swept_ / sweepTotal_ : 0) + kFineShare * measured_ / pairs_;
    const std::uint64_t done = (guessTotal_ ? guess * guessed_ / guessTotal_ : 0) + search * (kParts - guess) / kParts;
    if (progress_) progress_(std::min(done, kParts), kParts, atClip_);
  }

  TPhat& PhatOf(unsigned worker) {
    if (!phats_[worker]) phats_[worker] = std::make_unique<TPhat>(CoarseBlockSize(kLongestSegment));
    return *phats_[worker];
  }

  // Each take's rate and segments; a take whose layout cannot be made
  // keeps its failure, each of its outcomes'.
  void LayOutTakes() {
    for (std::size_t t = 0; t < takes_.size(); ++t) {
      const wave::TWaveInfo& info = *takes_[t].front().Info;
      TTakeState& state = takeState_[t];
      state.Rate = info.Header.SampleRate;
      try {
        if (state.Rate == 0) throw platform::EDivByZero(wave::ZeroSampleRateText());
        state.Layout = SegmentLayout(wave::PlayingFrames(info), state.Rate);
      } catch (const platform::Exception&) {
        state.Failure = std::current_exception();
      }
    }
  }

  // A clip's length at the coarse rate: as decoded, or before that as its
  // container states it; 0 where it does not.
  std::size_t ClipSamples(std::size_t c) const {
    TReferenceAudio& audio = clips_[c]->Audio();
    if (audio.Rate() == 0) return 0;
    return static_cast<std::size_t>(audio.Length() * kCoarseRate / audio.Rate());
  }

  // The reference's time at take `t`'s first frame where the timecodes put
  // it in clip `c` (the recorder's timecode `shift` seconds off the
  // camera's), or nothing where they do not, or cannot say.
  std::optional<double> Predicted(std::size_t t, std::size_t c, double shift) const {
    const std::optional<double>& take = timecodes_->Takes[t];
    const std::optional<double>& clip = timecodes_->Clips[c];
    const std::size_t samples = ClipSamples(c);
    if (!take || !clip || samples == 0 || takeState_[t].Failure) return std::nullopt;
    const double offset = std::remainder(*take - shift - *clip, timecodes_->Days[c]);
    const double length = takeState_[t].Layout.TakeSeconds;
    const double reach = kTimecodeMarginSeconds + kMaxDrift * length;
    if (offset + length + reach < 0 || offset - reach > static_cast<double>(samples) / kCoarseRate) return std::nullopt;
    return offset;
  }

  // The timecodes' pairs first: each measured where they put the take, in
  // the stretches of the clip it needs only; then again, shifted by its
  // camera's recorder offset where that measured large, for the takes
  // found on none of the camera's clips. The search then takes the takes
  // found on no clip and the clips of cameras no take was found on, each
  // against all of the other.
  void Guess() {
    const std::size_t cameras = timecodes_->Cameras.empty()
                                    ? 0
                                    : *std::max_element(timecodes_->Cameras.begin(), timecodes_->Cameras.end()) + 1;
    std::vector<std::optional<double>> tried(pairs_);  // the offset each pair was last guessed at
    const auto round = [&](const std::vector<double>& shift) {
      const std::vector<std::vector<bool>> found = FoundByGuess(cameras);
      std::vector<std::size_t> pairs;
      std::vector<double> offsets(pairs_);
      for (std::size_t t = 0; t < takes_.size(); ++t)
        for (std::size_t c = 0; c < clips_.size(); ++c) {
          const std::size_t camera = timecodes_->Cameras[c];
          if (found[t][camera]) continue;
          const std::optional<double> offset = Predicted(t, c, shift[camera]);
          const std::size_t pair = t * clips_.size() + c;
          if (!offset || (tried[pair] && std::abs(*tried[pair] - *offset) < kTimecodeShiftSeconds)) continue;
          tried[pair] = offsets[pair] = *offset;
          pairs.push_back(pair);
        }
      MeasureGuesses(InTurnByClip(pairs, clips_.size()), offsets);
    };
    round(std::vector<double>(cameras, 0.0));
    std::vector<double> shift(cameras, 0.0);
    for (std::size_t k = 0; k < cameras; ++k) {
      std::vector<double> off;
      for (std::size_t t = 0; t < takes_.size(); ++t)
        for (std::size_t c = 0; c < clips_.size(); ++c)
          if (timecodes_->Cameras[c] == k && day_.Outcomes[t][c].Alignment)
            off.push_back(std::remainder(*timecodes_->Takes[t] - *timecodes_->Clips[c] -
                                             day_.Outcomes[t][c].Alignment->OffsetSeconds,
                                         timecodes_->Days[c]));
      if (!off.empty()) shift[k] = Median(off);
    }
    if (std::any_of(shift.begin(), shift.end(), [](double s) { return std::abs(s) >= kTimecodeShiftSeconds; }))
      round(shift);

    // What the search is left: each take found on no clip against every
    // clip; each clip of a camera no take was found on (or without a
    // timecode) against every take.
    const std::vector<std::vector<bool>> found = FoundByGuess(cameras);
    std::vector<bool> searchTake(takes_.size(), false), searchClip(clips_.size(), false), cameraFound(cameras, false);
    for (std::size_t t = 0; t < takes_.size(); ++t) {
      searchTake[t] = std::find(found[t].begin(), found[t].end(), true) == found[t].end() && !takeState_[t].Failure;
      for (std::size_t k = 0; k < cameras; ++k) cameraFound[k] = cameraFound[k] || found[t][k];
    }
    for (std::size_t c = 0; c < clips_.size(); ++c) {
      const bool trusted = timecodes_->Clips[c].has_value() && cameraFound[timecodes_->Cameras[c]];
      // A clip of no sound has nothing to search.
      searchClip[c] = !trusted && clips_[c]->Audio().HasSound();
    }
    const bool anyTake = std::find(searchTake.begin(), searchTake.end(), true) != searchTake.end();
    const bool anyClip = std::find(searchClip.begin(), searchClip.end(), true) != searchClip.end();
    for (std::size_t t = 0; t < takes_.size(); ++t)
      for (std::size_t c = 0; c < clips_.size(); ++c) {
        const std::size_t pair = t * clips_.size() + c;
        TDayOutcome& outcome = day_.Outcomes[t][c];
        searched_[pair] = !outcome.Alignment && (searchTake[t] || anyClip) && (searchClip[c] || anyTake);
        // A take with a failure of its own fails every pair, searched or not.
        if (takeState_[t].Failure && !searched_[pair]) outcome.Failure = takeState_[t].Failure;
        if (searched_[pair]) outcome = {};
      }
  }

  // [take][camera]: whether the guess has found the take on a clip of that
  // camera.
  std::vector<std::vector<bool>> FoundByGuess(std::size_t cameras) const {
    std::vector<std::vector<bool>> found(takes_.size(), std::vector<bool>(cameras, false));
    for (std::size_t t = 0; t < takes_.size(); ++t)
      for (std::size_t c = 0; c < clips_.size(); ++c)
        if (day_.Outcomes[t][c].Alignment) found[t][timecodes_->Cameras[c]] = true;
    return found;
  }

  // The guessed pairs measured, each at its offset, a clip's sound read by
  // one worker at a time.
  void MeasureGuesses(const std::vector<std::size_t>& order, const std::vector<double>& offsets) {
    guessTotal_ += order.size();
    workers_.Run(order.size(), [&](std::size_t i, unsigned worker) {
      const std::size_t pair = order[i], t = pair / clips_.size(), c = pair % clips_.size();
      atClip_ = c;
      TDayOutcome& outcome = day_.Outcomes[t][c];
      outcome = {};
      RecordInto(outcome, [&] {
        const std::lock_guard guard(reading_[c]);
        const TCoarse line = GuessedLine(takes_[t], takeState_[t], *clips_[c], offsets[pair], ClipSamples(c), workers_,
                                         checkPhats_[worker]);
        TTakeSignal signal(takes_[t]);
        outcome.Alignment =
            AlignAlong(signal, clips_[c]->Audio(), line, [&](std::uint64_t, std::uint64_t) { workers_.CheckStop(); });
        outcome.FoundBy = TFoundBy::Timecode;
      });
      ++guessed_;
    });
  }

  // Whether any of clip `c`'s pairs is left to the search.
  bool ClipSearched(std::size_t c) const {
    for (std::size_t t = 0; t < takes_.size(); ++t)
      if (searched_[t * clips_.size() + c]) return true;
    return false;
  }
  bool TakeSearched(std::size_t t) const {
    for (std::size_t c = 0; c < clips_.size(); ++c)
      if (searched_[t * clips_.size() + c]) return true;
    return false;
  }

  // Each clip the search needs decoded once, to the coarse rate, several
  // at once; one whose sound is silence is told as such.
  void DecodeClips() {
    workers_.Run(clips_.size(), [&](std::size_t c, unsigned) {
      atClip_ = c;
      std::uint64_t told = 0;
      if (ClipSearched(c)) try {
          const std::vector<float>& coarse = clips_[c]->Coarse([&](std::uint64_t done, std::uint64_t total) {
            workers_.CheckStop();
            const std::uint64_t now = total ? std::min(done, total) * kParts / total : 0;
            if (now > told) decoded_ += now - told, told = now;
          });
          if (coarse.size() < kLeastCoarseSamples) {
            clipState_[c].Soundless = true;
            throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(coarse.size()) / kCoarseRate,
                                   static_cast<double>(kLeastCoarseSamples) / kCoarseRate);
          }
          double squares = 0;
          for (const float v : coarse) squares += static_cast<double>(v) * v;
          clipState_[c].Soundless = 10 * std::log10(squares / static_cast<double>(coarse.size()) + 1e-30) < kSilentDb;
          clipState_[c].Coarse = &coarse;
        } catch (const platform::Exception&) {
          clipState_[c].Failure = std::current_exception();
        }
      decoded_ += kParts - told;
    });
  }

  // The sweep's blocks: every clip decoded from the earliest lag of the
  // longest segment, each block's whole lags following the last's, in
  // stretches.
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

  // The takes the search needs in batches of at most kDaySegmentBatch
  // segments.
  std::vector<std::vector<std::size_t>> BatchTakes() {
    std::vector<std::vector<std::size_t>> batches(1);
    std::size_t inBatch = 0;
    for (std::size_t t = 0; t < takes_.size(); ++t) {
      if (takeState_[t].Failure || !TakeSearched(t)) continue;
      const auto count = static_cast<std::size_t>(takeState_[t].Layout.Count);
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
      if (searched_[pair])
        RecordInto(day_.Outcomes[t][c], [&] {
          candidates_[pair] = Candidate(takes_[t], takeState_[t], c, clipState_[c], workers_, checkPhats_[worker]);
        });
      if (!candidates_[pair]) ++measured_;
    });
  }

  // The candidates measured in fine windows, a clip's reference read by
  // one worker at a time.
  void MeasureCandidates() {
    std::vector<std::size_t> pairs;
    for (std::size_t pair = 0; pair < pairs_; ++pair)
      if (candidates_[pair]) pairs.push_back(pair);
    const std::vector<std::size_t> order = InTurnByClip(pairs, clips_.size());
    workers_.Run(order.size(), [&](std::size_t i, unsigned) {
      const std::size_t t = order[i] / clips_.size(), c = order[i] % clips_.size();
      atClip_ = c;
      TDayOutcome& outcome = day_.Outcomes[t][c];
      RecordInto(outcome, [&] {
        TTakeSignal signal(takes_[t]);
        const std::lock_guard guard(reading_[c]);
        outcome.Alignment = AlignAlong(signal, clips_[c]->Audio(), *candidates_[order[i]],
                                       [&](std::uint64_t, std::uint64_t) { workers_.CheckStop(); });
      });
      ++measured_;
    });
  }

  const std::vector<std::vector<wave::TTrackSource>>& takes_;
  const std::vector<TAlignReference*>& clips_;
  const TDayProgress& progress_;
  const TDayTimecodes* timecodes_;
  const std::uint64_t pairs_;
  // The sweep's blocks and the lag of the first.
  const std::size_t size_ = CoarseBlockSize(kLongestSegment);
  const std::int64_t hop_ = BlockHop(size_, kLongestSegment);
  static constexpr auto kLowestLag = -static_cast<std::int64_t>(kLongestSegment) / 2;

  std::atomic<std::uint64_t> decoded_{0};  // thousandths of a clip, summed
  std::atomic<std::uint64_t> swept_{0};    // blocks
  std::uint64_t sweepTotal_ = 0;
  std::atomic<std::uint64_t> measured_{0};  // pairs
  std::atomic<std::uint64_t> guessed_{0};   // pairs the timecodes put together, measured
  std::uint64_t guessTotal_ = 0;
  std::atomic<std::size_t> atClip_{0};
  TWorkerPool workers_;

  std::vector<std::unique_ptr<TPhat>> phats_;  // each worker's for the sweep
  std::vector<TCheckPhats> checkPhats_;        // each worker's for the checks
  std::vector<std::mutex> reading_;            // each clip's, held while its sound is read
  std::vector<TClipState> clipState_;
  std::vector<TTakeState> takeState_;
  std::vector<TChunk> chunks_;
  std::vector<std::size_t> firstChunk_;  // each clip's first stretch, and the end
  std::uint64_t blocksInAll_ = 0;
  std::vector<std::optional<TCoarse>> candidates_;  // [pair]
  std::vector<bool> searched_;                      // [pair]: left to the search
  TDayMeasurement day_;
};

}  // namespace

TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                           const std::vector<TAlignReference*>& clips, unsigned threads, const TDayProgress& progress,
                           const TDayTimecodes* timecodes) {
  return TDayRun(takes, clips, threads, progress, timecodes).Measure();
}

}  // namespace align
