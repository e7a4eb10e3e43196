// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/Otio.h"

#include "timeline/FileIds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace timeline {
namespace {

// A time is a count of units and the units per second: value 50 at rate 25 is two seconds.
QJsonObject Time(double value, double rate) {
  return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("RationalTime.1")}, {QStringLiteral("rate"), rate},
          {QStringLiteral("value"), value}};
}

// Start and duration share one rate, so callers must convert both to the track's units first.
QJsonObject Range(double start, double duration, double rate) {
  return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("TimeRange.1")},
          {QStringLiteral("start_time"), Time(start, rate)},
          {QStringLiteral("duration"), Time(duration, rate)}};
}

// What every item and composition of the schema holds besides its own.
void Common(QJsonObject& o, const QString& schema, const QString& name, const QJsonObject& metadata = {}) {
  o.insert(QStringLiteral("OTIO_SCHEMA"), schema);
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("metadata"), metadata);
  o.insert(QStringLiteral("effects"), QJsonArray());
  o.insert(QStringLiteral("markers"), QJsonArray());
  o.insert(QStringLiteral("enabled"), true);
}

// Empty time has no media behind it, so its range starts at 0 and only the duration matters.
QJsonObject Gap(double duration, double rate) {
  QJsonObject gap;
  Common(gap, QStringLiteral("Gap.1"), QString());
  gap.insert(QStringLiteral("source_range"), Range(0, duration, rate));
  return gap;
}

// Our own metadata of an item: the names an editor finds it by, and the
// silence before a copy's take.
QJsonObject OwnMetadata(const TPlacedItem& item) {
  QJsonObject own{{QStringLiteral("file"), item.Path.Display()}};
  // An item without take names lacks these keys altogether, rather than holding empty ones.
  if (const std::optional<wave::TTakeNames>& names = item.TakeNames) {
    own.insert(QStringLiteral("scene"), names->Scene);
    own.insert(QStringLiteral("take"), names->Take);
    own.insert(QStringLiteral("note"), names->Note);
    own.insert(QStringLiteral("circled"), names->Circled);
    QJsonArray tracks;
    for (const QString& t : names->Tracks) tracks.append(t);
    own.insert(QStringLiteral("tracks"), tracks);
  }
  if (item.Kind == TTrackKind::Copy) own.insert(QStringLiteral("lead_in_samples"), static_cast<qint64>(item.LeadInSamples));
  return {{QStringLiteral("varnelo"), own}};
}

// One track. A picture track counts in the picture's frames; a sound track
// in the samples of its first item's rate, the sequence's frames converted
// exactly (at 29.97 a frame is 1601.6 samples of 48 kHz).
QJsonObject Track(const TSequence& s, const std::vector<const TPlacedItem*>& items, bool picture) {
  const TFrameRate& frames = s.Picture.Rate;
  // Every item on a sound track is counted at this one rate, even if its own file differs. The
  // sequence's SoundRate stands in when the track is empty or its first item has no audio rate.
  const double rate = picture ? static_cast<double>(frames.Num()) / frames.Den()
                              : static_cast<double>(items.empty() || !items.front()->Media.AudioRate ? s.SoundRate
                                                                                                    : items.front()->Media.AudioRate);
  // Frames of `r` in this track's units, exactly where they fall on a whole
  // number (frame 20 of 29.97 is sample 20 x 48000 x 1001 / 30000 = 32032).
  const auto units = [&](std::int64_t frame, const TFrameRate& r) {
    if (picture && r.SameRate(frames)) return static_cast<double>(frame);
    // Only sound tracks get here, because picture tracks pass frames of the sequence's own rate.
    // The products are formed in integers and divided once, so no rounding builds up along the
    // track.
    const auto whole = static_cast<std::int64_t>(rate);
    return static_cast<double>(frame * whole * r.Den()) / r.Num();
  };
  const auto at = [&](std::int64_t frame) { return units(frame, frames); };
  QJsonArray children;
  // Children carry no position of their own: each starts where the one before ends. This holds
  // that end, in track units, and a gap fills the distance to the next start. With 25 frames a
  // second and 48000 samples, an item at frame 50 starts at 96000; if the last ended at 72000, the
  // gap is 24000. Items must therefore come in order of their start, as an earlier one would get
  // no gap and be pushed later.
  double position = 0;
  for (const TPlacedItem* item : items) {
    const double start = at(item->Start);
    if (start > position) children.append(Gap(start - position, rate));
    // A copy lasts all its samples; anything else the whole frames its item holds.
    const double duration = item->Kind == TTrackKind::Copy && item->Media.AudioRate
                                ? static_cast<double>(item->Samples) * rate / item->Media.AudioRate
                                : at(item->Start + item->Length) - start;
    // Media ranges count from the file's start timecode, or from 0 without one. Picture goes
    // through seconds to the nearest sequence frame, since the timecode may count another rate.
    // Sound converts the timecode's frame directly: frame 90000 at 25 is 90000 x 48000 / 25 =
    // 172800000 samples.
    const double mediaStart = !item->Timecode ? 0
                              : picture       ? static_cast<double>(frames.NearestFrame(item->Timecode->Seconds()))
                                              : units(item->Timecode->Frame, item->Timecode->Rate);
    // The file's whole picture length in sequence frames, so 100 frames at 50 become 50 at 25.
    // Sound, and picture of unknown length, claim just the part that is used.
    const double available = item->Media.Picture && item->Media.Picture->Frames > 0 && picture
                                 ? static_cast<double>(frames.WholeFramesOf(item->Media.Picture->Frames, item->Media.Picture->Rate))
                                 : duration;
    // The available range is at least as long as the clip's duration, so that the source range,
    // which has the same start, never reaches past it when the conversion to whole frames comes
    // out shorter.
    const QJsonObject reference{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("ExternalReference.1")},
                                {QStringLiteral("name"), QString()},
                                {QStringLiteral("metadata"), QJsonObject()},
                                {QStringLiteral("target_url"), FileUrl(item->Path, "file://")},
                                {QStringLiteral("available_range"), Range(mediaStart, std::max(available, duration), rate)}};
    QJsonObject clip;
    Common(clip, QStringLiteral("Clip.2"), item->Name, OwnMetadata(*item));
    clip.insert(QStringLiteral("source_range"), Range(mediaStart, duration, rate));
    clip.insert(QStringLiteral("media_references"), QJsonObject{{QStringLiteral("DEFAULT_MEDIA"), reference}});
    // Must match the key under which the reference was stored, or the clip would point at no
    // media.
    clip.insert(QStringLiteral("active_media_reference_key"), QStringLiteral("DEFAULT_MEDIA"));
    children.append(clip);
    // Built from the duration written, not from the item's length in frames, so after a copy that
    // ends within a frame the next gap starts at its last sample.
    position = start + duration;
  }
  QJsonObject track;
  Common(track, QStringLiteral("Track.1"), items.empty() ? QString() : items.front()->TrackName);
  track.insert(QStringLiteral("kind"), picture ? QStringLiteral("Video") : QStringLiteral("Audio"));
  // Null leaves the track untrimmed, so its length is the sum of its children.
  track.insert(QStringLiteral("source_range"), QJsonValue::Null);
  track.insert(QStringLiteral("children"), children);
  return track;
}

}  // namespace

// Each list of items that the sequence returns for a kind becomes one track, and one stack holds
// them all, so they play together from the same zero.
QByteArray OtioJson(const TSequence& s) {
  QJsonArray tracks;
  // Picture comes first, then the clips' sound, then the copies. The order in this array is the
  // order of the layers in the stack, where later picture tracks lie over earlier ones.
  for (const std::vector<const TPlacedItem*>& t : s.Tracks(TTrackKind::Picture)) tracks.append(Track(s, t, true));
  for (const TTrackKind kind : {TTrackKind::ClipSound, TTrackKind::Copy})
    for (const std::vector<const TPlacedItem*>& t : s.Tracks(kind)) tracks.append(Track(s, t, false));
  QJsonObject stack;
  Common(stack, QStringLiteral("Stack.1"), QStringLiteral("tracks"));
  stack.insert(QStringLiteral("source_range"), QJsonValue::Null);
  stack.insert(QStringLiteral("children"), tracks);
  const TFrameRate& rate = s.Picture.Rate;
  QJsonObject timeline{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Timeline.1")},
                       {QStringLiteral("name"), QStringLiteral("varnelo")},
                       {QStringLiteral("metadata"), QJsonObject()},
                       {QStringLiteral("tracks"), stack}};
  // The start is counted in the sequence's picture frames, whatever units the tracks use. Without
  // a StartFrame the key is still written, as null, which differs from a start at frame 0.
  timeline.insert(QStringLiteral("global_start_time"),
                  s.StartFrame ? QJsonValue(Time(static_cast<double>(*s.StartFrame), static_cast<double>(rate.Num()) / rate.Den()))
                               : QJsonValue(QJsonValue::Null));
  return QJsonDocument(timeline).toJson(QJsonDocument::Indented);
}

}  // namespace timeline
