// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placed day as MLT XML, which Kdenlive and Shotcut open and melt
// renders.

#include "timeline/Sequence.h"

#include <QByteArray>

namespace timeline {

// Raises ETimelineError for a file whose name MLT XML cannot hold (not
// UTF-8, or a control character).
QByteArray MltXml(const TSequence& sequence);

}  // namespace timeline
