// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement of --align-to, loaded only for a run that measures.

#include "align/AlignModule.h"
#include "platform/Path.h"

#include <memory>
#include <optional>
#include <vector>

// A measurer against `reference` from the alignment module, which is loaded
// now (beside the program, as in the build folder, or from the library
// folder installed beside the program's, ../lib/varnelo). Raises
// platform::Exception naming the module where it cannot be loaded, and the
// reference's EReferenceError.
std::unique_ptr<align::TMeasurer> OpenMeasurer(const platform::TPath& reference, std::optional<int> stream,
                                               bool soundless = false);

// The module's MeasureDay: every take against every clip at once.
align::TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                                  const std::vector<align::TMeasurer*>& clips, unsigned threads,
                                  const align::TDayProgress& progress, const align::TDayTimecodes* timecodes);

// The measurement allocates and frees buffers of some megabytes for every
// window, segment and stretch of a clip it reads: from now on they are
// kept in the heap for the next instead of handed back to the system and
// faulted in anew, which takes a quarter off a measurement (a day's, or a
// half hour against one reference) for some 3 to 5 MB more at its peak.
void KeepMeasuringBuffers();

// The module's synced clip writer (mux::WriteSyncedClip).
void WriteSyncedClip(const mux::TSyncedClip& clip, const platform::TProgress& progress);

// Loads the alignment module now, raising as OpenMeasurer does where it
// cannot be loaded: after this, OpenMeasurer raises only the reference's
// own errors.
void LoadAlignModule();
