// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run with --timeline: every clip it shows, the copies placed under them
// as they are written, and the file written once every copy is done.

#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/TakePass.h"
#include "timeline/Sequence.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveInfo.h"

#include <vector>

class TTimelineRun {
public:
  // The clips of `cameras` in their order, and the sequence's picture rate
  // every copy starts on a frame of.
  TTimelineRun(const std::vector<TCamera>& cameras, const timeline::TFrameRate& rate);

  // Places `file`'s copy (or, where none is written, the file itself) under
  // the clip it follows: on the picture frame its lead-in starts it on, or
  // else on the frame nearest its start, which the run names.
  void Place(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f, const TTakeResult& result);

  // The day of the run placed once for every form: the clips that could be
  // measured against, and the copies under them; a clip of another picture
  // rate is named.
  timeline::TSequence Sequence() const;
  // One form of it, written to a temporary file that takes the name only
  // when all of it is on the disk.
  static void Write(const TOptions::TTimelineFile& file, const timeline::TSequence& placed, const TOptions& options);

private:
  struct TShownClip {
    const TClip* Clip;
    timeline::TTimelineClip Shown;
  };
  std::vector<TShownClip> clips_;
  timeline::TFrameRate rate_;
  std::vector<timeline::TTimelineCopy> copies_;
};
