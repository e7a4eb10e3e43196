// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placed day as FCPXML 1.10, which Final Cut Pro 10.6 and later and
// DaVinci Resolve 18.5 and later import: the first camera's clips on the
// primary storyline at their timecodes, gaps between them, every other
// clip and every copy connected to the storyline item under its first
// frame, the other cameras above it and the copies below.

#include "timeline/Sequence.h"

#include <QByteArray>

namespace timeline {

QByteArray FinalCutProXml(const TSequence& sequence);

}  // namespace timeline
