// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The day as the day window sets it up, and the command lines that measure
// it (--plan) and write it: the window runs varnelo-cli with exactly these
// words, so that what it writes is what the command line writes.

#include "platform/Path.h"

#include <QString>

#include <array>
#include <vector>

// The timeline forms the command line writes, by their extension.
struct TTimelineForm {
  const char* Extension;
  const char* Caption;  // the form's own name, the same in every language
};
inline constexpr std::array<TTimelineForm, 4> kTimelineForms{{
    {"xml", "FCP 7 XML"},
    {"fcpxml", "FCPXML"},
    {"otio", "OpenTimelineIO"},
    {"mlt", "MLT"},
}};

struct TDaySetup {
  // Each camera: its folders of clips and its recordings; the first camera
  // is followed.
  std::vector<std::vector<platform::TPath>> Cameras;
  // The takes: files, and folders whose wave files are all takes.
  std::vector<platform::TPath> Takes;
  platform::TPath Destination;  // a folder, ending with '/'
  std::array<bool, kTimelineForms.size()> Timelines{};
  bool Mux = false, Smooth = false, KeepTimecode = false;
};

// The take files: each file as given, each folder's wave files (in either
// case of extension) in name order. Raises where a folder cannot be read.
std::vector<platform::TPath> TakeFiles(const TDaySetup& day);
// Where the timeline of form `form` (an index of kTimelineForms) and the
// synced clips are written.
platform::TPath TimelineFile(const TDaySetup& day, std::size_t form);
platform::TPath MuxFolder(const TDaySetup& day);
// varnelo-cli's words: for --plan (the copies' names, their placement and
// their timecode as the real run's), and for the real run.
std::vector<platform::TPath> MeasureArguments(const TDaySetup& day);
std::vector<platform::TPath> WriteArguments(const TDaySetup& day);
