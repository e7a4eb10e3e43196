// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A day measured at once: every take against every clip, each clip
// decoded once and each take's segments read once, every segment looked
// for in all the clips in one sweep of their sound at the coarse rate (the
// transform of each block of it made once for a batch of segments, not
// once for each take and clip), the work shared by as many threads as
// asked. A clip is a take's candidate where at least kCoarseAgreeing of the
// take's segments lie on one line in it; where fewer than that fell into
// the clip (a short overlap), more segments are placed where the line says
// the take and the clip overlap and looked for close to the line. Only the
// candidates are measured in fine windows, as one take against one
// reference is. The results are the same whatever the number of threads.

#include "align/Align.h"
#include "align/AlignErrors.h"
#include "platform/Errors.h"
#include "wave/format/WaveInfo.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace align {

// How a take's match with a clip was found: by looking for the take in the
// whole day's sound; by looking only where the timecodes put it (and
// confirmed by the sound exactly as the search would: the same segments'
// rule, the same windows, the same refusals); or by the timecodes alone,
// on a clip with no sound to confirm it.
enum class TFoundBy { Search, Timecode, TimecodeOnly };

// One take against one clip.
struct TDayOutcome {
  std::optional<TAlignment> Alignment;  // the line, where the clip matched
  TFoundBy FoundBy = TFoundBy::Search;
  std::optional<double> BestScore;      // where it had no common sound: the best peak over its noise
  std::exception_ptr Failure;           // where it did not match: why (the take's, the clip's, no common sound)
};

// Runs `step`, one pair's work; a failure of the pair's own goes into
// `outcome` (no common sound with its best peak).
inline void RecordInto(TDayOutcome& outcome, const std::function<void()>& step) {
  try {
    step();
  } catch (const ENoCommonSound& e) {
    outcome.BestScore = e.BestScore();
    outcome.Failure = std::current_exception();
  } catch (const platform::Exception&) {
    outcome.Failure = std::current_exception();
  }
}

// How far a day's measurement has come, in parts of `total`, and the clip
// at work; told on the calling thread every few tens of milliseconds. It
// may raise to end the measurement, which then stops its threads and
// raises the same.
using TDayProgress = std::function<void(std::uint64_t done, std::uint64_t total, std::size_t clip)>;

struct TDayMeasurement {
  std::vector<std::vector<TDayOutcome>> Outcomes;  // [take][clip]
  // Where a clip could not be measured against at all (its decode failed,
  // it is too short): why; also each of its outcomes' failure.
  std::vector<std::exception_ptr> ClipFailures;
  // The clips decoded whole whose sound is too short or too quiet to
  // measure (silent below kSilentDb): their failure, or no take's match.
  std::vector<bool> Soundless;
};

// What the timecodes say of a day, where they say it: each take's first
// frame (its TimeReference) and each clip's first sample (its start
// timecode) as seconds since midnight, each clip's timecode day and
// camera. Where a take and a clip both have one, the clip is searched
// first only where the take's time lies in it; a take the sound confirms
// nowhere so, and every clip of a camera the sound confirmed no take on,
// are searched as without timecodes. The timecodes never make a match
// the sound did not.
struct TDayTimecodes {
  std::vector<std::optional<double>> Takes;  // [take]
  std::vector<std::optional<double>> Clips;  // [clip]
  std::vector<double> Days;                  // [clip]: where its timecode wraps, in seconds
  std::vector<std::size_t> Cameras;          // [clip]
};

// `takes` (each a take's tracks, as MeasureAlignment takes them) against
// `clips`, on `threads` threads (at least one), guided by `timecodes`
// where given. Raises only what `progress` raises and what is no pair's
// own failure (out of memory).
TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                           const std::vector<TAlignReference*>& clips, unsigned threads, const TDayProgress& progress,
                           const TDayTimecodes* timecodes = nullptr);

}  // namespace align
