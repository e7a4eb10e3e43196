// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/Sequence.h"

#include "platform/PathParts.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace timeline {

ETimelineError::ETimelineError(TWhat what, const QString& file)
    : Exception(what == TWhat::NoPicture
                    ? QCoreApplication::translate("Align", "タイムラインを作れません: どのクリップにも映像がありません")
                    : QCoreApplication::translate(
                          "Align", "タイムラインを作れません: %1 の名前は MLT XML に書けません（UTF-8 でない、または制御文字を含みます）")
                          .arg(file)),
      what_(what) {}

namespace {

// A clip's length in the sequence's whole frames.
std::int64_t ClipLength(const TTimelineClip& clip, const TFrameRate& sequence) {
  const std::optional<TPicture>& picture = clip.Media.Picture;
  const std::int64_t frames = picture && picture->Frames > 0 ? sequence.WholeFramesOf(picture->Frames, picture->Rate)
                                                             : sequence.FrameAtOrBefore(clip.Media.Seconds);
  return std::max<std::int64_t>(1, frames);
}

// The first of `width` side-by-side tracks of `freeFrom` (each track's first
// free frame) all free at `start`, marked taken until `end`; tracks are
// added where no such run is.
std::size_t Allot(std::vector<std::int64_t>& freeFrom, std::int64_t start, std::int64_t end, std::size_t width) {
  std::size_t base = 0;
  while (base + width <= freeFrom.size() &&
         !std::all_of(freeFrom.begin() + static_cast<std::ptrdiff_t>(base),
                      freeFrom.begin() + static_cast<std::ptrdiff_t>(base + width), [&](std::int64_t f) { return f <= start; }))
    ++base;
  if (base + width > freeFrom.size()) base = freeFrom.size();
  freeFrom.resize(std::max(freeFrom.size(), base + width), INT64_MIN);
  for (std::size_t i = 0; i < width; ++i) freeFrom[base + i] = end;
  return base;
}

// A whole number modulo a positive one, never negative.
std::int64_t Wrapped(std::int64_t value, std::int64_t modulus) {
  const std::int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

QString FileName(const platform::TPath& path) { return platform::ExtractFileName(path).Display(); }

// Where each clip and copy stands on the sequence, before the tracks are
// dealt: in the sequence's frames from the day's first item.
struct TSpan {
  std::int64_t Start = 0, Length = 0;
};

TPlacedItem ClipItem(const TTimelineClip& clip, TTrackKind kind, std::size_t track, const TSpan& span) {
  TPlacedItem item;
  item.Kind = kind;
  item.Track = track;
  item.Start = span.Start;
  item.Length = span.Length;
  item.Path = clip.Path;
  item.Name = FileName(clip.Path);
  item.TrackName = clip.CameraName;
  item.Media = clip.Media;
  item.Timecode = clip.Start;
  return item;
}

TPlacedItem CopyItem(const TTimelineCopy& copy, std::size_t track, const TSpan& span) {
  TPlacedItem item;
  item.Kind = TTrackKind::Copy;
  item.Track = track;
  item.Start = span.Start;
  item.Length = span.Length;
  item.Path = copy.Path;
  item.TakeNames = copy.Names;
  item.Name = copy.Names && !copy.Names->Label().isEmpty() ? copy.Names->Label() : FileName(copy.Path);
  if (copy.ByTimecodeOnly) item.Name += QStringLiteral(" (TC)");
  item.Media.AudioChannels = copy.Channels;
  item.Media.AudioRate = copy.Rate;
  item.Media.AudioBits = copy.Bits;
  item.Media.Seconds = copy.Rate ? static_cast<double>(copy.Samples) / copy.Rate : 0;
  item.LeadInSamples = copy.LeadInSamples;
  item.Samples = copy.Samples;
  return item;
}

}  // namespace

TFrameStart FrameStart(double offsetSeconds, const TFrameRate& sequence, std::uint32_t sampleRate) {
  const auto leadIn = [&](std::int64_t frame) { return std::llround((offsetSeconds - sequence.Seconds(frame)) * sampleRate); };
  std::int64_t frame = sequence.FrameAtOrBefore(offsetSeconds);
  // A start within half a sample of the next frame starts on it.
  if (leadIn(frame + 1) >= 0) ++frame;
  return {frame, static_cast<std::uint64_t>(std::max(0LL, leadIn(frame)))};
}

TPicture SequencePicture(const std::vector<TTimelineClip>& clips) {
  std::vector<const TTimelineClip*> ordered;
  for (const TTimelineClip& clip : clips) ordered.push_back(&clip);
  std::stable_sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->Camera < b->Camera; });
  for (const TTimelineClip* clip : ordered)
    if (clip->Media.Picture) return *clip->Media.Picture;
  throw ETimelineError(ETimelineError::TWhat::NoPicture, {});
}

std::vector<std::vector<const TPlacedItem*>> TSequence::Tracks(TTrackKind kind) const {
  std::map<std::size_t, std::vector<const TPlacedItem*>> byTrack;
  for (const TPlacedItem& item : Items)
    if (item.Kind == kind) byTrack[item.Track].push_back(&item);
  std::vector<std::vector<const TPlacedItem*>> tracks;
  for (auto& [track, items] : byTrack) tracks.push_back(std::move(items));
  return tracks;
}

TSequence PlaceDay(std::vector<TTimelineClip> clips, std::vector<TTimelineCopy> copies) {
  TSequence s;
  s.Picture = SequencePicture(clips);
  const TFrameRate& rate = s.Picture.Rate;
  const std::int64_t gap = (rate.Num() + rate.Den() - 1) / rate.Den();

  // The clips with a start timecode at it, on the side of midnight nearest
  // the first of them; the others after them, in turn.
  std::vector<TSpan> clipAt(clips.size());
  bool timed = false;  // a clip with a start timecode was seen; the first is the anchor
  std::int64_t anchorAt = 0, day = 0;
  std::int64_t timedEnd = INT64_MIN;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    const TTimelineClip& clip = clips[c];
    clipAt[c].Length = ClipLength(clip, rate);
    if (clip.Media.Picture && !clip.Media.Picture->Rate.SameRate(rate)) s.OtherRate.push_back(clip);
    if (!clip.Start) continue;
    const bool sameRate = clip.Start->Rate.SameRate(rate);
    const std::int64_t at = sameRate ? clip.Start->Frame : rate.NearestFrame(clip.Start->Seconds());
    if (!timed) {
      timed = true;
      anchorAt = at;
      day = sameRate ? clip.Start->FramesPerDay : rate.NearestFrame(clip.Start->DaySeconds());
      s.DropFrame = sameRate && clip.Start->Rate.DropFrame();
    }
    clipAt[c].Start = anchorAt + Wrapped(at - anchorAt + day / 2, day) - day / 2;
    timedEnd = std::max(timedEnd, clipAt[c].Start + clipAt[c].Length);
  }
  std::int64_t cursor = timed ? timedEnd + gap : 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    if (clips[c].Start) continue;
    clipAt[c].Start = cursor;
    cursor += clipAt[c].Length + gap;
  }

  std::vector<TSpan> copyAt(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i)
    copyAt[i] = {clipAt[copies[i].Clip].Start + copies[i].Frame,
                 std::max<std::int64_t>(1, rate.WholeFrames(copies[i].Samples, copies[i].Rate))};
  std::int64_t origin = INT64_MAX;
  for (const TSpan& at : clipAt) origin = std::min(origin, at.Start);
  for (const TSpan& at : copyAt) origin = std::min(origin, at.Start);
  if (origin == INT64_MAX) origin = 0;
  if (timed) s.StartFrame = Wrapped(origin, day);
  for (TSpan& at : clipAt) at.Start -= origin;
  for (TSpan& at : copyAt) at.Start -= origin;

  // Each camera's clips on its own tracks, taken in order of time; a clip's
  // sound, where it has any, on the sound track of its picture track's
  // number (a camera of sound alone has sound tracks and no picture track).
  std::size_t cameras = 0;
  for (const TTimelineClip& clip : clips) cameras = std::max(cameras, clip.Camera + 1);
  std::size_t firstTrack = 0;
  std::vector<TPlacedItem> picture, sound;
  std::vector<bool> hasPicture;
  for (std::size_t camera = 0; camera < cameras; ++camera) {
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < clips.size(); ++c)
      if (clips[c].Camera == camera) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clipAt[a].Start < clipAt[b].Start; });
    std::vector<std::int64_t> lanes;
    for (const std::size_t c : order) {
      const std::size_t track = firstTrack + Allot(lanes, clipAt[c].Start, clipAt[c].Start + clipAt[c].Length, 1);
      hasPicture.resize(std::max(hasPicture.size(), track + 1), false);
      if (clips[c].Media.Picture) {
        hasPicture[track] = true;
        picture.push_back(ClipItem(clips[c], TTrackKind::Picture, track, clipAt[c]));
      }
      if (clips[c].Media.AudioChannels > 0) sound.push_back(ClipItem(clips[c], TTrackKind::ClipSound, track, clipAt[c]));
    }
    firstTrack += lanes.size();
  }
  // Picture tracks numbered without the gaps of sound-only ones.
  std::vector<std::size_t> pictureNumber(hasPicture.size(), 0);
  for (std::size_t t = 0, n = 0; t < hasPicture.size(); ++t)
    if (hasPicture[t]) pictureNumber[t] = n++;
  for (TPlacedItem& item : picture) item.Track = pictureNumber[item.Track];

  // Each take's copies side by side, the takes in order of time.
  std::map<std::size_t, std::vector<std::size_t>> takes;
  for (std::size_t i = 0; i < copies.size(); ++i) takes[copies[i].Take].push_back(i);
  std::vector<const std::vector<std::size_t>*> takeOrder;
  for (const auto& [take, members] : takes) takeOrder.push_back(&members);
  const auto takeStart = [&](const std::vector<std::size_t>* t) {
    std::int64_t at = INT64_MAX;
    for (const std::size_t i : *t) at = std::min(at, copyAt[i].Start);
    return at;
  };
  std::stable_sort(takeOrder.begin(), takeOrder.end(), [&](auto a, auto b) { return takeStart(a) < takeStart(b); });
  std::vector<std::int64_t> lanes;
  std::vector<TPlacedItem> copyItems;
  for (const std::vector<std::size_t>* t : takeOrder) {
    std::int64_t end = INT64_MIN;
    for (const std::size_t i : *t) end = std::max(end, copyAt[i].Start + copyAt[i].Length);
    const std::size_t base = Allot(lanes, takeStart(t), end, t->size());
    for (std::size_t k = 0; k < t->size(); ++k) {
      const TTimelineCopy& copy = copies[(*t)[k]];
      TPlacedItem item = CopyItem(copy, base + k, copyAt[(*t)[k]]);
      // The file's own tracks as the recorder named them.
      if (copy.Names) item.TrackName = copy.Names->TracksOf(k, t->size(), copy.Channels);
      copyItems.push_back(std::move(item));
    }
  }

  for (auto* items : {&picture, &sound, &copyItems})
    for (TPlacedItem& item : *items) {
      s.Length = std::max(s.Length, item.Start + item.Length);
      s.Items.push_back(std::move(item));
    }
  if (!copies.empty()) {
    s.SoundRate = copies.front().Rate;
    s.SoundBits = copies.front().Bits;
    s.SoundChannels = copies.front().Channels;
  } else if (!clips.empty()) {
    s.SoundRate = clips.front().Media.AudioRate;
    s.SoundChannels = clips.front().Media.AudioChannels;
  }
  return s;
}

}  // namespace timeline
