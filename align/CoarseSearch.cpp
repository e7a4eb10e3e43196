// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/CoarseSearch.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/Downsampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace align {

std::vector<float> CoarseReference(TReferenceAudio& reference, const platform::TProgress& progress) {
  TDownsampler down(reference.Rate(), reference.ExpectedSamples());
  reference.ReadAll([&](const float* s, std::size_t n) { down.Push(s, n); },
                    [&](std::uint64_t done, std::uint64_t total) {
                      if (progress && total > 0) progress(done * kDecodeParts / total, kProgressParts);
                    });
  return down.Finish();
}

void TPeakScan::Add(const float* c, std::int64_t size, std::int64_t origin, std::int64_t from, std::int64_t to) {
  const auto lagValue = [&](std::int64_t l) { return c[static_cast<std::size_t>((size - l) % size)]; };
  // Lags to .. from lie in this order in c: the sum of their squares and
  // their highest in eight lanes side by side, which the compiler keeps in
  // vector registers.
  const float* run = c + (size - to);
  const auto n = static_cast<std::size_t>(to - from + 1);
  float squares[8] = {}, highest[8];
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
  sum_ += ((squares[0] + squares[1]) + (squares[2] + squares[3])) + ((squares[4] + squares[5]) + (squares[6] + squares[7]));
  count_ += static_cast<std::int64_t>(n);
  const float top = *std::max_element(std::begin(highest), std::end(highest));
  if (!(top > best_)) return;
  // The earliest lag that holds it: the last place in the run.
  std::size_t k = n - 1;
  while (k > 0 && !(run[k] == top)) --k;
  const std::int64_t l = to - static_cast<std::int64_t>(k);
  best_ = top, bestLag_ = origin + l, before_ = lagValue(l - 1), after_ = lagValue(l + 1);
  nearSquares_ = 0, nearCount_ = 0;
  for (std::int64_t near = std::max(from, l - kPeakWidth); near <= std::min(to, l + kPeakWidth); ++near)
    nearSquares_ += static_cast<double>(lagValue(near)) * lagValue(near), ++nearCount_;
}

void TPeakScan::Merge(const TPeakScan& later) {
  sum_ += later.sum_;
  count_ += later.count_;
  if (later.best_ > best_) {
    best_ = later.best_, bestLag_ = later.bestLag_, before_ = later.before_, after_ = later.after_;
    nearSquares_ = later.nearSquares_, nearCount_ = later.nearCount_;
  }
}

TPeak TPeakScan::Peak() const {
  return ScoredPeak(bestLag_, best_, before_, after_, sum_ - nearSquares_, count_ - nearCount_);
}

std::size_t CoarseBlockSize(std::size_t length) {
  return std::max(kCoarseBlock, PowerOfTwoAtLeast(kCoarseBlockPerSegment * length));
}

std::int64_t BlockHop(std::size_t size, std::size_t length) {
  return static_cast<std::int64_t>(size) - static_cast<std::int64_t>(length) - 1;
}

void FillBlock(const std::vector<float>& reference, std::int64_t origin, std::vector<float>& block) {
  const auto refSize = static_cast<std::int64_t>(reference.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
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
  for (std::int64_t origin = low - 1; origin + 1 <= high; origin += hop) {
    FillBlock(reference, origin, block);
    scan.Add(phat.Correlate(block.data(), block.size(), spectrum), size, origin, 1, std::min(hop, high - origin));
  }
  return scan.Peak();
}

std::int64_t TSegmentLayout::First(int i, std::uint32_t rate) const {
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
  layout.Count = std::clamp(static_cast<int>(layout.TakeSeconds / layout.SegmentSeconds), 1, kMaxCoarseSegments);
  layout.Samples = static_cast<std::int64_t>(layout.SegmentSeconds * kCoarseRate);
  return layout;
}

std::vector<float> ReadSegment(TTakeSignal& take, const TSegmentLayout& layout, std::int64_t first) {
  std::vector<float> segment =
      Downsample(take.Read(first, static_cast<std::size_t>(layout.SegmentSeconds * take.Rate())), take.Rate());
  segment.resize(std::min(segment.size(), kLongestSegment));
  return segment;
}

void TFoundSegments::Keep(const TSegmentLayout& layout, std::uint32_t rate, std::int64_t first, const TPeak& peak) {
  At.push_back(layout.Middle(first, rate));
  Lag.push_back(peak.Lag / kCoarseRate - static_cast<double>(first) / rate);
  Score.push_back(peak.Score);
}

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
  best[static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin())] = true;
  std::size_t bestCount = 1;
  for (std::size_t i = 0; i < at.size(); ++i) {
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      const double slope = (lag[j] - lag[i]) / (at[j] - at[i]);
      if (!(std::abs(slope) <= kMaxDrift)) continue;
      std::vector<bool> agree(at.size());
      for (std::size_t k = 0; k < at.size(); ++k)
        agree[k] = std::abs(lag[i] + slope * (at[k] - at[i]) - lag[k]) <= kCoarseAgreementSeconds;
      const auto count = static_cast<std::size_t>(std::count(agree.begin(), agree.end(), true));
      if (count > bestCount) bestCount = count, best = agree;
    }
  }
  return best;
}

double TCoarse::Uncertainty(double t) const {
  return kSearchSeconds + (SlopeKnown ? 0.0 : kMaxDrift * std::abs(t - AnchorSeconds));
}

TCoarse CoarseLineThrough(const std::vector<double>& at, const std::vector<double>& lag,
                          const std::vector<bool>& agreeing) {
  TCoarse coarse;
  coarse.Line = FitLine(at, lag, agreeing);
  coarse.SlopeKnown = std::count(agreeing.begin(), agreeing.end(), true) >= 2;
  for (std::size_t i = 0; i < at.size(); ++i)
    if (agreeing[i]) coarse.AnchorSeconds = at[i];
  return coarse;
}

TCoarse CoarseLine(TTakeSignal& take, const std::vector<float>& reference) {
  const TSegmentLayout layout = SegmentLayout(take.Frames(), take.Rate());
  if (reference.size() < kLeastCoarseSamples)
    throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(reference.size()) / kCoarseRate,
                           static_cast<double>(kLeastCoarseSamples) / kCoarseRate);
  TPhat phat(CoarseBlockSize(static_cast<std::size_t>(layout.Samples)));

  TFoundSegments found;
  double bestScore = 0;
  std::vector<bool> best;
  for (const int i : SegmentOrder(layout.Count)) {
    const std::int64_t first = layout.First(i, take.Rate());
    const std::vector<float> segment = ReadSegment(take, layout, first);
    const TPeak peak = FindInReference(phat, phat.Spectrum(segment.data(), segment.size()), segment.size(), reference,
                                       layout.LowLag(), layout.HighLag(reference.size()));
    bestScore = std::max(bestScore, peak.Score);
    if (peak.Score < kMinScore) continue;
    found.Keep(layout, take.Rate(), first, peak);
    best = AgreeingSegments(found.At, found.Lag, found.Score);
    // Enough segments on one line: the fine windows check it all along.
    if (static_cast<std::size_t>(std::count(best.begin(), best.end(), true)) >= kCoarseAgreeing) break;
  }
  if (found.Empty()) throw ENoCommonSound(bestScore);
  TCoarse coarse = CoarseLineThrough(found.At, found.Lag, best);
  coarse.BestScore = bestScore;
  return coarse;
}

}  // namespace align
