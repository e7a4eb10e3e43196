// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of the copies, and a correction as a copy's name and its bext
// history state it.

#include "platform/Path.h"

#include <QByteArray>

#include <cstdint>

namespace wave {

// A correction with its sign always shown: "+250 ms"; "+2400 frames", "-1 frame".
QByteArray MillisecondsText(std::int32_t n);
QByteArray FramesText(std::int64_t k);

// folder + the source's file name without its last extension + " (n ms).wav",
// e.g. "/snd/" + "/in/take1.wav" with -250 -> "/snd/take1 (-250ms).wav". The
// folder is used as it is; the source's name is kept byte for byte.
platform::TPath MakeCorrectedName(const platform::TPath& folder, const platform::TPath& sourcePath,
                                  std::int32_t n);

// The same for a change of `k` frames: "take1 (+2400 frames).wav".
platform::TPath MakeFramesName(const platform::TPath& folder, const platform::TPath& sourcePath, std::int64_t k);

}  // namespace wave
