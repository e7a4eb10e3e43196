// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A day's recordings placed as one sequence an editor opens: each camera's
// clips on picture tracks at their start timecodes (or one after another),
// their own sound under them, and each synced copy under the clip it
// follows, starting on a picture frame. Plain values in, one list of placed
// items out; each interchange form is written from that list alone.

#include "platform/Errors.h"
#include "platform/Path.h"
#include "timeline/Media.h"
#include "wave/format/TakeNames.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace timeline {

// A camera's clip, as the timeline shows it.
struct TTimelineClip {
  platform::TPath Path;  // absolute
  std::size_t Camera = 0;
  TMedia Media;
  std::optional<TStartTimecode> Start;
  QString CameraName;  // the folder or file the camera was given as
};

// A synced copy, under the clip it follows.
struct TTimelineCopy {
  platform::TPath Path;  // absolute
  std::size_t Clip = 0;
  // The picture frame it starts on: the sequence's frames from the clip's
  // first (negative where the copy starts before the clip).
  std::int64_t Frame = 0;
  std::uint64_t Samples = 0;        // all of them, the lead-in's among them
  std::uint64_t LeadInSamples = 0;  // the silence before the take's first sample
  std::uint32_t Rate = 0;
  int Channels = 1;
  int Bits = 16;
  // The copies of one take stand on side-by-side tracks, in the order given.
  std::size_t Take = 0;
  // What the recorder wrote of the take, where it wrote iXML.
  std::optional<wave::TTakeNames> Names;
  // Placed by the timecodes alone, on a clip with no sound to confirm it:
  // its item's name ends with " (TC)".
  bool ByTimecodeOnly = false;
};

// Where a copy whose first sample lies `offsetSeconds` into its clip starts
// on the sequence's frames: the frame at or before it, and the silent
// samples of `sampleRate` that fill the copy from that frame to its first
// sample (never more than a frame's worth).
struct TFrameStart {
  std::int64_t Frame = 0;
  std::uint64_t LeadInSamples = 0;
};
TFrameStart FrameStart(double offsetSeconds, const TFrameRate& sequence, std::uint32_t sampleRate);

// The sequence's picture: the first camera's first clip's, or where it has
// none the first clip's that has one. Raises ETimelineError without any.
TPicture SequencePicture(const std::vector<TTimelineClip>& clips);

enum class TTrackKind { Picture, ClipSound, Copy };

// One item on one track. Its length is the whole frames of the sequence its
// file holds: an editor that plays items one after another (melt) plays a
// file's fraction of a frame past its end as a whole frame or not at all,
// and one that checks lengths (Resolve) refuses an item that runs past its
// file. So no item asks for more than its file has, and none moves another.
struct TPlacedItem {
  TTrackKind Kind = TTrackKind::Picture;
  std::size_t Track = 0;    // among the sequence's tracks of its kind, from 0
  std::int64_t Start = 0;   // on the sequence, in its frames
  std::int64_t Length = 0;  // in the sequence's frames, at least 1
  platform::TPath Path;     // absolute
  QString Name;             // as the editor lists it: the take's scene/take ("12A/3"), else the file's name
  QString TrackName;        // the track's, where a form names tracks: the camera's, or the take's tracks'
  std::optional<wave::TTakeNames> TakeNames;  // a copy's, from the take's iXML
  // A clip's picture and sound; a copy's sound alone.
  TMedia Media;
  std::optional<TStartTimecode> Timecode;  // a clip's start timecode
  std::uint64_t LeadInSamples = 0;         // a copy's silence before the take
  std::uint64_t Samples = 0;               // a copy's, all of them
};

struct TSequence {
  TPicture Picture;
  bool DropFrame = false;  // the sequence's timecode, as its first clip's
  // Position 0 on the timecode (frames since midnight), where the clips
  // have one.
  std::optional<std::int64_t> StartFrame;
  // That timecode as the editor shows it ("10:00:00:00"), where its caller
  // knows it; empty otherwise.
  QString StartText;
  std::int64_t Length = 0;
  // Every track's items: the picture tracks', the clips' sound tracks', the
  // copies' tracks', each track's in order of time.
  std::vector<TPlacedItem> Items;
  // Clips of another picture rate than the sequence's, placed at their own
  // time (to the nearest of the sequence's frames).
  std::vector<TTimelineClip> OtherRate;

  // The sequence's sound: the first copy's coding (or the first clip's
  // rate, at 16 bits, where there is no copy).
  std::uint32_t SoundRate = 48000;
  int SoundBits = 16;
  int SoundChannels = 2;

  // The tracks of one kind, each its items in order of time.
  std::vector<std::vector<const TPlacedItem*>> Tracks(TTrackKind kind) const;
};

// Places the day: clips with a start timecode at it (the day's first such
// clip deciding on which side of midnight the others fall), the others one
// after another in the order given with a second's gap, after the timed
// ones; each camera on picture tracks of its own (one more where two of its
// clips overlap), its sound on the sound tracks of the same number; each
// take's copies on the first side-by-side copy tracks free for it.
TSequence PlaceDay(std::vector<TTimelineClip> clips, std::vector<TTimelineCopy> copies);

// A timeline that cannot be made.
class ETimelineError : public platform::Exception {
public:
  enum class TWhat { NoPicture, NameNotText };
  ETimelineError(TWhat what, const QString& file);
  TWhat What() const noexcept { return what_; }

private:
  TWhat what_;
};

}  // namespace timeline
