// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DayRun.h"

#include "platform/FileStream.h"
#include "ui/Widgets.h"

using platform::TPath;

namespace {

// Turns the day's setup into the argument lists for a measuring run and a writing run. Both lists
// are put together in the same order: what the run is for, then the cameras and options from
// CommonArguments, then the takes from WithTakes, so that a plan and the run after it differ in
// little else. Listing the takes reads their folders, so building either list can raise.
TPath Word(const char* word) { return TPath(QString::fromLatin1(word)); }

// The words both runs share: the cameras, the placement and the timecode,
// then the takes after "--".
std::vector<TPath> CommonArguments(const TDaySetup& day, std::vector<TPath> words) {
  words.push_back(Word("--progress"));
  for (const std::vector<TPath>& camera : day.Cameras)
    for (const TPath& source : camera) {
      // The element's address tells a camera's first source from the rest: cameras {A, B} and {C}
      // give --align-to A --same-camera B --align-to C. An empty camera adds no words.
      words.push_back(Word(&source == &camera.front() ? "--align-to" : "--same-camera"));
      words.push_back(source);
    }
  if (day.Smooth) words.push_back(Word("--smooth"));
  if (day.KeepTimecode) words.push_back(Word("--keep-timecode"));
  return words;
}

std::vector<TPath> WithTakes(std::vector<TPath> words, const TDaySetup& day) {
  // After "--" a take whose name starts with a dash is still read as a file.
  words.push_back(Word("--"));
  for (const TPath& take : TakeFiles(day)) words.push_back(take);
  return words;
}

}  // namespace

std::vector<TPath> TakeFiles(const TDaySetup& day) {
  std::vector<TPath> files;
  for (const TPath& given : day.Takes) {
    // A file given by itself is taken whatever its extension; the wave test is for what a folder
    // holds.
    if (!platform::IsFolder(given)) {
      files.push_back(given);
      continue;
    }
    for (const TPath& file : platform::FolderFiles(given))
      if (HasWaveExtension(file)) files.push_back(file);
  }
  return files;
}

TPath TimelineFile(const TDaySetup& day, std::size_t form) {
  // The name is simply appended, hence the destination's closing '/': "/day/" with form 1 gives
  // "/day/timeline.fcpxml".
  return day.Destination + TPath(QStringLiteral("timeline.") + QString::fromLatin1(kTimelineForms[form].Extension));
}

TPath MuxFolder(const TDaySetup& day) { return day.Destination + Word("synced"); }

std::vector<TPath> MeasureArguments(const TDaySetup& day) {
  // Into the destination, where it is set, so that the plan names the
  // copies the real run writes.
  std::vector<TPath> words{Word("--plan")};
  if (!day.Destination.IsEmpty()) words.insert(words.end(), {Word("-o"), day.Destination});
  return WithTakes(CommonArguments(day, std::move(words)), day);
}

std::vector<TPath> WriteArguments(const TDaySetup& day) {
  std::vector<TPath> words = CommonArguments(day, {Word("-o"), day.Destination});
  for (std::size_t form = 0; form < kTimelineForms.size(); ++form)
    if (day.Timelines[form]) {
      words.push_back(Word("--timeline"));
      words.push_back(TimelineFile(day, form));
    }
  if (day.Mux) {
    words.push_back(Word("--mux"));
    words.push_back(MuxFolder(day));
  }
  return WithTakes(std::move(words), day);
}
