// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/FineWindows.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace align {

// Measures the take's lag behind the reference in windows along a coarse line and fits a finer
// line through them. FineLine spreads windows over the overlap; for each, TWindowMeter::Measure
// resamples the reference onto the take's grid, correlates and turns the peak into a lag.
// FitWithoutOutliers then decides which windows stay. TWindowReads outlives a pass, so a later one
// can reuse its samples. Trusted needs a fitted line: it reads the final Used marks, against
// kMinScore whatever score the pass asked for.
bool TFineLine::Trusted() const {
  std::size_t clear = 0;
  for (const TAlignWindow& w : Windows) clear += w.Used && w.Score >= kMinScore;
  return clear >= kLeastAgreeing && 2 * clear >= Windows.size();
}

std::vector<float> TWindowReads::Read(std::int64_t first, std::size_t count) {
  const auto end = first + static_cast<std::int64_t>(count);
  for (const TStretch& r : read_)
    if (r.First <= first && end <= r.First + static_cast<std::int64_t>(r.Samples.size()))
      return {r.Samples.begin() + (first - r.First), r.Samples.begin() + (end - r.First)};
  const auto slack = static_cast<std::int64_t>(kWindowSlackSeconds * reference_.Rate());
  TStretch& r = read_.emplace_back();
  r.First = first - slack;
  r.Samples = reference_.ReadRange(r.First, count + 2 * static_cast<std::size_t>(slack));
  return {r.Samples.begin() + slack, r.Samples.begin() + slack + static_cast<std::ptrdiff_t>(count)};
}

TWindowMeter::TWindowMeter(TTakeSignal& take, TWindowReads& reference, double step)
    : take_(take), reference_(reference), step_(step), interpolator_(step) {}

TAlignWindow TWindowMeter::Measure(const TLine& line, std::int64_t first, std::size_t frames, std::int64_t margin) {
  const double rate = take_.Rate();
  const double refRate = reference_.Reference().Rate();
  const std::vector<float> x = take_.Read(first, frames);
  // The reference on the take's grid along the line, from `margin` frames
  // before the window to `margin` after it.
  const double gridStart = line.At(static_cast<double>(first - margin) / rate) +
                           static_cast<double>(first - margin) / rate;  // reference seconds
  std::vector<float> y(frames + 2 * static_cast<std::size_t>(margin));
  const double startPos = gridStart * refRate;
  // An output at position p needs samples floor(p) - half + 1 to floor(p) + half. With half 16,
  // step 1, startPos 1000.4 and 100 outputs, the read covers 983 to 1117 where 985 to 1115 are
  // needed.
  const auto readFirst = static_cast<std::int64_t>(std::floor(startPos)) - interpolator_.Half() - 1;
  const auto readCount = static_cast<std::size_t>(std::ceil(static_cast<double>(y.size()) * step_)) +
                         2 * static_cast<std::size_t>(interpolator_.Half()) + 3;
  interpolator_.Run(reference_.Read(readFirst, readCount), readFirst, startPos, step_, y);

  // The one beyond y's length leaves a zero past its end, so neither the lags searched nor the
  // neighbour on either side wrap onto real samples.
  if (!phat_ || phat_->Size() != PowerOfTwoAtLeast(y.size() + 1))
    phat_ = std::make_unique<TPhat>(PowerOfTwoAtLeast(y.size() + 1));
  const float* c = phat_->Correlate(x.data(), x.size(), phat_->Spectrum(y.data(), y.size()));
  const TPeak peak = FindPeak(c, phat_->Size(), 0, 2 * margin);
  // Take frame `first` lies at grid position peak.Lag.
  TAlignWindow window;
  window.At = (static_cast<double>(first) + static_cast<double>(frames) / 2.0) / rate;
  // gridStart is the reference time of grid position 0. With both rates 48000, a line of offset 2
  // s and no slope, first and frames 48000 and margin 480, it is 2.99 s; a peak at 480 gives 2.99
  // + 0.51 - 1.5 = 2 s, the line's own lag.
  window.LagSeconds = gridStart + (peak.Lag + static_cast<double>(frames) / 2.0) * step_ / refRate - window.At;
  window.Score = peak.Score;
  return window;
}

TFineLine FineLine(TTakeSignal& take, TWindowReads& reference, const TCoarse& coarse,
                   const platform::TProgress& progress, int pass, double minScore) {
  const double rate = take.Rate();
  const double refRate = reference.Reference().Rate();
  const double takeSeconds = static_cast<double>(take.Frames()) / rate;
  const double refSeconds = static_cast<double>(reference.Reference().Length()) / refRate;
  const double ratio = 1 + coarse.Line.Slope;  // reference seconds per take second
  TFineLine fine;
  // The take's instants whose reference time lies within the reference.
  fine.OverlapStart = std::clamp(-coarse.Line.Offset / ratio, 0.0, takeSeconds);
  // An offset of -3 s without slope, a take of 100 s and a reference of 60 s overlap from 3 s to
  // 63 s. Where the two never meet, both ends clamp to one value.
  fine.OverlapEnd = std::clamp((refSeconds - coarse.Line.Offset) / ratio, 0.0, takeSeconds);
  const double overlap = fine.OverlapEnd - fine.OverlapStart;
  if (overlap * rate < 2) throw ETooShortToAlign(ETooShortToAlign::TWhat::Overlap, overlap, 2 / rate);
  const int windows = std::clamp(static_cast<int>(std::ceil(overlap / kWindowSpacingSeconds)) + 1, kMinWindows, kMaxWindows);
  const double windowSeconds = std::min(kWindowSeconds, overlap / windows);
  fine.WindowSeconds = windowSeconds;
  const auto frames = static_cast<std::size_t>(std::max(1.0, std::floor(windowSeconds * rate)));
  TWindowMeter meter(take, reference, ratio * refRate / rate);

  std::vector<double> at, lag;
  std::vector<bool> used;
  for (int w = 0; w < windows; ++w) {
    // The first window starts with the overlap and the last ends with it: five windows of 4 s in
    // 100 s start 0, 24, 48, 72 and 96 s in.
    const double start = fine.OverlapStart + (overlap - windowSeconds) * w / std::max(1, windows - 1);
    const auto first = static_cast<std::int64_t>(std::floor(start * rate));
    const double middle = (static_cast<double>(first) + static_cast<double>(frames) / 2.0) / rate;
    const auto margin = static_cast<std::int64_t>(std::ceil(coarse.Uncertainty(middle) * rate));
    TAlignWindow window = meter.Measure(coarse.Line, first, frames, margin);
    // Provisional: the fit below may still drop the window, and its verdict replaces this one.
    window.Used = window.Score >= minScore;
    fine.Windows.push_back(window);
    at.push_back(window.At);
    lag.push_back(window.LagSeconds);
    used.push_back(window.Used);
    fine.BestScore = std::max(fine.BestScore, window.Score);
    if (progress)
      progress(kDecodeParts + (kProgressParts - kDecodeParts) * static_cast<std::uint64_t>(pass * windows + w + 1) /
                                  static_cast<std::uint64_t>(kFinePasses * windows),
               kProgressParts);
  }

  // Residuals are in seconds, hence the division by rate. While the coarse slope is unknown, a
  // large residual may be real drift, so no upper limit applies.
  const std::optional<TLineFit> fit = FitWithoutOutliers(
      at, lag, std::move(used), kLeastOutlierFrames / rate,
      coarse.SlopeKnown ? kMostOutlierSeconds : std::numeric_limits<double>::infinity());
  if (!fit) throw ENoCommonSound(fine.BestScore);
  fine.Line = fit->Line;
  fine.ResidualFrames = fit->WorstResidual * rate;
  for (std::size_t i = 0; i < fit->Used.size(); ++i) fine.Windows[i].Used = fit->Used[i];
  return fine;
}

}  // namespace align
