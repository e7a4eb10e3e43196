// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cameras of --align-to, each its recordings and folders of its clips,
// every clip opened once for the whole run.

#include "align/AlignModule.h"
#include "timeline/Sequence.h"
#include "cli/Options.h"
#include "platform/Path.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct TClip {
  platform::TPath Path;
  std::unique_ptr<align::TMeasurer> Measurer;
  bool Matched = false;  // a take was placed on it
  QString Unusable;      // not empty: why it could not be measured against at all
  // No sound to measure (no audio stream; or, once the day is measured, a
  // sound too short or silent): where it has a start timecode, takes are
  // placed on it by the timecodes alone.
  bool Soundless = false;

  // What the decoder found of the clip, as the timeline describes a
  // recording: its start timecode at its exact rate, its picture and sound.
  std::optional<timeline::TStartTimecode> StartTimecode() const;
  timeline::TMedia Media() const;
};

struct TCamera {
  // As --align-to named it: its recording, or the folder of its clips (any
  // --same-camera after it adds to Clips, not to its name).
  platform::TPath Given;
  std::vector<TClip> Clips;
  // The files of its folder passed over, each with why.
  std::vector<std::pair<platform::TPath, QString>> PassedOver;
};

// Opens every camera in the order given, each from its --align-to and then
// each --same-camera after it: a file is one clip; a folder, every file
// directly in it, in name order, that opens with an audio stream or a start
// timecode, each other file passed over with a line on stderr (a FIFO, a
// device or a socket among them, never waited on). Raises
// platform::Exception, the run's failure, for a file named on its own that
// cannot be used and for a folder with no clip.
std::vector<TCamera> OpenCameras(const TOptions& options);

// A camera as a timeline names its track: its folder's or its file's own
// name ("cameraA", "A001.mov").
QString CameraName(const platform::TPath& given);

// Every clip as a timeline shows it, in the cameras' order, by absolute
// name.
std::vector<timeline::TTimelineClip> TimelineClips(const std::vector<TCamera>& cameras);
