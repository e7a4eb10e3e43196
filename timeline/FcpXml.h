// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placed day as Final Cut Pro 7 XML (xmeml version 5), which Premiere
// Pro and DaVinci Resolve import.

#include "timeline/Sequence.h"

#include <QByteArray>
#include <QString>

namespace timeline {

QByteArray FcpXml(const TSequence& sequence);

}  // namespace timeline
