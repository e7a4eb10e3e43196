// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/CoarseSearch.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/Downsampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <numbers>

namespace align {

// Brings the reference and short segments of the take to the coarse rate, correlates each segment
// with the reference block by block, and fits one line through the peaks that agree. CoarseLine
// runs the whole path: SegmentLayout and SegmentOrder choose the segments, ReadSegment and
// FindInReference turn each into a peak, and TFoundSegments collects the peaks and decides which
// line stands. Lags are coarse samples up to TFoundSegments::Keep and seconds from there on. The
// day's search calls the same pieces itself, so the block and lag conventions here bind it too.
std::vector<float> CoarseReference(TReferenceAudio& reference, const platform::TProgress& progress) {
  TDownsampler down(reference.Rate(), reference.ExpectedSamples());
  reference.ReadAll([&](const float* s, std::size_t n) { down.Push(s, n); },
                    [&](std::uint64_t done, std::uint64_t total) {
                      // Decoding fills only kDecodeParts of the kProgressParts. The product is
                      // taken before the division, which would otherwise give 0 until the end.
                      if (progress && total > 0) progress(done * kDecodeParts / total, kProgressParts);
                    });
  return down.Finish();
}

namespace {

// Raised-cosine gains over `n` samples, rising.
void FadeEnds(float* samples, std::size_t size, std::size_t n) {
  // Keeps the two fades from overlapping: 5 samples with n = 4 fade 2 at each end and leave the
  // middle one alone. With 0 or 1 sample nothing is faded.
  n = std::min(n, size / 2);
  for (std::size_t i = 0; i < n; ++i) {
    // The half-sample offset keeps each gain strictly between 0 and 1: n = 2 gives about 0.146 and
    // 0.854.
    const auto gain = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / n));
    samples[i] *= gain, samples[size - 1 - i] *= gain;
  }
}

}  // namespace

std::vector<float> CoarseStretch(TReferenceAudio& reference, std::int64_t first, std::size_t count) {
  const auto rate = static_cast<std::int64_t>(reference.Rate());
  // Decoded from a coarse sample whose time is a whole sample of the
  // reference (every `step`-th is), some way before the stretch, so that
  // the output's samples fall where the whole decode's do and the filters
  // have settled by its first; and as far past its end.
  const std::int64_t step = kCoarseRate / std::gcd(rate, std::int64_t{kCoarseRate});
  const auto settle = static_cast<std::int64_t>(kSegmentFadeSeconds * kCoarseRate);
  std::int64_t from = first - settle;
  // Rounds down to a multiple of `step` for negative values too, where % alone gives a negative
  // remainder: with a step of 4, -6 becomes -8. The product from * rate then divides by
  // kCoarseRate without a remainder, so the decode starts exactly on a reference sample.
  from -= ((from % step) + step) % step;
  const std::int64_t to = first + static_cast<std::int64_t>(count) + settle;
  const std::vector<float> lowered = Downsample(
      reference.ReadRange(from * rate / kCoarseRate, static_cast<std::size_t>((to - from) * rate / kCoarseRate + 1)),
      static_cast<std::uint32_t>(rate));
  // Starts as zeros, so the result has `count` samples even where the lowered decode ends early.
  std::vector<float> stretch(count, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    // Skips the lead: the settling samples and the fewer than `step` added by the rounding down.
    const auto at = static_cast<std::size_t>(first - from) + i;
    if (at < lowered.size()) stretch[i] = lowered[at];
  }
  FadeEnds(stretch.data(), stretch.size(), static_cast<std::size_t>(kSegmentFadeSeconds * kCoarseRate));
  return stretch;
}

void TPeakScan::Add(const float* c, std::int64_t size, std::int64_t origin, std::int64_t from, std::int64_t to) {
  // The modulo matters for lag 0, which lies at index 0 and not at `size`; it is read as the left
  // neighbour of a peak at lag 1.
  const auto lagValue = [&](std::int64_t l) { return c[static_cast<std::size_t>((size - l) % size)]; };
  // Lags to .. from lie in this order in c: the sum of their squares and
  // their highest in eight lanes side by side, which the compiler keeps in
  // vector registers.
  const float* run = c + (size - to);
  // run[k] holds lag to - k. The caller must pass from <= to, since an empty run would make n - 1
  // wrap below.
  const auto n = static_cast<std::size_t>(to - from + 1);
  float squares[8] = {}, highest[8];
  // Correlations may all be negative, so 0 would be a false maximum. Lanes that a run under eight
  // lags leaves unused stay at minus infinity and cannot win.
  std::fill(std::begin(highest), std::end(highest), -std::numeric_limits<float>::infinity());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (std::size_t j = 0; j < 8; ++j) {
      const float v = run[i + j];
      squares[j] += v * v;
      highest[j] = highest[j] > v ? highest[j] : v;
    }
  for (; i < n; ++i) {
    squares[0] += run[i] * run[i];
    highest[0] = highest[0] > run[i] ? highest[0] : run[i];
  }
  const double sum = ((squares[0] + squares[1]) + (squares[2] + squares[3])) + ((squares[4] + squares[5]) + (squares[6] + squares[7]));
  const float top = *std::max_element(std::begin(highest), std::end(highest));
  // The earliest lag that holds it: the last place in the run.
  std::size_t k = n - 1;
  while (k > 0 && !(run[k] == top)) --k;
  const std::int64_t l = to - static_cast<std::int64_t>(k);
  // The squares of the lags within kPeakWidth of the peak are no noise.
  double near = 0;
  std::int64_t nearCount = 0;
  // Clamped to [from, to] because only those lags went into `sum`; taking away the square of a lag
  // outside would make the noise too small.
  for (std::int64_t j = std::max(from, l - kPeakWidth); j <= std::min(to, l + kPeakWidth); ++j)
    near += static_cast<double>(lagValue(j)) * lagValue(j), ++nearCount;
  // The neighbours may lie one lag outside [from, to], which is why BlockHop leaves a whole lag on
  // each side.
  TPeak peak = ScoredPeak(l, top, lagValue(l - 1), lagValue(l + 1), sum - near, static_cast<std::int64_t>(n) - nearCount);
  peak.Lag += static_cast<double>(origin);
  // Strictly greater, so the earlier block wins a tie. Merge compares the same way, which makes
  // scans merged in order equal to one continuous scan.
  if (peak.Score > best_.Score) best_ = peak;
}

void TPeakScan::Merge(const TPeakScan& later) {
  if (later.best_.Score > best_.Score) best_ = later.best_;
}

// Each block gives up length + 1 lags to the overlap, so a size that grows with the segment bounds
// the share of each transform lost to it.
std::size_t CoarseBlockSize(std::size_t length) {
  return std::max(kCoarseBlock, PowerOfTwoAtLeast(kCoarseBlockPerSegment * length));
}

// With a size of 16 and a length of 5 the hop is 10: at lag 10 the segment covers samples 10 to
// 14, and its neighbour at lag 11 ends on 15, the block's last. The size must exceed length + 1,
// or a search stepping by the hop would not advance.
std::int64_t BlockHop(std::size_t size, std::size_t length) {
  return static_cast<std::int64_t>(size) - static_cast<std::int64_t>(length) - 1;
}

void FillBlock(const std::vector<float>& reference, std::int64_t origin, std::vector<float>& block) {
  const auto refSize = static_cast<std::int64_t>(reference.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Signed, since blocks start before the reference when a segment may hang over its beginning.
    const std::int64_t r = origin + static_cast<std::int64_t>(i);
    block[i] = r >= 0 && r < refSize ? reference[static_cast<std::size_t>(r)] : 0.0f;
  }
}

TPeak FindInReference(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length,
                      const std::vector<float>& reference, std::int64_t low, std::int64_t high) {
  const auto size = static_cast<std::int64_t>(phat.Size());
  const std::int64_t hop = BlockHop(phat.Size(), length);
  std::vector<float> block(static_cast<std::size_t>(size));
  TPeakScan scan;
  // Origins start one below `low` because a block's usable lags begin at 1. With low 0, high 24
  // and a hop of 10, the origins -1, 9 and 19 cover lags 0 to 9, 10 to 19 and 20 to 24, with no
  // gap or repeat.
  for (std::int64_t origin = low - 1; origin + 1 <= high; origin += hop) {
    FillBlock(reference, origin, block);
    scan.Add(phat.Correlate(block.data(), block.size(), spectrum), size, origin, 1, std::min(hop, high - origin));
  }
  return scan.Peak();
}

std::int64_t TSegmentLayout::First(int i, std::uint32_t rate) const {
  // Divides the possible starts into Count equal slots and takes each slot's middle: 5 segments of
  // 10 s in a 60 s take begin at 5, 15, 25, 35 and 45 s. A segment as long as the take begins at
  // 0.
  const double start = (TakeSeconds - SegmentSeconds) * (i + 0.5) / Count;
  return static_cast<std::int64_t>(std::llround(start * rate));
}

double TSegmentLayout::Middle(std::int64_t first, std::uint32_t rate) const {
  return static_cast<double>(first) / rate + SegmentSeconds / 2;
}

TSegmentLayout SegmentLayout(std::uint64_t frames, std::uint32_t rate) {
  TSegmentLayout layout;
  layout.TakeSeconds = static_cast<double>(frames) / rate;
  // Too short for a segment at the coarse rate: nothing to find.
  constexpr double kLeastSeconds = static_cast<double>(kLeastCoarseSamples) / kCoarseRate;
  if (layout.TakeSeconds * kCoarseRate < kLeastCoarseSamples)
    throw ETooShortToAlign(ETooShortToAlign::TWhat::Take, layout.TakeSeconds, kLeastSeconds);
  layout.SegmentSeconds = std::min(kCoarseSegmentSeconds, layout.TakeSeconds);
  // SegmentSeconds is at most TakeSeconds, so the quotient is how many segments fit without
  // overlapping.
  layout.Count = std::clamp(static_cast<int>(layout.TakeSeconds / layout.SegmentSeconds), 1, kMaxCoarseSegments);
  layout.Samples = static_cast<std::int64_t>(layout.SegmentSeconds * kCoarseRate);
  return layout;
}

std::vector<float> ReadSegment(TTakeSignal& take, const TSegmentLayout& layout, std::int64_t first) {
  std::vector<float> segment =
      Downsample(take.Read(first, static_cast<std::size_t>(layout.SegmentSeconds * take.Rate())), take.Rate());
  // Only ever shortens; the minimum keeps a short segment from being padded with zeros. The day's
  // sweep sizes its hop for kLongestSegment, so a longer segment would wrap round in its blocks.
  // The cut comes before the fade, which has to fall on the final end.
  segment.resize(std::min(segment.size(), kLongestSegment));
  // Its ends faded in and out: a cut is a click heard at every frequency,
  // which whitening makes as loud as the sound, and a segment's cut would
  // match the reference's own cut at its end, in the bands neither has
  // sound in, wherever the take lies.
  FadeEnds(segment.data(), segment.size(), static_cast<std::size_t>(kSegmentFadeSeconds * kCoarseRate));
  return segment;
}

void TFoundSegments::Keep(const TSegmentLayout& layout, std::uint32_t rate, std::int64_t first, const TPeak& peak) {
  // Written as a negation so that a NaN score is dropped too.
  if (!(peak.Score >= kLeastSegmentScore)) return;
  At.push_back(layout.Middle(first, rate));
  // Both terms are times of the segment's first sample: one that begins at 10 s in the take and is
  // found at 14.5 s in the reference has a lag of 4.5 s.
  Lag.push_back(peak.Lag / kCoarseRate - static_cast<double>(first) / rate);
  Score.push_back(peak.Score);
}

std::size_t CountOf(const std::vector<bool>& v) { return static_cast<std::size_t>(std::count(v.begin(), v.end(), true)); }

// `needed` must be at least 1, since with 0 an empty line would stand.
bool TFoundSegments::Stands(const std::vector<bool>& line, std::size_t needed) const {
  std::size_t clear = 0;
  for (std::size_t i = 0; i < line.size(); ++i) clear += line[i] && Score[i] >= kMinScore;
  return CountOf(line) >= kCoarseAgreeing || clear >= needed;
}

std::vector<bool> TFoundSegments::ClearLine() const {
  std::vector<double> at, lag, score;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < Score.size(); ++i)
    if (Score[i] >= kMinScore) at.push_back(At[i]), lag.push_back(Lag[i]), score.push_back(Score[i]), index.push_back(i);
  std::vector<bool> line(Score.size(), false);
  const std::vector<bool> clear = AgreeingSegments(at, lag, score);
  // Maps the filtered positions back: if only segments 1 and 4 are clear, `index` is {1, 4} and
  // clear[1] sets line[4].
  for (std::size_t k = 0; k < clear.size(); ++k) line[index[k]] = clear[k];
  return line;
}

std::vector<bool> TFoundSegments::Standing(std::size_t needed) const {
  // All segments first, then the clear ones alone: two weak peaks that happen to agree outnumber a
  // single clear segment and would otherwise hide it.
  std::vector<bool> line = AgreeingSegments(At, Lag, Score);
  if (Stands(line, needed)) return line;
  line = ClearLine();
  if (Stands(line, needed)) return line;
  // All false but of full length, so callers can count it or index it beside At and Lag.
  return std::vector<bool>(Score.size(), false);
}

std::vector<bool> TFoundSegments::Likeliest() const {
  std::vector<bool> line = AgreeingSegments(At, Lag, Score);
  // AgreeingSegments marks the best-scoring segment even when nothing agrees with it. If that one
  // is not clear, no other is, and ClearLine gives none.
  if (CountOf(line) >= 2 || Stands(line, 1)) return line;
  return ClearLine();
}

// For 8 segments the order is 0, 7, 3, 5, 1, 2, 4, 6; of equally wide gaps the first is split.
// Zero or fewer segments give an empty order.
std::vector<int> SegmentOrder(int segments) {
  std::vector<int> order;
  if (segments > 0) order.push_back(0);
  if (segments > 1) order.push_back(segments - 1);
  std::vector<bool> taken(static_cast<std::size_t>(std::max(segments, 0)), false);
  for (int i : order) taken[static_cast<std::size_t>(i)] = true;
  while (static_cast<int>(order.size()) < segments) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    int gapFrom = 0, gap = 0;
    for (std::size_t k = 0; k + 1 < sorted.size(); ++k)
      if (sorted[k + 1] - sorted[k] > gap) gap = sorted[k + 1] - sorted[k], gapFrom = sorted[k];
    int next = gapFrom + gap / 2;
    if (taken[static_cast<std::size_t>(next)]) next = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    taken[static_cast<std::size_t>(next)] = true;
    order.push_back(next);
  }
  return order;
}

std::vector<bool> AgreeingSegments(const std::vector<double>& at, const std::vector<double>& lag,
                                   const std::vector<double>& score) {
  std::vector<bool> best(at.size(), false);
  if (at.empty()) return best;
  // The fallback of one segment; a pair's line replaces it only by holding at least two.
  best[static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin())] = true;
  std::size_t bestCount = 1;
  for (std::size_t i = 0; i < at.size(); ++i) {
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      const double slope = (lag[j] - lag[i]) / (at[j] - at[i]);
      // Two segments at the same take time give an infinite or NaN slope, and the negated test
      // rejects both.
      if (!(std::abs(slope) <= kMaxDrift)) continue;
      std::vector<bool> agree(at.size());
      // Counts every segment near the line through i and j. Take times 0, 100 and 200 s with lags
      // 2.00, 2.01 and 2.02 s share a slope of 0.0001, so all three agree if kMaxDrift allows that
      // slope.
      for (std::size_t k = 0; k < at.size(); ++k)
        agree[k] = std::abs(lag[i] + slope * (at[k] - at[i]) - lag[k]) <= kCoarseAgreementSeconds;
      const auto count = static_cast<std::size_t>(std::count(agree.begin(), agree.end(), true));
      if (count > bestCount) bestCount = count, best = agree;
    }
  }
  return best;
}

double TCoarse::Uncertainty(double t) const {
  // With an unknown slope the error grows with the distance from the anchor: 100 s away adds 100 *
  // kMaxDrift seconds.
  return kSearchSeconds + (SlopeKnown ? 0.0 : kMaxDrift * std::abs(t - AnchorSeconds));
}

TCoarse CoarseLineThrough(const std::vector<double>& at, const std::vector<double>& lag,
                          const std::vector<bool>& agreeing) {
  TCoarse coarse;
  coarse.Line = FitLine(at, lag, agreeing);
  coarse.SlopeKnown = std::count(agreeing.begin(), agreeing.end(), true) >= 2;
  // The last agreeing segment becomes the anchor. It matters only while the slope counts as
  // unknown, which the day's search also sets by hand after this call.
  for (std::size_t i = 0; i < at.size(); ++i)
    if (agreeing[i]) coarse.AnchorSeconds = at[i];
  return coarse;
}

TCoarse CoarseLine(TTakeSignal& take, const std::vector<float>& reference) {
  const TSegmentLayout layout = SegmentLayout(take.Frames(), take.Rate());
  if (reference.size() < kLeastCoarseSamples)
    throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(reference.size()) / kCoarseRate,
                           static_cast<double>(kLeastCoarseSamples) / kCoarseRate);
  // One transform serves every segment, as they share the layout's length.
  TPhat phat(CoarseBlockSize(static_cast<std::size_t>(layout.Samples)));

  TFoundSegments found;
  double bestScore = 0;
  std::vector<bool> best;
  for (const int i : SegmentOrder(layout.Count)) {
    const std::int64_t first = layout.First(i, take.Rate());
    const std::vector<float> segment = ReadSegment(take, layout, first);
    const TPeak peak = FindInReference(phat, phat.Spectrum(segment.data(), segment.size()), segment.size(), reference,
                                       layout.LowLag(), layout.HighLag(reference.size()));
    // Taken before Keep can reject the peak, so ENoCommonSound reports the strongest one seen.
    bestScore = std::max(bestScore, peak.Score);
    found.Keep(layout, take.Rate(), first, peak);
    // Judged afresh over all segments so far, since a new one can move the line to a different
    // set. If the loop runs out, the last verdict is used, and one clear segment is then enough.
    best = found.Standing(1);
    // Enough segments on one line: the fine windows check it all along.
    if (CountOf(best) >= kCoarseAgreeing) break;
  }
  if (CountOf(best) == 0) throw ENoCommonSound(bestScore);
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, best);
  coarse.BestScore = bestScore;
  return coarse;
}

}  // namespace align
