// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run with --mux DIR: each clip a take was placed on, with the copies of
// every take on it, written again once every copy is done as DIR/<clip's
// name>.mov with the synced sound as its first sound track (the muxer of
// the measuring module). A clip of the followed camera gets the copy
// itself, at its offset on the camera's line; a clip of another camera a
// copy corrected to that clip's own line, written for it into a temporary
// folder of DIR and removed once the clips are written.

#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/TakePass.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/TakeNames.h"
#include "wave/format/WaveInfo.h"

#include <QTemporaryDir>

#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

class TMuxRun {
public:
  explicit TMuxRun(const std::vector<TCamera>& cameras);

  // Places `file`'s copy (`f`'s output, or under --plan the one it would
  // be) on every clip its take matched, but those passed over for another.
  void Place(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f, const TTakeResult& result,
             const TOptions& options);

  // Writes every synced clip, or under --plan lists each as a JSON line;
  // each clip's failure is told and leaves no file. False where one failed.
  bool Write(const TOptions& options);

private:
  // A copy on one clip: its take's first sample at `Seconds` of the clip,
  // after `LeadIn` frames of the copy's own silence.
  struct TOnClip {
    std::size_t Take = 0;
    platform::TPath Source;
    platform::TPath Copy;
    double Seconds = 0;
    std::uint64_t LeadIn = 0;
    std::int64_t Frames = 0;  // the copy's, its lead-in's among them
    std::uint32_t Rate = 0;
    int Channels = 0, Bits = 0;
    bool Float = false;
    std::optional<wave::TTakeNames> Names;  // the take's iXML, for its tracks' names
  };
  const TClip* ClipAt(std::size_t index) const;
  // A copy of `file` on `match`'s own line, for a clip of another camera
  // (under --plan, the one it would be), and its frames.
  std::pair<platform::TPath, std::int64_t> OtherCameraCopy(const platform::TPath& file, const wave::TWaveInfo& info,
                                                           const TTakeResult::TMatch& match, const TOptions& options);

  std::vector<const TClip*> clips_;
  std::map<std::size_t, std::vector<TOnClip>> onClip_;  // by clip index
  std::unique_ptr<QTemporaryDir> scratch_;              // the other cameras' copies
};
