// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy's bext TimeReference under --align-to, and what --plan says of it.

#include "cli/Options.h"
#include "cli/TakePass.h"
#include "plan/PlanJson.h"
#include "wave/correct/ChunkRules.h"
#include "wave/format/WaveInfo.h"

#include <cstdint>
#include <optional>

// The copy's new bext TimeReference: the clip's time of its first frame in
// samples since midnight, where the clip it follows has a start timecode
// and neither --keep-timecode nor --plain was given (a take without bext
// gets one; one whose bext is too large to read keeps it as it is). A copy
// that begins with `leadIn` frames of silence says so in its history, and
// where it keeps the take's own time, that time moves back by as many
// frames, so that the take's samples keep theirs.
std::optional<wave::TTimeStamp> StampFor(const wave::TWaveInfo& info, const TTakeResult::TTimecode* timecode,
                                         const TOptions& options, std::uint64_t leadIn = 0);

// --plan's "timecode": the clip's start timecode and the copy's on it; the
// TimeReference written and the take's before, or why it stays.
plan::TTimecode TimecodePlan(const wave::TWaveInfo& info, const TTakeResult::TTimecode* timecode,
                             const std::optional<wave::TTimeStamp>& stamp, const TOptions& options);
