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

#include <vector>

void ReportRecorderTimecode(const TTakePass& takes, const std::vector<TCamera>& cameras, const TOptions& options);
