// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Straight lines through measured lags: least squares, and least squares
// with the points that lie far off the others' line left out.

#include <optional>
#include <vector>

namespace align {

// lag = Offset + Slope x t.
struct TLine {
  double Offset = 0;
  double Slope = 0;
  double At(double t) const { return Offset + Slope * t; }
};

// The least-squares line through the points (t[i], lag[i]) with used[i];
// a line of no slope through their mean where all share one t, and the
// zero line where none is used.
TLine FitLine(const std::vector<double>& t, const std::vector<double>& lag, const std::vector<bool>& used);

struct TLineFit {
  TLine Line;
  std::vector<bool> Used;     // the points the line went through
  double WorstResidual = 0;   // the farthest of them from the line
};

// FitLine through the used points, then again without the point farthest
// from the line while it lies beyond kOutlierSpread times the points' robust
// spread (1.4826 x their median distance from the line) and beyond
// `leastOutlier`, or beyond `mostOutlier` however widely the points spread.
// Nothing where fewer than kLeastAgreeing points, or fewer than half of
// all, are left: no line is trusted then.
std::optional<TLineFit> FitWithoutOutliers(const std::vector<double>& t, const std::vector<double>& lag,
                                           std::vector<bool> used, double leastOutlier, double mostOutlier);

}  // namespace align
