// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each repeated or left-out frame goes. Evenly spaced edits are what
// the correction's counts give; a smooth placement moves each edit, within
// a window around its even place, to the frame where repeating or leaving
// it out leaves the smallest step in the waveform. Either way the copy is
// the source's frames in order, with exactly K of them repeated or left out.

#include "platform/Progress.h"
#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wave {

// The largest window a smooth placement searches on each side of an edit.
inline constexpr std::uint64_t kMaxSmoothWindow = 32767;

// The cost of an edit at each source frame: the size of the step that
// repeating it (lengthening) or leaving it out (shortening) leaves behind.
class TEditCost {
public:
  virtual ~TEditCost() = default;
  // The costs of frames first to last, at [0] to [last - first] of what
  // it returns, which stays valid until the next call. Windows come in
  // order, and neither end ever moves back.
  virtual const double* Costs(std::uint64_t first, std::uint64_t last) = 0;
};

// Places each edit at the frame within `window` frames of its even frame
// whose cost is smallest; ties go to the frame nearest the even one, then
// to the earlier. Windows are clipped to the frames whose cost is defined
// (a repeated frame needs one after it, a left-out frame one on each side)
// and so that edits stay in order: a repeated frame after the one before,
// a left-out frame with a kept frame between it and the one before. An
// edit whose clipped window is empty stays on its even frame, and so does
// every edit when the groups are too short to keep them apart.
TEditFrames PlaceEdits(const TCorrectionPlan& plan, std::uint64_t window, TEditCost& cost);

// Smooth placement for the tracks of one take (files of equal frame count
// and rate, corrected by `plan`): one set of edit frames, chosen on the
// cost summed over every channel of every track that CanDecodeSamples
// (wave/format/SampleDecoding.h); progress is told in edits placed;
// even placement when none can be decoded. The cost of repeating frame i
// is |x[i+1] - x[i]|, of leaving it out |x[i+1] - x[i-1]|, on samples
// scaled to full scale 1. Reads only the frames of the windows, each once,
// through a buffer of its own per track.
TEditFrames PlaceSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window, const platform::TProgress& progress = {});

// The same placement worked out on a thread of its own (TEditFrames::
// Placing), so that a copy walks the edits as they are placed: the copy's
// reading and writing and the placement's working out share the time. A
// failure to read the tracks reaches the copy, or whatever else asks the
// edits.
TEditFrames StartSmoothEdits(const std::vector<TTrackSource>& tracks, const TCorrectionPlan& plan,
                             std::uint64_t window);

}  // namespace wave
