// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fine measurement: windows spread through the take's overlap with the
// reference, each correlated against the reference brought onto the take's
// own sample grid along a line, each lag to a fraction of a take frame; the
// line fitted through the windows that agree.

#include "align/CoarseSearch.h"
#include "align/Interpolator.h"
#include "align/LineFit.h"
#include "align/Reference.h"
#include "align/TakeSignal.h"
#include "platform/Progress.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace align {

// One window of the fine measurement.
struct TAlignWindow {
  double At = 0;          // the window's middle, in seconds of the take
  double LagSeconds = 0;  // the reference's time of that instant, less At
  double Score = 0;       // the correlation's peak over its noise
  bool Used = false;      // whether the line was fitted through it
};

struct TFineLine {
  TLine Line;
  std::vector<TAlignWindow> Windows;
  double OverlapStart = 0, OverlapEnd = 0;
  double WindowSeconds = 0;
  double ResidualFrames = 0;
  double BestScore = 0;
  // Whether the windows the line went through would be trusted on their
  // own: enough of them, each a clear peak.
  bool Trusted() const;
};

// The reference's samples the fine windows of one line read, kept for the
// passes after the first: each pass reads the same windows again, a little
// moved, and a camera's file would otherwise be decoded again for each.
// Held only while the line is measured (some 10 MB for 12 windows at 48 kHz).
class TWindowReads {
public:
  explicit TWindowReads(TReferenceAudio& reference) : reference_(reference) {}
  TReferenceAudio& Reference() { return reference_; }
  // Samples [first, first + count) of the reference (zero outside it): from
  // a stretch read before that holds them, or read now with
  // kWindowSlackSeconds more either side and kept.
  std::vector<float> Read(std::int64_t first, std::size_t count);

private:
  struct TStretch {
    std::int64_t First = 0;
    std::vector<float> Samples;
  };
  TReferenceAudio& reference_;
  std::vector<TStretch> read_;
};

// Measures windows of the take along one line, one transform size for all
// windows but where their margins differ.
class TWindowMeter {
public:
  TWindowMeter(TTakeSignal& take, TWindowReads& reference, double step);

  // The window of `frames` take frames from `first`, searched `margin`
  // frames either side of `line`: its lag and its peak's score.
  TAlignWindow Measure(const TLine& line, std::int64_t first, std::size_t frames, std::int64_t margin);

private:
  TTakeSignal& take_;
  TWindowReads& reference_;
  double step_;  // reference samples per take frame
  TInterpolator interpolator_;
  std::unique_ptr<TPhat> phat_;
};

// One pass of the fine windows along `coarse`: windows whose peak scores
// at least `minScore` count, and those far off the others' line are left
// out. Raises ETooShortToAlign where the overlap is too short for a window,
// ENoCommonSound where too few windows agree.
TFineLine FineLine(TTakeSignal& take, TWindowReads& reference, const TCoarse& coarse,
                   const platform::TProgress& progress, int pass, double minScore);

}  // namespace align
