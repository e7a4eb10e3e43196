// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timelines read back as an editor reads them, with Qt's DOM: Final Cut Pro
// 7 XML (xmeml) and MLT XML, each file resolved from its definition, every
// item at its place in frames. What an importer would stumble on (an id
// used before its file is defined, a file defined twice) is listed.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace testing_support {

struct TReadItem {
  QByteArray File;  // the file's path, its bytes
  std::int64_t Start = 0;
  std::int64_t Length = 0;
};
using TReadTrack = std::vector<TReadItem>;

struct TReadTimeline {
  int RateNum = 0, RateDen = 1;
  QString StartTimecode;  // FCP's sequence timecode, empty where none
  std::int64_t StartFrame = -1;
  std::vector<TReadTrack> Picture, Sound;  // in the order the file gives them
  std::map<QByteArray, int> Definitions;   // each file: how many times it is defined in full
  QStringList Problems;
};

TReadTimeline ReadFcpXml(const QByteArray& xml);
TReadTimeline ReadMltXml(const QByteArray& xml);

}  // namespace testing_support
