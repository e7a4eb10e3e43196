// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far the recorders' timecode is off each camera's, once the day is
// measured: one line a camera on standard error (the takes' median, and its
// spread), one more for each take off its camera's by more than a frame
// (a recorder re-jammed, a clock reset), and with --plan the day's last
// JSON line.

#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/TakePass.h"

#include <map>
#include <utility>
#include <vector>

// One take's timecode error against one camera: its first match on that
// camera's clips that has one, and the frame of that clip's timecode.
struct TTakeError {
  platform::TPath Take;
  double Seconds = 0;
  double FrameSeconds = 0;
};

// Each camera's takes' errors, by camera index, from `takes` (each by its
// first file) against every camera's `clips`, in their order.
std::map<std::size_t, std::vector<TTakeError>> TakeErrorsByCamera(
    const std::vector<std::pair<platform::TPath, const TTakeResult*>>& takes, const std::vector<const TClip*>& clips);

double Median(std::vector<double> values);

// The recorder's offset most of a camera's takes agree on: the median of
// the largest set of `errors` within `frame` seconds of one another, of two
// as large the one nearest 0 (a take whose timecode was off tells nothing
// of the others').
double DayOffset(std::vector<double> errors, double frame);

void ReportRecorderTimecode(const TTakePass& takes, const std::vector<TCamera>& cameras, const TOptions& options);
