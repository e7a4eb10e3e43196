// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A synced clip for dailies: a camera's clip written again as MOV with the
// synced sound as its first sound track. Every stream of the clip is copied
// packet for packet (its picture, timecode track, data and the camera's own
// sound), never decoded; the new tracks are PCM of the copies' own coding,
// their packets the copies' bytes, each sample at the clip's time of it and
// silence where no copy covers the clip. Plain values in; FFmpeg's
// libraries inside.

#include "platform/Errors.h"
#include "platform/Path.h"
#include "platform/Progress.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace mux {

// A copy's samples on a new track: its frames from the clip's sample `At`
// on (at the copy's rate; negative where the copy starts before the clip),
// those outside the clip left out.
struct TPiece {
  platform::TPath File;        // a WAV copy this program wrote
  std::int64_t DataStart = 0;  // its first sample's byte
  std::int64_t Frames = 0;
  std::int64_t At = 0;
};

// A new sound track: PCM of one coding (the pieces' own), its pieces apart
// in time.
struct TTrack {
  int Channels = 1;
  std::uint32_t Rate = 48000;
  int Bits = 24;       // 16, 24 or 32
  bool Float = false;  // 32-bit float
  QString Name;        // where the recorder named the take's tracks, else empty
  std::vector<TPiece> Pieces;
};

struct TSyncedClip {
  platform::TPath Clip;    // read only
  platform::TPath Output;  // written through a temporary file, named once it is all on the disk
  std::vector<TTrack> Tracks;
};

// Writes `clip.Output`. Progress in bytes of the clip read; it may raise to
// end the write, which leaves no file. Raises EMuxError where FFmpeg's
// libraries cannot read the clip or write its streams to MOV, and the
// output's platform errors (a full disk: EWriteError).
void WriteSyncedClip(const TSyncedClip& clip, const platform::TProgress& progress = {});

class EMuxError : public platform::Exception {
public:
  // `reason`: FFmpeg's words for it.
  EMuxError(QString clip, QString reason);
  const QString& Clip() const noexcept { return clip_; }
  const QString& Reason() const noexcept { return reason_; }

private:
  QString clip_;
  QString reason_;
};

}  // namespace mux
