// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TimelineRun.h"

#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "platform/FileStream.h"
#include "platform/PathParts.h"
#include "wave/format/TakeNames.h"
#include "timeline/FcpXml.h"
#include "timeline/FinalCutProXml.h"
#include "timeline/Otio.h"
#include "timeline/MltXml.h"

#include <algorithm>

// Collects the clips and copies of a run and turns them into timeline files. Place records each
// copy with its clip's index in clips_; Sequence leaves out unusable clips, renumbers those
// indexes and lays out the day; Write puts that one layout into a given form. Every Place must
// therefore come before Sequence. clips_ keeps pointers into the cameras given here, so they must
// outlive this object and their clip lists must not be reallocated.
TTimelineRun::TTimelineRun(const std::vector<TCamera>& cameras, const timeline::TFrameRate& rate) : rate_(rate) {
  const std::vector<timeline::TTimelineClip> shown = TimelineClips(cameras);
  std::size_t i = 0;
  // The pairing is by position alone, so TimelineClips must return one entry per clip, in this
  // same order.
  for (const TCamera& camera : cameras)
    for (const TClip& clip : camera.Clips) clips_.push_back({&clip, shown[i++]});
}

void TTimelineRun::Place(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f,
                         const TTakeResult& result) {
  timeline::TTimelineCopy copy;
  // The clip is found by address, so Followed must point into the same cameras the constructor was
  // given.
  copy.Clip = static_cast<std::size_t>(
      std::find_if(clips_.begin(), clips_.end(), [&](const TShownClip& c) { return c.Clip == result.Followed; }) - clips_.begin());
  copy.Take = result.Take;
  copy.Rate = info.Header.SampleRate;
  copy.Channels = info.Header.Channels;
  copy.Bits = info.Header.BitsPerSample;
  // The sum is signed so that a negative K shortens the copy: 480000 frames with K of -12 give
  // 479988.
  copy.Samples = static_cast<std::uint64_t>(static_cast<std::int64_t>(wave::PlayingFrames(info)) + f.K);
  copy.Path = platform::AbsolutePath(f.Output ? *f.Output : file);
  copy.Names = wave::ReadTakeNames(info);
  copy.ByTimecodeOnly = result.FollowedMatch && result.FollowedMatch->FoundBy == align::TFoundBy::TimecodeOnly;
  // Only a written copy can carry lead-in silence, so an untouched file takes the nearest frame
  // instead.
  if (f.Output && result.OnFrame) {
    copy.Frame = result.Start->Frame;
    copy.LeadInSamples = result.Start->LeadInSamples;
    copy.Samples += copy.LeadInSamples;
  } else {
    const double offset = result.AlignmentOrRaise().OffsetSeconds;
    copy.Frame = rate_.NearestFrame(offset);
    // Positive when the true start is later than the frame: at 25 fps, 1.25 s goes to frame 31
    // (1.24 s), reported as +10.000 ms.
    const double off = offset - rate_.Seconds(copy.Frame);
    Print(stderr, NearestFrameText(QLatin1String(kProgram), file.Display(), QString::asprintf("%+.3f", off * 1000)));
  }
  copies_.push_back(copy);
}

timeline::TSequence TTimelineRun::Sequence() const {
  std::vector<timeline::TTimelineClip> clips;
  std::vector<std::size_t> kept(clips_.size(), 0);
  for (std::size_t c = 0; c < clips_.size(); ++c) {
    // The new index is the number of usable clips before this one: with clip 1 of three unusable,
    // kept is 0, 1, 1, and a copy under clip 2 moves to 1.
    kept[c] = clips.size();
    if (clips_[c].Clip->Unusable.isEmpty()) clips.push_back(clips_[c].Shown);
  }
  // Renumbered on a duplicate, so copies_ keeps indexing clips_.
  std::vector<timeline::TTimelineCopy> copies = copies_;
  for (timeline::TTimelineCopy& copy : copies) copy.Clip = kept[copy.Clip];
  timeline::TSequence sequence = timeline::PlaceDay(std::move(clips), std::move(copies));
  const timeline::TFrameRate& rate = sequence.Picture.Rate;
  for (const timeline::TTimelineClip& clip : sequence.OtherRate)
    Print(stderr, OtherRateClipText(QLatin1String(kProgram), clip.Path.Display(), clip.Media.Picture->Rate.Text(), rate.Text()));
  // The sequence's start as a timecode of its rate, by a clip that counts it.
  for (const TShownClip& c : clips_) {
    if (!sequence.StartFrame || !sequence.StartText.isEmpty()) break;
    if (c.Shown.Start && c.Shown.Start->Rate.SameRate(rate)) {
      sequence.StartText = c.Clip->Measurer->TimecodeAt(rate.Seconds(*sequence.StartFrame));
      sequence.StartText.truncate(sequence.StartText.lastIndexOf(u'.'));
    }
  }
  return sequence;
}

void TTimelineRun::Write(const TOptions::TTimelineFile& file, const timeline::TSequence& placed, const TOptions& options) {
  QByteArray bytes;
  switch (file.Kind) {
    case TOptions::TTimelineKind::Fcp7: bytes = timeline::FcpXml(placed); break;
    case TOptions::TTimelineKind::Fcpxml: bytes = timeline::FinalCutProXml(placed, options.FcpxmlVersion); break;
    case TOptions::TTimelineKind::Otio: bytes = timeline::OtioJson(placed); break;
    case TOptions::TTimelineKind::Mlt: bytes = timeline::MltXml(placed); break;
  }
  // Opened only once the bytes are complete, so a form that throws while being built never touches
  // the output.
  platform::TFileStream out(file.Path, platform::TFileStream::Mode::Create);
  out.Write(bytes.constData(), bytes.size());
  out.Commit();
}
