// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a take lies against a reference recording of the same sound (the
// camera's own track), and how its clock drifts against the reference's:
// a straight line from the take's time to the reference's, measured by
// whitened cross-correlation (GCC-PHAT). A coarse search over the whole
// reference finds the line to a few milliseconds; windows spread through
// the overlap then each give the lag to a fraction of a take frame, and the
// line is fitted through those that agree.

#include "wave/CorrectionForms.h"
#include "wave/Reference.h"
#include "wave/SmoothEdits.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wave {

// One window of the fine measurement.
struct TAlignWindow {
  double At = 0;          // the window's middle, in seconds of the take
  double LagSeconds = 0;  // the reference's time of that instant, less At
  double Score = 0;       // the correlation's peak over its noise
  bool Used = false;      // whether the line was fitted through it
};

// The measured line: reference time = OffsetSeconds + take time x
// (1 + DriftPpm / 1 000 000).
struct TAlignment {
  double OffsetSeconds = 0;   // the reference's time at the take's first frame
  double DriftPpm = 0;
  double ResidualFrames = 0;  // the farthest a used window lies from the line, in take frames
  std::vector<TAlignWindow> Windows;
  // The line as two sync points A=B,C=D: the first and last instants of
  // the take's overlap with the reference, and their reference times, to
  // the nanosecond. --sync's arithmetic turns them into the correction.
  std::array<TTimeValue, 4> Sync{};
};

// Reports how far the measurement has come, in parts of `total`; may throw
// to abandon it.
using TAlignProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A reference prepared for the takes measured against it: decoded whole
// once, for the coarse search of every take, and read again in windows.
class TAlignReference {
public:
  explicit TAlignReference(TReferenceAudio& audio) : audio_(audio) {}
  TReferenceAudio& Audio() { return audio_; }
  // The whole reference at the coarse search's rate, decoded on first use.
  const std::vector<float>& Coarse(const TAlignProgress& progress);

private:
  TReferenceAudio& audio_;
  std::optional<std::vector<float>> coarse_;
};

// The line of `take` (tracks of equal frame count and rate, summed; at
// least one must CanDecodeSamples) against `reference`. Raises
// ENoCommonSound where no clear peak is found or too few windows agree, and
// the reference's and the take's read errors.
TAlignment MeasureAlignment(const std::vector<TTrackSource>& take, TAlignReference& reference,
                            const TAlignProgress& progress = {});

}  // namespace wave
