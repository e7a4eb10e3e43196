// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placed day as OpenTimelineIO JSON (.otio), which DaVinci Resolve
// 18.5 and later imports and pipelines pass between tools: a stack of
// tracks, each camera's picture at the picture rate, the clips' sound and
// the copies at the sound's own rate, so each copy stands to the sample.

#include "timeline/Sequence.h"

#include <QByteArray>

namespace timeline {

QByteArray OtioJson(const TSequence& sequence);

}  // namespace timeline
