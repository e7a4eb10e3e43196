// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coarse line: short segments of the take, each looked for in the whole
// reference at a low rate, until enough of them lie on one line. It gives
// the take's place in the reference to a few milliseconds, and its drift
// where two or more segments agree.

#include "align/LineFit.h"
#include "align/Phat.h"
#include "align/Reference.h"
#include "align/TakeSignal.h"
#include "platform/Progress.h"

#include <cstdint>
#include <vector>

namespace align {

// The whole reference at the coarse rate; progress in parts of kProgressParts.
std::vector<float> CoarseReference(TReferenceAudio& reference, const platform::TProgress& progress);

// The best match of a segment (its `spectrum` at the transform's size, of
// `length` samples) in `reference`, over lags [low, high] (the segment's
// first sample at reference sample `lag`). The reference is taken in
// blocks of the transform's size, each correlated with the segment
// (overlap-save), so no transform of the reference's whole length is held.
// The score counts every lag of every block.
TPeak FindInReference(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length,
                      const std::vector<float>& reference, std::int64_t low, std::int64_t high);

// The order in which `segments` segments are searched: both ends first,
// then each next one in the middle of the widest gap left, so that the
// first few that match lie far apart and give the line's slope well.
std::vector<int> SegmentOrder(int segments);

// Of segments at take times `at` with lags `lag` (reference time less take
// time) and scores `score`, those on the line through two of them that most
// others agree with (within kCoarseAgreementSeconds, a drift within
// kMaxDrift); the best-scoring one alone where no two agree.
std::vector<bool> AgreeingSegments(const std::vector<double>& at, const std::vector<double>& lag,
                                   const std::vector<double>& score);

// The coarse line, and the largest lag error still possible along it at
// take time t (wide where a single segment set it).
struct TCoarse {
  TLine Line;
  double AnchorSeconds = 0;
  bool SlopeKnown = false;
  double BestScore = 0;
  double Uncertainty(double t) const;
};

// Raises ETooShortToAlign for a take or reference under the least the
// search needs, ENoCommonSound where no segment gives a clear peak.
TCoarse CoarseLine(TTakeSignal& take, const std::vector<float>& reference);

}  // namespace align
