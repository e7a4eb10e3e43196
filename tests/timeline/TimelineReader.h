// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timelines read back as an editor reads them, with Qt's DOM and JSON:
// Final Cut Pro 7 XML (xmeml), FCPXML, OpenTimelineIO and MLT XML, each
// file resolved from its definition, every item at its place in frames.
// What an importer would stumble on (an id used before its file is
// defined, a file defined twice, a reference that resolves to nothing, a
// connected clip on lane 0, a time off the frame grid, a clip past its
// asset's end) is listed.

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
  QString Name;                  // as the form names the item
  QString Scene, Take, Note;     // where the form holds them
  bool Circled = false;
  double StartSamples = -1;      // OTIO's sound items: the place in samples of the track's rate
  std::int64_t LeadInSamples = -1;  // OTIO's copies: the silence before the take
};
using TReadTrack = std::vector<TReadItem>;

struct TReadTimeline {
  int RateNum = 0, RateDen = 1;
  QString StartTimecode;  // FCP's sequence timecode, empty where none
  std::int64_t StartFrame = -1;
  std::vector<TReadTrack> Picture, Sound;  // in the order the file gives them (FCPXML: by lane)
  QStringList PictureNames, SoundNames;    // the tracks' names, where the form names them
  std::map<QByteArray, int> Definitions;   // each file: how many times it is defined in full (OTIO: none, it names a file in each clip)
  QStringList Problems;
};

TReadTimeline ReadFcpXml(const QByteArray& xml);
TReadTimeline ReadMltXml(const QByteArray& xml);
TReadTimeline ReadFcpxml(const QByteArray& xml);
TReadTimeline ReadOtio(const QByteArray& json);

}  // namespace testing_support
