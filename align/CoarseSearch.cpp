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

TPeak FindInReference(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length,
                      const std::vector<float>& reference, std::int64_t low, std::int64_t high) {
  const auto size = static_cast<std::int64_t>(phat.Size());
  const auto span = static_cast<std::int64_t>(length);
  // Lags 1 .. hop of a block are whole (the segment lies inside the block),
  // with a whole neighbour on each side for the parabola.
  const std::int64_t hop = size - span - 1;
  const auto refSize = static_cast<std::int64_t>(reference.size());
  std::vector<float> block(static_cast<std::size_t>(size));
  double sum = 0;
  std::int64_t count = 0;
  float best = -std::numeric_limits<float>::infinity(), before = 0, after = 0;
  std::int64_t bestLag = low;
  // The squares of the lags of the best peak's block within kPeakWidth of
  // it that the sum holds, and how many: they are no noise.
  double nearSquares = 0;
  std::int64_t nearCount = 0;
  for (std::int64_t origin = low - 1; origin + 1 <= high; origin += hop) {
    for (std::int64_t i = 0; i < size; ++i) {
      const std::int64_t r = origin + i;
      block[static_cast<std::size_t>(i)] = r >= 0 && r < refSize ? reference[static_cast<std::size_t>(r)] : 0.0f;
    }
    // The block against the segment: lag l of the segment in the block is
    // lag -l of the block against the segment, at index size - l.
    const float* c = phat.Correlate(block.data(), block.size(), spectrum);
    const auto lagValue = [&](std::int64_t l) { return c[static_cast<std::size_t>((size - l) % size)]; };
    const std::int64_t last = std::min(hop, high - origin);
    for (std::int64_t l = 1; l <= last; ++l) {
      const float v = lagValue(l);
      sum += static_cast<double>(v) * v;
      ++count;
      if (v > best) {
        best = v, bestLag = origin + l, before = lagValue(l - 1), after = lagValue(l + 1);
        nearSquares = 0, nearCount = 0;
        for (std::int64_t k = std::max<std::int64_t>(1, l - kPeakWidth); k <= std::min(last, l + kPeakWidth); ++k)
          nearSquares += static_cast<double>(lagValue(k)) * lagValue(k), ++nearCount;
      }
    }
  }
  return ScoredPeak(bestLag, best, before, after, sum - nearSquares, count - nearCount);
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

TCoarse CoarseLine(TTakeSignal& take, const std::vector<float>& reference) {
  const double takeSeconds = static_cast<double>(take.Frames()) / take.Rate();
  // Too short for a segment at the coarse rate: nothing to find.
  constexpr double kLeastSeconds = static_cast<double>(kLeastCoarseSamples) / kCoarseRate;
  if (takeSeconds * kCoarseRate < kLeastCoarseSamples)
    throw ETooShortToAlign(ETooShortToAlign::TWhat::Take, takeSeconds, kLeastSeconds);
  if (reference.size() < kLeastCoarseSamples)
    throw ETooShortToAlign(ETooShortToAlign::TWhat::Reference, static_cast<double>(reference.size()) / kCoarseRate,
                           kLeastSeconds);
  const double segmentSeconds = std::min(kCoarseSegmentSeconds, takeSeconds);
  const int segments = std::clamp(static_cast<int>(takeSeconds / segmentSeconds), 1, kMaxCoarseSegments);
  const auto segmentSamples = static_cast<std::int64_t>(segmentSeconds * kCoarseRate);
  TPhat phat(std::max(kCoarseBlock, PowerOfTwoAtLeast(kCoarseBlockPerSegment * static_cast<std::size_t>(segmentSamples))));

  std::vector<double> at, lag, score;
  TCoarse coarse;
  std::vector<bool> best;
  for (const int i : SegmentOrder(segments)) {
    const double start = (takeSeconds - segmentSeconds) * (i + 0.5) / segments;
    const auto first = static_cast<std::int64_t>(std::llround(start * take.Rate()));
    const std::vector<float> segment =
        Downsample(take.Read(first, static_cast<std::size_t>(segmentSeconds * take.Rate())), take.Rate());
    // At least half the segment within the reference.
    const TPeak peak = FindInReference(phat, phat.Spectrum(segment.data(), segment.size()), segment.size(), reference,
                                       -segmentSamples / 2, static_cast<std::int64_t>(reference.size()) - segmentSamples / 2);
    coarse.BestScore = std::max(coarse.BestScore, peak.Score);
    if (peak.Score < kMinScore) continue;
    const double startSeconds = static_cast<double>(first) / take.Rate();
    at.push_back(startSeconds + segmentSeconds / 2);
    lag.push_back(peak.Lag / kCoarseRate - startSeconds);
    score.push_back(peak.Score);
    best = AgreeingSegments(at, lag, score);
    // Enough segments on one line: the fine windows check it all along.
    if (static_cast<std::size_t>(std::count(best.begin(), best.end(), true)) >= kCoarseAgreeing) break;
  }
  if (at.empty()) throw ENoCommonSound(coarse.BestScore);
  coarse.Line = FitLine(at, lag, best);
  coarse.SlopeKnown = std::count(best.begin(), best.end(), true) >= 2;
  for (std::size_t i = 0; i < at.size(); ++i)
    if (best[i]) coarse.AnchorSeconds = at[i];
  return coarse;
}

}  // namespace align
