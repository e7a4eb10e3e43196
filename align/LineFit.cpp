// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/LineFit.h"

#include "align/AlignTuning.h"

#include <algorithm>
#include <cmath>

namespace align {

// Fits a line through lags by least squares and drops outlying points one at a time.
// FitWithoutOutliers calls FitLine afresh after each drop, so distances are taken from the line of
// the points still used. The vectors run in parallel: index i is the same point in each.
TLine FitLine(const std::vector<double>& t, const std::vector<double>& lag, const std::vector<bool>& used) {
  double n = 0, st = 0, sl = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (used[i]) n += 1, st += t[i], sl += lag[i];
  if (n == 0) return {};
  // Points (0, 1) and (2, 2) have means 1 and 1.5, stt 2 and stl 1: slope 0.5, offset 1.
  const double mt = st / n, ml = sl / n;
  double stt = 0, stl = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (used[i]) stt += (t[i] - mt) * (t[i] - mt), stl += (t[i] - mt) * (lag[i] - ml);
  const double slope = stt > 0 ? stl / stt : 0;
  return {ml - slope * mt, slope};
}

std::optional<TLineFit> FitWithoutOutliers(const std::vector<double>& t, const std::vector<double>& lag,
                                           std::vector<bool> used, double leastOutlier, double mostOutlier) {
  const auto usedCount = [&] { return static_cast<std::size_t>(std::count(used.begin(), used.end(), true)); };
  while (true) {
    // The half is of all points, unused ones included: of 12, 6 are enough and 5 are not.
    if (usedCount() < kLeastAgreeing || 2 * usedCount() < t.size()) return std::nullopt;
    const TLine line = FitLine(t, lag, used);
    std::vector<double> residuals;
    std::size_t worst = 0;
    double worstResidual = -1;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!used[i]) continue;
      const double r = std::abs(lag[i] - line.At(t[i]));
      residuals.push_back(r);
      if (r > worstResidual) worstResidual = r, worst = i;
    }
    // This reorders residuals, so the worst point's index had to be noted before.
    std::nth_element(residuals.begin(), residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2),
                     residuals.end());
    const double spread = 1.4826 * residuals[residuals.size() / 2];
    // A point far off drags the line toward itself, and the spread up with
    // it: past `mostOutlier` it is left out however widely the points spread.
    if (worstResidual <= std::clamp(kOutlierSpread * spread, leastOutlier, std::max(leastOutlier, mostOutlier)))
      return TLineFit{line, std::move(used), worstResidual};
    used[worst] = false;
  }
}

}  // namespace align
