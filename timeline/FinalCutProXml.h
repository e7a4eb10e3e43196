// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placed day as FCPXML 1.10, which Final Cut Pro 10.6 and later and
// DaVinci Resolve 18.5 and later import: the first camera's clips on the
// primary storyline at their timecodes, gaps between them, every other
// clip and every copy connected to the storyline item under its first
// frame, the other cameras above it and the copies below.

#include "timeline/Sequence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace timeline {

// The versions written: 1.10 by default; 1.11 and 1.13, for newer Final
// Cut releases, hold every element and attribute used here as 1.10 does.
inline const QStringList kFcpxmlVersions{QStringLiteral("1.10"), QStringLiteral("1.11"), QStringLiteral("1.13")};

QByteArray FinalCutProXml(const TSequence& sequence, const QString& version = QStringLiteral("1.10"));

}  // namespace timeline
