// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a take lies against a reference recording of the same sound (the
// camera's own track), and how its clock drifts against the reference's:
// a straight line from the take's time to the reference's, measured by
// whitened cross-correlation (GCC-PHAT). A coarse search over the whole
// reference finds the line to a few milliseconds (CoarseSearch.h); windows
// spread through the overlap then each give the lag to a fraction of a
// take frame, and the line is fitted through those that agree
// (FineWindows.h). Plain values in and out: the line comes back as two
// sync points, which the correction turns into a copy.

#include "align/CoarseSearch.h"
#include "align/FineWindows.h"
#include "align/TakeSignal.h"
#include "align/Reference.h"
#include "platform/Progress.h"
#include "wave/format/WaveInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace align {

// The measured line: reference time = OffsetSeconds + take time x
// (1 + DriftPpm / 1 000 000).
struct TAlignment {
  double OffsetSeconds = 0;   // the reference's time at the take's first frame
  double DriftPpm = 0;
  double ResidualFrames = 0;  // the farthest a used window lies from the line, in take frames
  std::vector<TAlignWindow> Windows;
  // The line as two sync points A=B,C=D, each time an exact number of
  // nanoseconds: A and C the first and last instants of the take's overlap
  // with the reference, B and D their reference times.
  std::array<std::int64_t, 4> SyncNanoseconds{};
};

// A reference prepared for the takes measured against it: decoded whole
// once, for the coarse search of every take, and read again in windows.
class TAlignReference {
public:
  explicit TAlignReference(TReferenceAudio& audio) : audio_(audio) {}
  TReferenceAudio& Audio() { return audio_; }
  // The whole reference at the coarse search's rate, decoded on first use.
  const std::vector<float>& Coarse(const platform::TProgress& progress);

private:
  TReferenceAudio& audio_;
  std::optional<std::vector<float>> coarse_;
};

// The line of `take` (tracks of equal frame count and rate, summed; at
// least one must CanDecodeSamples) against `reference`; progress in parts
// of a thousand. Raises ETooShortToAlign for a take, reference or overlap
// too short to measure, ENoCommonSound where no clear peak is found or too
// few windows agree, EDriftBeyondRange for a drift beyond the search's, and
// the reference's and the take's read errors.
TAlignment MeasureAlignment(const std::vector<wave::TTrackSource>& take, TAlignReference& reference,
                            const platform::TProgress& progress = {});

// The line of `take` against `reference` from the coarse line `line`: the
// fine windows measured along it, again along each line they fit until it
// settles. Raises as MeasureAlignment does after its coarse search.
TAlignment AlignAlong(TTakeSignal& take, TReferenceAudio& reference, TCoarse line, const platform::TProgress& progress);

}  // namespace align
