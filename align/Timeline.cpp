// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Timeline.h"

#include "platform/PathParts.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUtf8StringView>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>

namespace align {

// Lays a day's clips and the copies that belong to them out on the tracks of one sequence, and
// writes that sequence as Final Cut Pro 7 XML or MLT XML. PlaceDay takes the sequence's rate from
// SequencePicture, brings positions and lengths to whole frames of it, shifts them so that the
// earliest item is at 0, and gives out tracks through Allot. FcpXml and MltXml only read the
// resulting TSequence, whose items point into its Clips and Copies by index. FrameStart stands
// apart and splits an offset in seconds into a frame and the samples after it.
ETimelineError::ETimelineError(TWhat what, const QString& file)
    : Exception(what == TWhat::NoPicture
                    ? QCoreApplication::translate("Align", "タイムラインを作れません: どのクリップにも映像がありません")
                    : QCoreApplication::translate(
                          "Align", "タイムラインを作れません: %1 の名前は MLT XML に書けません（UTF-8 でない、または制御文字を含みます）")
                          .arg(file)),
      what_(what) {}

namespace {

// Products of a sample count and a rate, which may pass 64 bits.
__extension__ typedef unsigned __int128 TProduct;

// Cross-multiplied, so that 50/2 equals 25/1 without division, while 30000/1001 and 30/1 differ
// (30000 against 30030). The products are made in 64 bits, as two int factors can pass 32.
bool SameRate(const TPicture& a, const TPicture& b) {
  return std::int64_t{a.RateNum} * b.RateDen == std::int64_t{b.RateNum} * a.RateDen;
}

// `seconds` in the sequence's frames, to the nearest.
std::int64_t FramesOf(double seconds, const TPicture& sequence) {
  // Ten seconds at 30000/1001 are 299.7 frames and give 300.
  return std::llround(seconds * sequence.RateNum / sequence.RateDen);
}

// The sequence's frames that `samples` at `rate` cover, the last one even in
// part: samples x num / (rate x den), rounded up, in exact integers.
std::int64_t FramesCovering(std::uint64_t samples, std::uint32_t rate, const TPicture& sequence) {
  // At 48000 Hz and 25 frames a second, 1920 samples are exactly one frame, while 1921 give (48025
  // + 47999) / 48000 = 2. A rate of 0 gives 0 frames, which PlaceDay raises to 1.
  const TProduct over = TProduct{samples} * static_cast<unsigned>(sequence.RateNum);
  const TProduct under = TProduct{rate} * static_cast<unsigned>(sequence.RateDen);
  return under == 0 ? 0 : static_cast<std::int64_t>((over + under - 1) / under);
}

// A clip's length in the sequence's frames.
std::int64_t ClipLength(const TTimelineClip& clip, const TPicture& sequence) {
  // Three cases: without a picture, or with one of unknown length, the recording's seconds are
  // used; at the sequence's own rate the picture's count is kept as it is, free of rounding; at
  // another rate it goes through seconds, so 100 frames at 50 a second become 50 at 25. The result
  // is at least 1, which the writers rely on when they take 1 from a length.
  const std::optional<TPicture>& picture = clip.Media.Picture;
  if (!picture || picture->Frames <= 0) return std::max<std::int64_t>(1, FramesOf(clip.Media.Seconds, sequence));
  if (SameRate(*picture, sequence)) return picture->Frames;
  return std::max<std::int64_t>(1, FramesOf(static_cast<double>(picture->Frames) * picture->RateDen / picture->RateNum, sequence));
}

// The first of `width` side-by-side tracks of `freeFrom` (each track's first
// free frame) all free at `start`, marked taken until `end`; tracks are
// added where no such run is.
std::size_t Allot(std::vector<std::int64_t>& freeFrom, std::int64_t start, std::int64_t end, std::size_t width) {
  std::size_t base = 0;
  // A track is free where its last item ends at or before `start`, so items that touch share a
  // track. With freeFrom {100, 40}, start 50 and width 1, track 0 is passed over and track 1 is
  // taken.
  while (base + width <= freeFrom.size() &&
         !std::all_of(freeFrom.begin() + static_cast<std::ptrdiff_t>(base),
                      freeFrom.begin() + static_cast<std::ptrdiff_t>(base + width), [&](std::int64_t f) { return f <= start; }))
    ++base;
  // A run is not pieced together from old and new tracks: with {100, 40}, start 50 and width 2,
  // the free track 1 stays unused and tracks 2 and 3 are added.
  if (base + width > freeFrom.size()) base = freeFrom.size();
  freeFrom.resize(std::max(freeFrom.size(), base + width), INT64_MIN);
  for (std::size_t i = 0; i < width; ++i) freeFrom[base + i] = end;
  return base;
}

// A whole number modulo a positive one, never negative.
std::int64_t Wrapped(std::int64_t value, std::int64_t modulus) {
  // In C++ the remainder takes the sign of the dividend: -1 % 25 is -1, which becomes 24 here.
  const std::int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

}  // namespace

// Gives the sequence frame a sound starts in and the samples from that frame's start to the
// sound's. An offset of 1.01 s at 25 frames a second and 48000 Hz lies at frame 25.25, which gives
// frame 25 and 0.01 x 48000 = 480 samples.
TFrameStart FrameStart(double offsetSeconds, const TPicture& sequence, std::uint32_t sampleRate) {
  const auto leadIn = [&](std::int64_t frame) {
    return std::llround((offsetSeconds - static_cast<double>(frame) * sequence.RateDen / sequence.RateNum) * sampleRate);
  };
  // Rounded down, not towards zero, so that the lead-in is not negative before the zero point
  // either: -0.01 s at 25 frames a second is frame -1, with 0.03 s of lead-in.
  auto frame = static_cast<std::int64_t>(std::floor(offsetSeconds * sequence.RateNum / sequence.RateDen));
  // A start within half a sample of the next frame starts on it.
  if (leadIn(frame + 1) >= 0) ++frame;
  // Floating-point error could leave the lead-in just below 0, and the unsigned cast would turn
  // that into a huge count.
  return {frame, static_cast<std::uint64_t>(std::max(0LL, leadIn(frame)))};
}

// The picture of the lowest-numbered camera that has one decides; within a camera the stable sort
// keeps the order given, so its first clip with a picture wins. Without any picture there is no
// frame rate to place things by, so it raises.
TPicture SequencePicture(const std::vector<TTimelineClip>& clips) {
  std::vector<const TTimelineClip*> ordered;
  for (const TTimelineClip& clip : clips) ordered.push_back(&clip);
  std::stable_sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->Camera < b->Camera; });
  for (const TTimelineClip* clip : ordered)
    if (clip->Media.Picture) return *clip->Media.Picture;
  throw ETimelineError(ETimelineError::TWhat::NoPicture, {});
}

// Both lists keep their given order throughout, because OtherRate, the items' Source and the
// copies' Clip are indexes into them; sorting is done on separate lists of indexes. Each copy's
// Clip must be a valid index into `clips`.
TSequence PlaceDay(std::vector<TTimelineClip> clips, std::vector<TTimelineCopy> copies) {
  TSequence s;
  s.Picture = SequencePicture(clips);
  const TPicture& rate = s.Picture;
  // One second in whole frames, rounded up: 25 at 25/1, and (30000 + 1000) / 1001 = 30 at
  // 30000/1001.
  const std::int64_t gap = (rate.RateNum + rate.RateDen - 1) / rate.RateDen;

  // The clips with a start timecode at it, on the side of midnight nearest
  // the first of them; the others after them, in turn.
  std::vector<std::int64_t> clipStart(clips.size(), 0), clipLength(clips.size(), 0);
  bool timed = false;  // a clip with a start timecode was seen; the first is the anchor
  std::int64_t anchorAt = 0, day = 0;
  std::int64_t timedEnd = INT64_MIN;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    const TTimelineClip& clip = clips[c];
    clipLength[c] = ClipLength(clip, rate);
    if (clip.Media.Picture && !SameRate(*clip.Media.Picture, rate)) s.OtherRate.push_back(c);
    if (!clip.Start) continue;
    // The TPicture here only carries the timecode's rate into SameRate. At an equal rate the
    // timecode's frame number is used exactly; otherwise it is converted through seconds and
    // rounded.
    const bool sameRate = SameRate(TPicture{0, 0, clip.Start->RateNum, clip.Start->RateDen}, rate);
    const std::int64_t at = sameRate ? clip.Start->Frame : FramesOf(clip.Start->Seconds(), rate);
    if (!timed) {
      timed = true;
      anchorAt = at;
      // The first timed clip's day serves for wrapping all the timed clips and the sequence's
      // start, so it must not be 0. The sequence counts drop-frame only where that clip does so at
      // the sequence's own rate.
      day = sameRate ? clip.Start->FramesPerDay : FramesOf(clip.Start->DaySeconds(), rate);
      s.DropFrame = sameRate && clip.Start->DropFrame;
    }
    // Brings the distance from the anchor into the half day either side of it. At 25 frames a
    // second a day is 2160000 frames: with the anchor at 2159000 and a clip at 500, the difference
    // of -2158500 becomes +1500, so the clip is placed at 2160500, just after the anchor and not
    // almost a day before it.
    clipStart[c] = anchorAt + Wrapped(at - anchorAt + day / 2, day) - day / 2;
    timedEnd = std::max(timedEnd, clipStart[c] + clipLength[c]);
  }
  // The untimed clips can only be placed once the end of all the timed ones is known, hence the
  // second pass. They follow in the order given, a second apart.
  std::int64_t cursor = timed ? timedEnd + gap : 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    if (clips[c].Start) continue;
    clipStart[c] = cursor;
    cursor += clipLength[c] + gap;
  }

  std::vector<std::int64_t> copyStart(copies.size()), copyLength(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // A copy's Frame counts from the start of its clip, so the clips must all be placed before
    // this. Its length is rounded up so that its last samples are not cut off.
    copyStart[i] = clipStart[copies[i].Clip] + copies[i].Frame;
    copyLength[i] = std::max<std::int64_t>(1, FramesCovering(copies[i].Samples, copies[i].Rate, rate));
  }
  // The copies count here too, as one may begin before the earliest clip; leaving them out would
  // give it a negative start in the sequence.
  std::int64_t origin = INT64_MAX;
  for (std::size_t c = 0; c < clips.size(); ++c) origin = std::min(origin, clipStart[c]);
  for (std::size_t i = 0; i < copies.size(); ++i) origin = std::min(origin, copyStart[i]);
  if (origin == INT64_MAX) origin = 0;
  // The time of day of the sequence's frame 0. The origin may lie before midnight of the anchor's
  // day, so it is wrapped: an origin of -100 becomes day - 100. Without a timed clip StartFrame
  // stays unset.
  if (timed) s.StartFrame = Wrapped(origin, day);

  // Each camera's clips on its own tracks, taken in order of time; a clip's
  // sound on the sound track of its picture track's number.
  std::size_t cameras = 0;
  for (const TTimelineClip& clip : clips) cameras = std::max(cameras, clip.Camera + 1);
  std::size_t firstTrack = 0;
  for (std::size_t camera = 0; camera < cameras; ++camera) {
    // Allot looks only at where each track's last item ends, so the clips must come to it in order
    // of time. Clips of one camera that overlap land on separate tracks.
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < clips.size(); ++c)
      if (clips[c].Camera == camera) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clipStart[a] < clipStart[b]; });
    std::vector<std::int64_t> lanes;
    for (const std::size_t c : order) {
      const std::size_t track = firstTrack + Allot(lanes, clipStart[c], clipStart[c] + clipLength[c], 1);
      s.PictureTracks.resize(std::max(s.PictureTracks.size(), track + 1));
      // Both lists grow together, so that one number serves a clip's picture and its sound. A clip
      // without a picture still takes up its span on the picture track, but puts no item there.
      s.ClipSoundTracks.resize(s.PictureTracks.size());
      const TTimelineItem item{c, clipStart[c] - origin, clipLength[c]};
      if (clips[c].Media.Picture) s.PictureTracks[track].push_back(item);
      s.ClipSoundTracks[track].push_back(item);
    }
    // The next camera's tracks begin after this one's, so cameras never share a track.
    firstTrack += lanes.size();
  }
  // This waits until every camera is placed, because the track numbers index both lists up to
  // here. Afterwards a picture track's index can be lower than that of the matching sound track.
  std::erase_if(s.PictureTracks, [](const TTimelineTrack& t) { return t.empty(); });

  // Each take's copies side by side, the takes in order of time.
  std::map<std::size_t, std::vector<std::size_t>> takes;
  for (std::size_t i = 0; i < copies.size(); ++i) takes[copies[i].Take].push_back(i);
  std::vector<const std::vector<std::size_t>*> takeOrder;
  // These pointers stay valid because the map is not changed after this. It runs in order of take
  // number, so with the stable sort below, takes that start together stay in that order.
  for (const auto& [take, members] : takes) takeOrder.push_back(&members);
  const auto takeStart = [&](const std::vector<std::size_t>* t) {
    std::int64_t at = INT64_MAX;
    for (const std::size_t i : *t) at = std::min(at, copyStart[i]);
    return at;
  };
  std::stable_sort(takeOrder.begin(), takeOrder.end(), [&](auto a, auto b) { return takeStart(a) < takeStart(b); });
  std::vector<std::int64_t> lanes;
  for (const std::vector<std::size_t>* t : takeOrder) {
    std::int64_t end = INT64_MIN;
    for (const std::size_t i : *t) end = std::max(end, copyStart[i] + copyLength[i]);
    // The whole block of tracks is reserved from the take's earliest start to its latest end, even
    // where single copies are shorter. A take of two copies ending at 100, then one of three
    // starting at 200, uses tracks 0 and 1, then 2 to 4, since two free tracks cannot hold three
    // copies.
    const std::size_t base = Allot(lanes, takeStart(t), end, t->size());
    s.CopyTracks.resize(lanes.size());
    for (std::size_t k = 0; k < t->size(); ++k) {
      const std::size_t i = (*t)[k];
      s.CopyTracks[base + k].push_back({i, copyStart[i] - origin, copyLength[i]});
    }
  }
  for (const auto* tracks : {&s.PictureTracks, &s.ClipSoundTracks, &s.CopyTracks})
    for (const TTimelineTrack& track : *tracks)
      for (const TTimelineItem& item : track) s.Length = std::max(s.Length, item.Start + item.Length);
  // Moved only now, as the placing above reads both lists to the end; the items hold indexes,
  // which the move leaves valid.
  s.Clips = std::move(clips);
  s.Copies = std::move(copies);
  return s;
}

namespace {

// The names of the files a timeline refers to: each defined at its first
// use and referred to by its id after it.
class TFileIds {
public:
  explicit TFileIds(const char* prefix) : prefix_(prefix) {}
  // The file's id, and whether this is its first use.
  std::pair<QString, bool> Use(const platform::TPath& path) {
    // The number is worked out before the insertion, so the first file gets 1 and the next 2. For
    // a path already known try_emplace changes nothing and the earlier id is returned. Paths are
    // compared by their bytes.
    const auto [it, first] = ids_.try_emplace(path.Bytes(), prefix_ + QString::number(ids_.size() + 1));
    return {it->second, first};
  }

private:
  QString prefix_;
  std::map<QByteArray, QString> ids_;
};

QString FileName(const platform::TPath& path) { return platform::ExtractFileName(path).Display(); }

// --- Final Cut Pro 7 XML ---

void WriteRate(QXmlStreamWriter& w, int num, int den) {
  w.writeStartElement(QStringLiteral("rate"));
  // The format gives a whole timebase and a flag for the 1000/1001 rates: 30000/1001 is written as
  // 30 with TRUE, 25/1 as 25 with FALSE.
  w.writeTextElement(QStringLiteral("timebase"), QString::number(std::llround(static_cast<double>(num) / den)));
  w.writeTextElement(QStringLiteral("ntsc"), den == 1001 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  w.writeEndElement();
}

// `text` and `frame` must name the same position, as neither is derived from the other here.
void WriteTimecode(QXmlStreamWriter& w, int num, int den, const QString& text, std::int64_t frame, bool dropFrame) {
  w.writeStartElement(QStringLiteral("timecode"));
  WriteRate(w, num, den);
  w.writeTextElement(QStringLiteral("string"), text);
  w.writeTextElement(QStringLiteral("frame"), QString::number(frame));
  w.writeTextElement(QStringLiteral("displayformat"), dropFrame ? QStringLiteral("DF") : QStringLiteral("NDF"));
  w.writeEndElement();
}

void WriteAudioCharacteristics(QXmlStreamWriter& w, int bits, std::uint32_t rate) {
  w.writeStartElement(QStringLiteral("samplecharacteristics"));
  w.writeTextElement(QStringLiteral("depth"), QString::number(bits));
  w.writeTextElement(QStringLiteral("samplerate"), QString::number(rate));
  w.writeEndElement();
}

void WritePictureCharacteristics(QXmlStreamWriter& w, const TPicture& p) {
  w.writeStartElement(QStringLiteral("samplecharacteristics"));
  WriteRate(w, p.RateNum, p.RateDen);
  w.writeTextElement(QStringLiteral("width"), QString::number(p.Width));
  w.writeTextElement(QStringLiteral("height"), QString::number(p.Height));
  w.writeTextElement(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
  if (p.AspectNum == p.AspectDen) w.writeTextElement(QStringLiteral("pixelaspectratio"), QStringLiteral("square"));
  w.writeTextElement(QStringLiteral("fielddominance"), QStringLiteral("none"));
  w.writeEndElement();
}

// A file's URL: file://localhost and its absolute path, every byte but the
// unreserved ones and '/' percent-encoded, so that any name survives.
QString FileUrl(const platform::TPath& path) {
  // "/a b.wav" becomes "/a%20b.wav". The encoded bytes are plain ASCII, so reading them as Latin-1
  // loses nothing. The path must begin with '/', or it would run into the host name.
  return QStringLiteral("file://localhost") + QString::fromLatin1(path.Bytes().toPercentEncoding("/"));
}

class TFcpWriter {
public:
  // Both the sequence and `out` are held by reference or pointer and must outlive the writer.
  TFcpWriter(const TSequence& s, QByteArray& out) : s_(s), w_(&out) { w_.setAutoFormatting(true); }

  void Write(const QString& startText) {
    w_.writeStartDocument();
    w_.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
    w_.writeStartElement(QStringLiteral("xmeml"));
    w_.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
    w_.writeStartElement(QStringLiteral("sequence"));
    w_.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
    w_.writeTextElement(QStringLiteral("name"), QStringLiteral("varnelo"));
    w_.writeTextElement(QStringLiteral("duration"), QString::number(s_.Length));
    WriteRate(w_, s_.Picture.RateNum, s_.Picture.RateDen);
    if (s_.StartFrame && !startText.isEmpty())
      WriteTimecode(w_, s_.Picture.RateNum, s_.Picture.RateDen, startText, *s_.StartFrame, s_.DropFrame);
    w_.writeStartElement(QStringLiteral("media"));

    w_.writeStartElement(QStringLiteral("video"));
    w_.writeStartElement(QStringLiteral("format"));
    WritePictureCharacteristics(w_, s_.Picture);
    w_.writeEndElement();
    // The picture tracks are written before the sound tracks, so a clip with a picture has its
    // file defined in full in its picture item, and its sound item then refers to that by id.
    for (const TTimelineTrack& track : s_.PictureTracks) {
      w_.writeStartElement(QStringLiteral("track"));
      for (const TTimelineItem& item : track) ClipItem(item, false);
      w_.writeEndElement();
    }
    w_.writeEndElement();

    w_.writeStartElement(QStringLiteral("audio"));
    w_.writeStartElement(QStringLiteral("format"));
    // The sequence's sound format follows the first copy; without copies it is 16 bits at the
    // first clip's rate.
    const TTimelineCopy* first = s_.Copies.empty() ? nullptr : &s_.Copies.front();
    WriteAudioCharacteristics(w_, first ? first->Bits : 16,
                              first ? first->Rate : s_.Clips.empty() ? 48000 : s_.Clips.front().Media.AudioRate);
    w_.writeEndElement();
    for (const TTimelineTrack& track : s_.ClipSoundTracks) {
      w_.writeStartElement(QStringLiteral("track"));
      for (const TTimelineItem& item : track) ClipItem(item, true);
      w_.writeEndElement();
    }
    for (const TTimelineTrack& track : s_.CopyTracks) {
      w_.writeStartElement(QStringLiteral("track"));
      for (const TTimelineItem& item : track) CopyItem(item);
      w_.writeEndElement();
    }
    w_.writeEndElement();

    w_.writeEndElement();  // media
    w_.writeEndElement();  // sequence
    w_.writeEndElement();  // xmeml
    w_.writeEndDocument();
  }

private:
  void ItemStart(const platform::TPath& path, const TTimelineItem& item) {
    w_.writeStartElement(QStringLiteral("clipitem"));
    // The counter runs on across all tracks, picture and sound, so that the ids are unique in the
    // document.
    w_.writeAttribute(QStringLiteral("id"), QStringLiteral("clipitem-%1").arg(++items_));
    w_.writeTextElement(QStringLiteral("name"), FileName(path));
    w_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
    w_.writeTextElement(QStringLiteral("duration"), QString::number(item.Length));
    WriteRate(w_, s_.Picture.RateNum, s_.Picture.RateDen);
    w_.writeTextElement(QStringLiteral("start"), QString::number(item.Start));
    w_.writeTextElement(QStringLiteral("end"), QString::number(item.Start + item.Length));
    // Each item plays its file from the beginning, so `in` is 0 and `out` equals the length; as
    // with `start` and `end`, the end point is the frame after the last.
    w_.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
    w_.writeTextElement(QStringLiteral("out"), QString::number(item.Length));
  }

  // The file at its first use in full, afterwards by its id; true where it
  // must be written in full.
  bool FileStart(const platform::TPath& path) {
    const auto [id, first] = files_.Use(path);
    w_.writeStartElement(QStringLiteral("file"));
    w_.writeAttribute(QStringLiteral("id"), id);
    // The two results leave the writer in different states: on false the element is already
    // closed, on true it is still open, and the caller must add the rest and close it.
    if (!first) {
      w_.writeEndElement();
      return false;
    }
    w_.writeTextElement(QStringLiteral("name"), FileName(path));
    w_.writeTextElement(QStringLiteral("pathurl"), FileUrl(path));
    return true;
  }

  void SourceTrack() {
    w_.writeStartElement(QStringLiteral("sourcetrack"));
    w_.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
    w_.writeTextElement(QStringLiteral("trackindex"), QStringLiteral("1"));
    w_.writeEndElement();
  }

  void ClipItem(const TTimelineItem& item, bool sound) {
    const TTimelineClip& clip = s_.Clips[item.Source];
    ItemStart(clip.Path, item);
    if (FileStart(clip.Path)) {
      // A clip with a picture is described in its own rate: 100 frames at 50 a second are a
      // duration of 100 here, though the item is 50 long in a sequence at 25. A clip without one
      // borrows the sequence's rate, which is the one item.Length counts in.
      const TPicture own = clip.Media.Picture.value_or(s_.Picture);
      WriteRate(w_, own.RateNum, own.RateDen);
      w_.writeTextElement(QStringLiteral("duration"),
                          QString::number(clip.Media.Picture && clip.Media.Picture->Frames > 0 ? own.Frames : item.Length));
      if (clip.Start)
        WriteTimecode(w_, clip.Start->RateNum, clip.Start->RateDen, clip.Start->Text, clip.Start->Frame, clip.Start->DropFrame);
      w_.writeStartElement(QStringLiteral("media"));
      if (clip.Media.Picture) {
        w_.writeStartElement(QStringLiteral("video"));
        WritePictureCharacteristics(w_, *clip.Media.Picture);
        w_.writeEndElement();
      }
      Audio(clip.Media.AudioBits, clip.Media.AudioRate, clip.Media.AudioChannels);
      w_.writeEndElement();
      w_.writeEndElement();  // file
    }
    // Only the sound item names a source track; the picture item of the same clip goes without.
    if (sound) SourceTrack();
    w_.writeEndElement();
  }

  void CopyItem(const TTimelineItem& item) {
    const TTimelineCopy& copy = s_.Copies[item.Source];
    ItemStart(copy.Path, item);
    if (FileStart(copy.Path)) {
      // A copy has no picture rate of its own, so its file is measured in the sequence's frames,
      // like the item.
      WriteRate(w_, s_.Picture.RateNum, s_.Picture.RateDen);
      w_.writeTextElement(QStringLiteral("duration"), QString::number(item.Length));
      w_.writeStartElement(QStringLiteral("media"));
      Audio(copy.Bits, copy.Rate, copy.Channels);
      w_.writeEndElement();
      w_.writeEndElement();  // file
    }
    SourceTrack();
    w_.writeEndElement();
  }

  void Audio(int bits, std::uint32_t rate, int channels) {
    w_.writeStartElement(QStringLiteral("audio"));
    WriteAudioCharacteristics(w_, bits, rate);
    w_.writeTextElement(QStringLiteral("channelcount"), QString::number(channels));
    w_.writeEndElement();
  }

  const TSequence& s_;
  QXmlStreamWriter w_;
  TFileIds files_{"file-"};
  int items_ = 0;
};

// --- MLT XML ---

// A path as MLT's producers open it: its own text, which MLT XML can hold
// only where it is UTF-8 without control characters (MLT opens a resource
// by its name as it stands: a percent-encoded URL would not be found).
QString MltResource(const platform::TPath& path) {
  const QByteArray& bytes = path.Bytes();
  // The cast matters where char is signed: the bytes of any non-ASCII character would be negative
  // there, and so pass for control characters.
  const bool text = QUtf8StringView(bytes).isValidUtf8() &&
                    std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (!text) throw ETimelineError(ETimelineError::TWhat::NameNotText, path.Display());
  return QString::fromUtf8(bytes);
}

void Property(QXmlStreamWriter& w, const QString& name, const QString& value) {
  w.writeStartElement(QStringLiteral("property"));
  w.writeAttribute(QStringLiteral("name"), name);
  // writeCharacters escapes '&' and '<', so a path can be passed as it is.
  w.writeCharacters(value);
  w.writeEndElement();
}

// Joins track `bTrack` onto track 0, the background. With `mix` the sounds are added up instead of
// faded from one into the other.
void Transition(QXmlStreamWriter& w, const QString& service, std::size_t bTrack, bool mix) {
  w.writeStartElement(QStringLiteral("transition"));
  Property(w, QStringLiteral("a_track"), QStringLiteral("0"));
  Property(w, QStringLiteral("b_track"), QString::number(bTrack));
  Property(w, QStringLiteral("mlt_service"), service);
  Property(w, QStringLiteral("always_active"), QStringLiteral("1"));
  if (mix) Property(w, QStringLiteral("sum"), QStringLiteral("1"));
  w.writeEndElement();
}

}  // namespace

QByteArray FcpXml(const TSequence& sequence, const QString& startText) {
  QByteArray out;
  TFcpWriter(sequence, out).Write(startText);
  return out;
}

QByteArray MltXml(const TSequence& s) {
  // Every track's items as (file, start, length), picture first.
  struct TEntry {
    // Points into the sequence's Clips or Copies, so the entries are good only while `s` is.
    const platform::TPath* Path;
    std::int64_t Start, Length;
  };
  std::vector<std::vector<TEntry>> tracks;
  std::vector<bool> picture;
  const auto add = [&](const std::vector<TTimelineTrack>& from, bool isPicture, bool copies) {
    for (const TTimelineTrack& track : from) {
      tracks.emplace_back();
      picture.push_back(isPicture);
      for (const TTimelineItem& item : track)
        tracks.back().push_back({copies ? &s.Copies[item.Source].Path : &s.Clips[item.Source].Path, item.Start, item.Length});
    }
  };
  // The order of these three calls fixes the playlist numbers and, through them, the tractor's
  // tracks and transitions. `picture` runs parallel to `tracks`.
  add(s.PictureTracks, true, false);
  add(s.ClipSoundTracks, false, false);
  add(s.CopyTracks, false, true);

  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("mlt"));
  // Tells MLT to read numbers with a decimal point, whatever the user's locale.
  w.writeAttribute(QStringLiteral("LC_NUMERIC"), QStringLiteral("C"));
  w.writeAttribute(QStringLiteral("title"), QStringLiteral("varnelo"));
  // Names the element to be played; it must match the tractor's id below.
  w.writeAttribute(QStringLiteral("producer"), QStringLiteral("tractor0"));

  const TPicture& p = s.Picture;
  // The shape of the whole picture is its size times the shape of its pixels: 1440 x 1080 with
  // pixels of 4:3 gives 5760 to 3240, which the common divisor 360 brings to 16:9. The divisor is
  // at least 1, so that a size of 0 x 0 does not divide by zero.
  const std::int64_t wide = std::int64_t{p.Width} * p.AspectNum, high = std::int64_t{p.Height} * p.AspectDen;
  const std::int64_t common = std::max<std::int64_t>(1, std::gcd(wide, high));
  w.writeStartElement(QStringLiteral("profile"));
  w.writeAttribute(QStringLiteral("width"), QString::number(p.Width));
  w.writeAttribute(QStringLiteral("height"), QString::number(p.Height));
  w.writeAttribute(QStringLiteral("progressive"), QStringLiteral("1"));
  w.writeAttribute(QStringLiteral("sample_aspect_num"), QString::number(p.AspectNum));
  w.writeAttribute(QStringLiteral("sample_aspect_den"), QString::number(p.AspectDen));
  w.writeAttribute(QStringLiteral("display_aspect_num"), QString::number(wide / common));
  w.writeAttribute(QStringLiteral("display_aspect_den"), QString::number(high / common));
  w.writeAttribute(QStringLiteral("frame_rate_num"), QString::number(p.RateNum));
  w.writeAttribute(QStringLiteral("frame_rate_den"), QString::number(p.RateDen));
  w.writeAttribute(QStringLiteral("colorspace"), QStringLiteral("709"));
  w.writeEndElement();

  // A black, silent background the whole length: the other tracks' sound is
  // mixed onto it and their picture laid over it.
  const QString last = QString::number(std::max<std::int64_t>(0, s.Length - 1));
  w.writeStartElement(QStringLiteral("producer"));
  w.writeAttribute(QStringLiteral("id"), QStringLiteral("black"));
  Property(w, QStringLiteral("length"), QString::number(std::max<std::int64_t>(1, s.Length)));
  Property(w, QStringLiteral("eof"), QStringLiteral("pause"));
  Property(w, QStringLiteral("resource"), QStringLiteral("black"));
  Property(w, QStringLiteral("mlt_service"), QStringLiteral("color"));
  Property(w, QStringLiteral("set.test_audio"), QStringLiteral("0"));
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("playlist"));
  w.writeAttribute(QStringLiteral("id"), QStringLiteral("background"));
  w.writeStartElement(QStringLiteral("entry"));
  w.writeAttribute(QStringLiteral("producer"), QStringLiteral("black"));
  w.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
  // MLT's `out` is the last frame played, not the one after it: a sequence of 250 frames ends at
  // 249.
  w.writeAttribute(QStringLiteral("out"), last);
  w.writeEndElement();
  w.writeEndElement();

  // Each file once, as a producer before the playlists that use it.
  TFileIds ids("producer");
  std::vector<std::vector<QString>> entryIds(tracks.size());
  for (std::size_t t = 0; t < tracks.size(); ++t)
    for (const TEntry& e : tracks[t]) {
      // A clip's picture and sound entries share one producer, as both have the same path. The ids
      // are kept per entry so that the playlists below can be written without another lookup.
      const auto [id, first] = ids.Use(*e.Path);
      entryIds[t].push_back(id);
      if (!first) continue;
      w.writeStartElement(QStringLiteral("producer"));
      w.writeAttribute(QStringLiteral("id"), id);
      // This raises on a name that XML cannot hold, and then no document is returned at all.
      Property(w, QStringLiteral("resource"), MltResource(*e.Path));
      Property(w, QStringLiteral("mlt_service"), QStringLiteral("avformat"));
      w.writeEndElement();
    }
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    w.writeStartElement(QStringLiteral("playlist"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("playlist%1").arg(t));
    std::int64_t at = 0;
    for (std::size_t i = 0; i < tracks[t].size(); ++i) {
      const TEntry& e = tracks[t][i];
      // A playlist's entries follow one another without positions of their own, so each gap must
      // be written as a blank: after an entry ending at 50, one starting at 75 needs a blank of
      // 25. This relies on the track's items being in order of time without overlap, as PlaceDay
      // leaves them.
      if (e.Start > at) {
        w.writeStartElement(QStringLiteral("blank"));
        w.writeAttribute(QStringLiteral("length"), QString::number(e.Start - at));
        w.writeEndElement();
      }
      w.writeStartElement(QStringLiteral("entry"));
      w.writeAttribute(QStringLiteral("producer"), entryIds[t][i]);
      w.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
      // Inclusive again, and not below 0, since PlaceDay gives no item a length under 1.
      w.writeAttribute(QStringLiteral("out"), QString::number(e.Length - 1));
      w.writeEndElement();
      at = std::max(at, e.Start + e.Length);
    }
    w.writeEndElement();
  }

  w.writeStartElement(QStringLiteral("tractor"));
  w.writeAttribute(QStringLiteral("id"), QStringLiteral("tractor0"));
  w.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
  w.writeAttribute(QStringLiteral("out"), last);
  w.writeStartElement(QStringLiteral("track"));
  w.writeAttribute(QStringLiteral("producer"), QStringLiteral("background"));
  w.writeEndElement();
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    w.writeStartElement(QStringLiteral("track"));
    w.writeAttribute(QStringLiteral("producer"), QStringLiteral("playlist%1").arg(t));
    // A picture track's producer carries the clip's sound as well, which is already on its own
    // track; unless hidden here it would be heard twice.
    w.writeAttribute(QStringLiteral("hide"), picture[t] ? QStringLiteral("audio") : QStringLiteral("video"));
    w.writeEndElement();
  }
  // Track 0 is the background, so playlist t is track t + 1. Picture tracks are laid over it in
  // rising order, the later ones on top.
  for (std::size_t t = 0; t < tracks.size(); ++t)
    Transition(w, picture[t] ? QStringLiteral("qtblend") : QStringLiteral("mix"), t + 1, !picture[t]);
  w.writeEndElement();  // tractor
  w.writeEndElement();  // mlt
  w.writeEndDocument();
  return out;
}

}  // namespace align
