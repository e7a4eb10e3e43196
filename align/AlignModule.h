// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement as a module that varnelo-cli loads only when a run
// measures (--align-to): FFmpeg's libraries and what they pull in, some
// hundred shared libraries, would otherwise be loaded and relocated at every
// start, some 60 ms of a run that only copies. The module's first entry makes
// a measurer against one reference, the second measures a day against
// several; everything else is plain values.

#include "align/Align.h"
#include "align/DaySearch.h"
#include "mux/SyncedClip.h"
#include "platform/Path.h"
#include "platform/Progress.h"
#include "wave/format/WaveInfo.h"

#include <optional>
#include <vector>

namespace align {

// Takes measured against one reference recording, decoded once for all.
class TMeasurer {
public:
  virtual ~TMeasurer() = default;
  // MeasureAlignment against the reference; raises its errors.
  virtual TAlignment Measure(const std::vector<wave::TTrackSource>& take, const platform::TProgress& progress) = 0;
  // The reference, for a day measured at once.
  virtual TAlignReference& Reference() = 0;
  // The reference's start timecode, and a time since midnight as a
  // timecode of its rate and kind (TReferenceAudio's).
  virtual std::optional<TStartTimecode> StartTimecode() = 0;
  virtual QString TimecodeAt(double seconds) = 0;
  // The reference's picture and sound, for a timeline.
  virtual TMedia Media() = 0;
  // Whether it has sound to measure: one opened `soundless` may not.
  virtual bool HasSound() = 0;
};

// The module's entry, by this name: opens the reference at `path` (its
// first audio stream, or stream `stream`; with `soundless`, a file of no
// audio stream that has a start timecode too), a measurer the caller owns;
// raises EReferenceError.
using TOpenMeasurer = TMeasurer* (*)(const platform::TPath& path, std::optional<int> stream, bool soundless);
inline constexpr char kOpenMeasurerName[] = "VarneloOpenMeasurer";

// The module's second entry, by this name: MeasureDay against the
// references of `clips` (measurers the first entry made).
using TMeasureDay = TDayMeasurement (*)(const std::vector<std::vector<wave::TTrackSource>>& takes,
                                        const std::vector<TMeasurer*>& clips, unsigned threads,
                                        const TDayProgress& progress, const TDayTimecodes* timecodes);
inline constexpr char kMeasureDayName[] = "VarneloMeasureDay";

// The module's third entry, by this name: mux::WriteSyncedClip.
using TWriteSyncedClip = void (*)(const mux::TSyncedClip& clip, const platform::TProgress& progress);
inline constexpr char kWriteSyncedClipName[] = "VarneloWriteSyncedClip";

// The module's file name, beside the program that loads it or in the
// installed library folder.
inline constexpr char kModuleFileName[] = "varnelo-align.so";

}  // namespace align
