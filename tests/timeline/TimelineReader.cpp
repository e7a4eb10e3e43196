// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/timeline/TimelineReader.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>
#include <numeric>

namespace testing_support {
namespace {

// Reads timelines written as xmeml, MLT XML, FCPXML or OTIO JSON back into one common
// TReadTimeline, so that a test can compare every form with the same placement. Each reader parses
// the whole text, walks it for tracks and items, and resolves each item to the path of its file.
// What breaks the form's rules is added as text to Problems and the walk goes on, so one read can
// tell several problems; only XML that does not parse ends it early. Starts count from the
// beginning of the sequence, in frames, except for OTIO sound, which stays in the units of its own
// track. Nothing is kept between calls.
constexpr char kLocalhost[] = "file://localhost";

// A child that is missing and one whose text is no number both read as 0, since a null element has
// empty text; callers cannot tell either from a written 0.
std::int64_t Number(const QDomElement& parent, const char* child) {
  return parent.firstChildElement(QLatin1String(child)).text().toLongLong();
}

// An xmeml <rate>: its timebase, 1000/1001 slower where ntsc is TRUE.
void ReadRate(const QDomElement& rate, int& num, int& den) {
  const int timebase = static_cast<int>(Number(rate, "timebase"));
  const bool ntsc = rate.firstChildElement(QStringLiteral("ntsc")).text() == QLatin1String("TRUE");
  // A timebase of 30 with ntsc TRUE gives 30000/1001, and 25 without it gives 25/1.
  num = ntsc ? timebase * 1000 : timebase;
  den = ntsc ? 1001 : 1;
}

// The document's root, or a null element with the problem told.
QDomElement Root(const QByteArray& xml, QDomDocument& doc, TReadTimeline& t) {
  // The caller owns `doc` and keeps it for the whole read, because the elements it walks are nodes
  // of that document.
  if (doc.setContent(xml)) return doc.documentElement();
  t.Problems << QStringLiteral("not well-formed");
  return {};
}

}  // namespace

// Walks the video tracks and then the audio tracks with the same code. A file is described in full
// at its first use and named by id alone afterwards, so the order of the walk is also the order in
// which definitions must come.
TReadTimeline ReadFcpXml(const QByteArray& xml) {
  TReadTimeline t;
  QDomDocument doc;
  const QDomElement root = Root(xml, doc, t);
  if (root.isNull()) return t;
  if (root.tagName() != QLatin1String("xmeml") || root.attribute(QStringLiteral("version")) != QLatin1String("5"))
    t.Problems << QStringLiteral("not xmeml version 5");
  const QDomElement sequence = root.firstChildElement(QStringLiteral("sequence"));
  ReadRate(sequence.firstChildElement(QStringLiteral("rate")), t.RateNum, t.RateDen);
  const QDomElement timecode = sequence.firstChildElement(QStringLiteral("timecode"));
  if (!timecode.isNull()) {
    t.StartTimecode = timecode.firstChildElement(QStringLiteral("string")).text();
    t.StartFrame = Number(timecode, "frame");
  }
  // Both maps are shared by the video and audio passes, so that a sound item can refer by id to a
  // file that a picture item defined.
  std::map<QString, QByteArray> files;  // id: path
  std::map<QString, std::int64_t> durations;  // id: the file's duration, in the sequence's frames where it has none of its own
  const QDomElement media = sequence.firstChildElement(QStringLiteral("media"));
  for (const char* kind : {"video", "audio"}) {
    std::vector<TReadTrack>& tracks = QLatin1String(kind) == QLatin1String("video") ? t.Picture : t.Sound;
    for (QDomElement track = media.firstChildElement(QLatin1String(kind)).firstChildElement(QStringLiteral("track"));
         !track.isNull(); track = track.nextSiblingElement(QStringLiteral("track"))) {
      // Added before its items are read, so a track without items still counts and tracks.back()
      // below is this track.
      tracks.emplace_back();
      for (QDomElement item = track.firstChildElement(QStringLiteral("clipitem")); !item.isNull();
           item = item.nextSiblingElement(QStringLiteral("clipitem"))) {
        const QDomElement file = item.firstChildElement(QStringLiteral("file"));
        const QString id = file.attribute(QStringLiteral("id"));
        const QDomElement url = file.firstChildElement(QStringLiteral("pathurl"));
        // A pathurl is what tells a definition from a mere reference: a file element without one
        // must name an id already seen.
        if (!url.isNull()) {
          // The path is kept as bytes, not text, so a name that is not UTF-8 survives: %E9 becomes
          // the single byte 0xE9.
          const QByteArray text = url.text().toLatin1();
          if (!text.startsWith(kLocalhost)) t.Problems << QStringLiteral("not a file URL: ") + url.text();
          const QByteArray path = QByteArray::fromPercentEncoding(text.mid(sizeof kLocalhost - 1));
          if (files.count(id)) t.Problems << QStringLiteral("defined again: ") + id;
          files[id] = path;
          durations[id] = Number(file, "duration");
          // Counted by path and not by id, so one file defined under two ids shows up as 2.
          ++t.Definitions[path];
        } else if (!files.count(id)) {
          t.Problems << QStringLiteral("used before defined: ") + id;
        }
        // An item lasts end - start = out - in = its duration, and a file
        // without a picture of its own plays no further than its duration.
        const std::int64_t start = Number(item, "start"), length = Number(item, "end") - start;
        // An item at frame 40 that lasts 200 has start 40 and end 240, and with in 0 its out is
        // 200: both ends are exclusive, unlike the inclusive out of MLT.
        if (Number(item, "out") - Number(item, "in") != length || Number(item, "duration") != length)
          t.Problems << QStringLiteral("an item's start, end, in, out and duration disagree: ") + id;
        if (QLatin1String(kind) == QLatin1String("audio") && file.firstChildElement(QStringLiteral("media"))
                                                                 .firstChildElement(QStringLiteral("video"))
                                                                 .isNull() &&
            durations.count(id) && Number(item, "out") > durations[id])
          t.Problems << QStringLiteral("an item runs past its file: ") + id;
        TReadItem read;
        // For an unknown id, files[id] adds an empty path, so a file used but not defined is told
        // at its first use and not again at later ones.
        read.File = files[id], read.Start = start, read.Length = length;
        read.Name = item.firstChildElement(QStringLiteral("name")).text();
        const QDomElement logged = item.firstChildElement(QStringLiteral("logginginfo"));
        read.Scene = logged.firstChildElement(QStringLiteral("scene")).text();
        read.Take = logged.firstChildElement(QStringLiteral("shottake")).text();
        read.Note = logged.firstChildElement(QStringLiteral("lognote")).text();
        read.Circled = logged.firstChildElement(QStringLiteral("good")).text() == QLatin1String("TRUE");
        tracks.back().push_back(read);
      }
    }
  }
  return t;
}

// One pass over the root's children in document order: producers must come before the playlists
// that use them, and playlists before the tractor that lists them as tracks. A playlist the
// tractor names too early would be read as an empty track.
TReadTimeline ReadMltXml(const QByteArray& xml) {
  TReadTimeline t;
  QDomDocument doc;
  const QDomElement root = Root(xml, doc, t);
  if (root.isNull()) return t;
  const QDomElement profile = root.firstChildElement(QStringLiteral("profile"));
  t.RateNum = profile.attribute(QStringLiteral("frame_rate_num")).toInt();
  t.RateDen = profile.attribute(QStringLiteral("frame_rate_den")).toInt();
  std::map<QString, QByteArray> producers;
  std::map<QString, QString> captions;  // producer: the name Shotcut shows
  std::map<QString, TReadTrack> playlists;
  std::map<QString, QString> trackNames;  // playlist: its name
  for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.tagName() == QLatin1String("producer")) {
      QByteArray resource;
      bool file = false;  // a producer of a file, not the background's colour
      for (QDomElement p = e.firstChildElement(QStringLiteral("property")); !p.isNull();
           p = p.nextSiblingElement(QStringLiteral("property"))) {
        // The properties may come in any order, so they are only gathered here and put to use
        // after the loop.
        if (p.attribute(QStringLiteral("name")) == QLatin1String("resource")) resource = p.text().toUtf8();
        else if (p.attribute(QStringLiteral("name")) == QLatin1String("mlt_service")) file = p.text() == QLatin1String("avformat");
        else if (p.attribute(QStringLiteral("name")) == QLatin1String("shotcut:caption")) captions[e.attribute(QStringLiteral("id"))] = p.text();
      }
      const QString id = e.attribute(QStringLiteral("id"));
      if (producers.count(id)) t.Problems << QStringLiteral("defined again: ") + id;
      // Producers that are not files are recorded too, so that an entry may use them without being
      // told as undefined; only those of files are counted in Definitions.
      producers[id] = resource;
      if (file) ++t.Definitions[resource];
    } else if (e.tagName() == QLatin1String("playlist")) {
      // Indexing creates the playlist even if it has no entries, so that an empty one is known to
      // the tractor as well.
      TReadTrack& track = playlists[e.attribute(QStringLiteral("id"))];
      // A playlist states no start times, so each position is the sum of what came before. After a
      // blank of 40 and an entry of 200 frames `at` is 240, and a further blank of 7 puts the next
      // entry at 247.
      std::int64_t at = 0;
      for (QDomElement entry = e.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.tagName() == QLatin1String("property")) {
          if (entry.attribute(QStringLiteral("name")) == QLatin1String("shotcut:name")) trackNames[e.attribute(QStringLiteral("id"))] = entry.text();
          continue;
        }
        if (entry.tagName() == QLatin1String("blank")) {
          at += entry.attribute(QStringLiteral("length")).toLongLong();
          continue;
        }
        const QString producer = entry.attribute(QStringLiteral("producer"));
        if (!producers.count(producer)) t.Problems << QStringLiteral("used before defined: ") + producer;
        // In and out are both frames that play, hence the 1 added: 0 to 199 is 200 frames.
        const std::int64_t length =
            entry.attribute(QStringLiteral("out")).toLongLong() - entry.attribute(QStringLiteral("in")).toLongLong() + 1;
        TReadItem read;
        read.File = producers[producer], read.Start = at, read.Length = length;
        read.Name = captions[producer];
        track.push_back(read);
        at += length;
      }
    } else if (e.tagName() == QLatin1String("tractor")) {
      for (QDomElement track = e.firstChildElement(QStringLiteral("track")); !track.isNull();
           track = track.nextSiblingElement(QStringLiteral("track"))) {
        // The attribute names what is hidden, not what plays: a track that hides its audio is a
        // picture track, and one that hides its video is a sound track. A track with any other
        // value, or none, goes into neither list.
        const QString hide = track.attribute(QStringLiteral("hide"));
        const TReadTrack& items = playlists[track.attribute(QStringLiteral("producer"))];
        const QString name = trackNames[track.attribute(QStringLiteral("producer"))];
        if (hide == QLatin1String("audio")) t.Picture.push_back(items), t.PictureNames << name;
        else if (hide == QLatin1String("video")) t.Sound.push_back(items), t.SoundNames << name;
      }
    }
  }
  return t;
}

namespace {

// An FCPXML time ("1001/30000s", "5s") as an exact fraction of a second.
struct TRational {
  // The default is zero seconds over a denominator that can be divided by; ReadTime returns it for
  // text without the closing s.
  long long Num = 0, Den = 1;
};

// Splits "1001/30000s" into 1001 and 30000, and gives "5s" the denominator 1. The fraction is kept
// as written, not reduced, which matters where the frame rate is taken from it.
TRational ReadTime(const QString& text, QStringList& problems) {
  if (!text.endsWith(u's')) {
    problems << QStringLiteral("not a time: ") + text;
    return {};
  }
  const QStringList parts = text.chopped(1).split(u'/');
  TRational t{parts[0].toLongLong(), parts.size() > 1 ? parts[1].toLongLong() : 1};
  if (t.Den <= 0) problems << QStringLiteral("not a time: ") + text;
  return t;
}

// A 64-bit time multiplied by a 32-bit rate can outgrow 64 bits, so the products are made in 128.
// The __extension__ keeps pedantic builds quiet about a type outside the standard.
__extension__ typedef __int128 TWide;

// `t` in frames of `num`/`den` per second; off the grid is a problem.
std::int64_t FramesOf(const TRational& t, int num, int den, QStringList& problems, const QString& what) {
  // Seconds times frames per second, with the division left to the end so that nothing is rounded:
  // 20020/30000 s at 30000/1001 is 600600000 over 30030000, exactly 20 frames.
  const TWide over = static_cast<TWide>(t.Num) * num, under = static_cast<TWide>(t.Den) * den;
  // A sequence format without a frameDuration leaves the rate's denominator at 0 and so arrives
  // here; ReadTime has already told that problem.
  if (under == 0) return 0;
  if (over % under != 0) problems << QStringLiteral("off the frame grid: ") + what;
  return static_cast<std::int64_t>(over / under);
}

QByteArray PathOfUrl(const QString& url, QStringList& problems) {
  if (!url.startsWith(QLatin1String("file:///"))) problems << QStringLiteral("not a file URL: ") + url;
  return QByteArray::fromPercentEncoding(url.mid(7).toLatin1());
}

}  // namespace

// Gathers the resources by id, takes the rate and start from the sequence, then places the spine's
// clips and those connected to them into lanes. Lanes become tracks at the end: 0 and up are
// picture, those below 0 sound.
TReadTimeline ReadFcpxml(const QByteArray& xml) {
  TReadTimeline t;
  QDomDocument doc;
  const QDomElement root = Root(xml, doc, t);
  if (root.isNull()) return t;
  if (root.tagName() != QLatin1String("fcpxml")) t.Problems << QStringLiteral("not fcpxml");
  // Filled completely before the sequence is read, so a ref resolves wherever its asset stands.
  // Formats and assets share this one set of ids.
  std::map<QString, QDomElement> resources;
  for (QDomElement r = root.firstChildElement(QStringLiteral("resources")).firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
    const QString id = r.attribute(QStringLiteral("id"));
    if (resources.count(id)) t.Problems << QStringLiteral("defined again: ") + id;
    resources[id] = r;
    if (r.tagName() == QLatin1String("asset"))
      ++t.Definitions[PathOfUrl(r.firstChildElement(QStringLiteral("media-rep")).attribute(QStringLiteral("src")), t.Problems)];
  }
  const QDomElement sequence = root.firstChildElement(QStringLiteral("library"))
                                   .firstChildElement(QStringLiteral("event"))
                                   .firstChildElement(QStringLiteral("project"))
                                   .firstChildElement(QStringLiteral("sequence"));
  if (sequence.isNull()) t.Problems << QStringLiteral("no library > event > project > sequence");
  const QDomElement format = resources[sequence.attribute(QStringLiteral("format"))];
  if (format.tagName() != QLatin1String("format")) t.Problems << QStringLiteral("the sequence's format resolves to nothing");
  const TRational frame = ReadTime(format.attribute(QStringLiteral("frameDuration")), t.Problems);
  // The rate is the frame's duration turned over: 1001/30000s gives 30000/1001. As nothing is
  // reduced, 100/2500s would read as 2500/100 and not as 25/1.
  t.RateNum = static_cast<int>(frame.Den);
  t.RateDen = static_cast<int>(frame.Num);
  const TRational tcStart = ReadTime(sequence.attribute(QStringLiteral("tcStart")), t.Problems);
  // Must come after the rate, which it is counted in: 36000s at 25 fps is frame 900000. Spine
  // offsets below are taken relative to it.
  t.StartFrame = FramesOf(tcStart, t.RateNum, t.RateDen, t.Problems, QStringLiteral("tcStart"));
  // Ordered by lane number, which the two loops at the end rely on to put the tracks in order.
  std::map<int, TReadTrack> lanes;
  // Builds an item from a clip element and the asset it refers to. The caller works out `start`,
  // because spine clips and connected clips count their offsets from different origins.
  const auto clip = [&](const QDomElement& e, std::int64_t start) {
    const QString ref = e.attribute(QStringLiteral("ref"));
    const QDomElement asset = resources[ref];
    if (asset.tagName() != QLatin1String("asset")) t.Problems << QStringLiteral("a ref resolves to no asset: ") + ref;
    TReadItem item;
    item.File = PathOfUrl(asset.firstChildElement(QStringLiteral("media-rep")).attribute(QStringLiteral("src")), t.Problems);
    item.Start = start;
    item.Length = FramesOf(ReadTime(e.attribute(QStringLiteral("duration")), t.Problems), t.RateNum, t.RateDen, t.Problems,
                           QStringLiteral("a duration of ") + ref);
    item.Name = e.attribute(QStringLiteral("name"));
    item.Note = e.firstChildElement(QStringLiteral("note")).text();
    for (QDomElement md = e.firstChildElement(QStringLiteral("metadata")).firstChildElement(QStringLiteral("md")); !md.isNull();
         md = md.nextSiblingElement(QStringLiteral("md"))) {
      if (md.attribute(QStringLiteral("key")) == QLatin1String("com.apple.proapps.studio.scene")) item.Scene = md.attribute(QStringLiteral("value"));
      if (md.attribute(QStringLiteral("key")) == QLatin1String("com.apple.proapps.studio.shot")) item.Take = md.attribute(QStringLiteral("value"));
    }
    for (QDomElement k = e.firstChildElement(QStringLiteral("keyword")); !k.isNull(); k = k.nextSiblingElement(QStringLiteral("keyword")))
      if (k.attribute(QStringLiteral("value")) == QLatin1String("Circled")) item.Circled = true;
    // No clip runs past its asset's end (Resolve refuses such a clip).
    const TRational assetStart = ReadTime(asset.attribute(QStringLiteral("start")), t.Problems);
    const TRational assetDuration = ReadTime(asset.attribute(QStringLiteral("duration")), t.Problems);
    // No default is given here, unlike for the spine's local time below, so a clip without a start
    // is told as a problem.
    const TRational clipStart = ReadTime(e.attribute(QStringLiteral("start")), t.Problems);
    const TRational clipDuration = ReadTime(e.attribute(QStringLiteral("duration")), t.Problems);
    const long double end = static_cast<long double>(clipStart.Num) / clipStart.Den + static_cast<long double>(clipDuration.Num) / clipDuration.Den;
    const long double assetEnd = static_cast<long double>(assetStart.Num) / assetStart.Den + static_cast<long double>(assetDuration.Num) / assetDuration.Den;
    // Clip and asset times may have different denominators, so their ends are compared in seconds.
    // The billionth of a second allowed absorbs rounding and is far below one sample, about 21
    // millionths of a second at 48 kHz.
    if (end > assetEnd + 1e-9L) t.Problems << QStringLiteral("a clip runs past its asset: ") + item.Name;
    return item;
  };
  for (QDomElement e = sequence.firstChildElement(QStringLiteral("spine")).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    const TRational offset = ReadTime(e.attribute(QStringLiteral("offset")), t.Problems);
    // Spine offsets include the sequence's start timecode: at 25 fps with a start of 36000s, an
    // offset of 36024s is frame 900600, which is position 600.
    const std::int64_t position = FramesOf(offset, t.RateNum, t.RateDen, t.Problems, QStringLiteral("a spine offset")) - t.StartFrame;
    // The parent's own start is the origin for the offsets of the clips connected to it; an
    // element that states none counts from zero.
    const TRational local = ReadTime(e.attribute(QStringLiteral("start"), QStringLiteral("0s")), t.Problems);
    if (e.tagName() == QLatin1String("asset-clip")) lanes[0].push_back(clip(e, position));
    else if (e.tagName() != QLatin1String("gap")) t.Problems << QStringLiteral("unknown on the spine: ") + e.tagName();
    // Connected clips count in their parent's own time.
    for (QDomElement c = e.firstChildElement(QStringLiteral("asset-clip")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("asset-clip"))) {
      const int lane = c.attribute(QStringLiteral("lane")).toInt();
      if (lane == 0) t.Problems << QStringLiteral("a connected clip on lane 0");
      const TRational at = ReadTime(c.attribute(QStringLiteral("offset")), t.Problems);
      // The offset less the parent's start, over a common denominator, so that the frame grid can
      // still be tested exactly. With a parent at position 600 that starts at 36024s, a child at
      // 36026s lies 2 s in, 50 frames at 25 fps, and lands on 650. The result is negative for a
      // child that begins before its parent.
      const TRational into{at.Num * local.Den - local.Num * at.Den, at.Den * local.Den};
      lanes[lane].push_back(clip(c, position + FramesOf(into, t.RateNum, t.RateDen, t.Problems, QStringLiteral("a connected offset"))));
    }
  }
  // Clips arrive parent by parent, which need not be their order in time, so each lane is sorted
  // by start; clips with equal starts keep the document's order. Walking upward makes lane 0 the
  // first picture track. A lane without clips leaves no empty track behind.
  for (auto& [lane, items] : lanes) {
    std::stable_sort(items.begin(), items.end(), [](const TReadItem& a, const TReadItem& b) { return a.Start < b.Start; });
    if (lane >= 0) t.Picture.push_back(items);
  }
  // Sound lanes count downward from the spine, so the map is walked backwards: -1 becomes the
  // first sound track, -2 the second. Their items were already sorted by the loop above.
  for (auto it = lanes.rbegin(); it != lanes.rend(); ++it)  // lane -1 first
    if (it->first < 0) t.Sound.push_back(it->second);
  return t;
}

// Walks the tracks' children and adds up their durations, as OTIO states no positions. Text that
// is not JSON gives an empty object, so after the problem is told the rest reads as empty instead
// of returning early.
TReadTimeline ReadOtio(const QByteArray& json) {
  TReadTimeline t;
  QJsonParseError error;
  const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
  if (error.error != QJsonParseError::NoError) t.Problems << QStringLiteral("not JSON: ") + error.errorString();
  if (root.value(QStringLiteral("OTIO_SCHEMA")).toString() != QLatin1String("Timeline.1")) t.Problems << QStringLiteral("not a Timeline.1");
  const QJsonObject start = root.value(QStringLiteral("global_start_time")).toObject();
  double pictureRate = 0;
  for (const QJsonValue& v : root.value(QStringLiteral("tracks")).toObject().value(QStringLiteral("children")).toArray()) {
    const QJsonObject track = v.toObject();
    if (track.value(QStringLiteral("OTIO_SCHEMA")).toString() != QLatin1String("Track.1")) t.Problems << QStringLiteral("not a Track.1");
    const bool picture = track.value(QStringLiteral("kind")).toString() == QLatin1String("Video");
    TReadTrack items;
    // The position in the track's own units. Values are added as they stand, so the children of
    // one track must share one rate.
    double at = 0, rate = 0;
    for (const QJsonValue& c : track.value(QStringLiteral("children")).toArray()) {
      const QJsonObject child = c.toObject();
      const QJsonObject range = child.value(QStringLiteral("source_range")).toObject();
      const QJsonObject duration = range.value(QStringLiteral("duration")).toObject();
      rate = duration.value(QStringLiteral("rate")).toDouble();
      const double length = duration.value(QStringLiteral("value")).toDouble();
      if (child.value(QStringLiteral("OTIO_SCHEMA")).toString() == QLatin1String("Clip.2")) {
        // A clip may hold several media references and names the one in use by key. A key that
        // matches none yields an empty object, which the schema test below tells.
        const QString key = child.value(QStringLiteral("active_media_reference_key")).toString();
        const QJsonObject reference = child.value(QStringLiteral("media_references")).toObject().value(key).toObject();
        if (reference.value(QStringLiteral("OTIO_SCHEMA")).toString() != QLatin1String("ExternalReference.1"))
          t.Problems << QStringLiteral("an active media reference resolves to nothing");
        const QJsonObject own = child.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("varnelo")).toObject();
        TReadItem item;
        item.File = PathOfUrl(reference.value(QStringLiteral("target_url")).toString(), t.Problems);
        item.Name = child.value(QStringLiteral("name")).toString();
        item.Scene = own.value(QStringLiteral("scene")).toString();
        item.Take = own.value(QStringLiteral("take")).toString();
        item.Note = own.value(QStringLiteral("note")).toString();
        item.Circled = own.value(QStringLiteral("circled")).toBool();
        // The -1 stands for a lead-in that is not stated, so that a test can tell it from a stated
        // 0.
        item.LeadInSamples = own.value(QStringLiteral("lead_in_samples")).toInteger(-1);
        if (picture) {
          // Picture positions are whole frames held as doubles, so they are rounded to integers.
          item.Start = std::llround(at);
          item.Length = std::llround(length);
        } else {
          // Sound keeps its unrounded position in StartSamples, since it need not begin on a
          // frame; the Length of -1 marks that no length in frames is given.
          item.StartSamples = at;
          item.Length = -1;
        }
        // The range used lies within the media's.
        const QJsonObject available = reference.value(QStringLiteral("available_range")).toObject();
        const double mediaStart = available.value(QStringLiteral("start_time")).toObject().value(QStringLiteral("value")).toDouble();
        const double mediaLength = available.value(QStringLiteral("duration")).toObject().value(QStringLiteral("value")).toDouble();
        const double used = range.value(QStringLiteral("start_time")).toObject().value(QStringLiteral("value")).toDouble();
        // The used range and the media's are compared by value alone, so both must be in the same
        // rate; the small margin absorbs rounding of the doubles.
        if (used < mediaStart - 1e-6 || used + length > mediaStart + mediaLength + 1e-6)
          t.Problems << QStringLiteral("a clip runs past its media: ") + item.Name;
        items.push_back(item);
      } else if (child.value(QStringLiteral("OTIO_SCHEMA")).toString() != QLatin1String("Gap.1")) {
        t.Problems << QStringLiteral("unknown in a track: ") + child.value(QStringLiteral("OTIO_SCHEMA")).toString();
      }
      // Gaps move the position on just as clips do, which is how the space before a clip is
      // counted.
      at += length;
    }
    if (picture) {
      // Taken from the track's last child; with several picture tracks the last one decides.
      pictureRate = rate;
      t.Picture.push_back(items);
      t.PictureNames << track.value(QStringLiteral("name")).toString();
    } else {
      t.Sound.push_back(items);
      t.SoundNames << track.value(QStringLiteral("name")).toString();
    }
  }
  // The rate as a fraction: a whole number, or one of 1001.
  const bool whole = std::abs(pictureRate - std::round(pictureRate)) < 1e-9;
  // A rate of 25 stays 25/1, while 29.97002997 times 1001 rounds to 30000 and gives 30000/1001.
  t.RateNum = static_cast<int>(std::llround(whole ? pictureRate : pictureRate * 1001));
  t.RateDen = whole ? 1 : 1001;
  // Without a global_start_time StartFrame keeps the value it was created with.
  if (!start.isEmpty()) t.StartFrame = std::llround(start.value(QStringLiteral("value")).toDouble());
  return t;
}

}  // namespace testing_support
