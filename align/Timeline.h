// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A day's recordings as one sequence an editor opens: each camera's clips on
// picture tracks at their start timecodes (or one after another), their own
// sound under them, and each synced copy under the clip it follows, starting
// on a picture frame. Written as Final Cut Pro 7 XML (xmeml version 5, which
// Premiere Pro and DaVinci Resolve import) or as MLT XML (which Kdenlive and
// Shotcut open and melt renders). Plain values in, the file's bytes out.

#include "align/Reference.h"
#include "platform/Errors.h"
#include "platform/Path.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace align {

// A camera's clip, as the timeline shows it.
struct TTimelineClip {
  platform::TPath Path;  // absolute
  std::size_t Camera = 0;
  TMedia Media;
  std::optional<TStartTimecode> Start;
};

// A synced copy, under the clip it follows.
struct TTimelineCopy {
  platform::TPath Path;  // absolute
  std::size_t Clip = 0;
  // The picture frame it starts on: the sequence's frames from the clip's
  // first (negative where the copy starts before the clip).
  std::int64_t Frame = 0;
  std::uint64_t Samples = 0;
  std::uint32_t Rate = 0;
  int Channels = 1;
  int Bits = 16;
  // The copies of one take stand on side-by-side tracks, in the order given.
  std::size_t Take = 0;
};

// Where a copy whose first sample lies `offsetSeconds` into its clip starts
// on the sequence's frames: the frame at or before it, and the silent
// samples of `sampleRate` that fill the copy from that frame to its first
// sample (never more than a frame's worth).
struct TFrameStart {
  std::int64_t Frame = 0;
  std::uint64_t LeadInSamples = 0;
};
TFrameStart FrameStart(double offsetSeconds, const TPicture& sequence, std::uint32_t sampleRate);

// The sequence's picture: the first camera's first clip's, or where it has
// none the first clip's that has one. Raises ETimelineError without any.
TPicture SequencePicture(const std::vector<TTimelineClip>& clips);

struct TTimelineItem {
  std::size_t Source = 0;  // the clip's or copy's index
  std::int64_t Start = 0;  // on the sequence, in its frames
  std::int64_t Length = 0;
};
using TTimelineTrack = std::vector<TTimelineItem>;

struct TSequence {
  TPicture Picture;
  bool DropFrame = false;  // the sequence's timecode, as its first clip's
  // Position 0 on the timecode (frames since midnight), where the clips
  // have one.
  std::optional<std::int64_t> StartFrame;
  std::int64_t Length = 0;
  std::vector<TTimelineTrack> PictureTracks, ClipSoundTracks, CopyTracks;
  std::vector<TTimelineClip> Clips;
  std::vector<TTimelineCopy> Copies;
  // Clips of another picture rate than the sequence's, placed at their own
  // time (to the nearest of the sequence's frames).
  std::vector<std::size_t> OtherRate;
};

// Places the day: clips with a start timecode at it (the day's first such
// clip deciding on which side of midnight the others fall), the others one
// after another in the order given with a second's gap, after the timed
// ones; each camera on picture tracks of its own (one more where two of its
// clips overlap), its sound on the sound tracks of the same number; each
// take's copies on the first side-by-side copy tracks free for it.
TSequence PlaceDay(std::vector<TTimelineClip> clips, std::vector<TTimelineCopy> copies);

// The sequence as a file. `startText` is the sequence's start timecode as
// the editor shows it, or empty where it has none.
QByteArray FcpXml(const TSequence& sequence, const QString& startText);
// Raises ETimelineError for a file whose name MLT XML cannot hold (not
// UTF-8, or a control character).
QByteArray MltXml(const TSequence& sequence);

// A timeline that cannot be made.
class ETimelineError : public platform::Exception {
public:
  enum class TWhat { NoPicture, NameNotText };
  ETimelineError(TWhat what, const QString& file);
  TWhat What() const noexcept { return what_; }

private:
  TWhat what_;
};

}  // namespace align
