// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/timeline/TimelineReader.h"

#include <QDomDocument>

namespace testing_support {
namespace {

constexpr char kLocalhost[] = "file://localhost";

std::int64_t Number(const QDomElement& parent, const char* child) {
  return parent.firstChildElement(QLatin1String(child)).text().toLongLong();
}

// An xmeml <rate>: its timebase, 1000/1001 slower where ntsc is TRUE.
void ReadRate(const QDomElement& rate, int& num, int& den) {
  const int timebase = static_cast<int>(Number(rate, "timebase"));
  const bool ntsc = rate.firstChildElement(QStringLiteral("ntsc")).text() == QLatin1String("TRUE");
  num = ntsc ? timebase * 1000 : timebase;
  den = ntsc ? 1001 : 1;
}

// The document's root, or a null element with the problem told.
QDomElement Root(const QByteArray& xml, QDomDocument& doc, TReadTimeline& t) {
  if (doc.setContent(xml)) return doc.documentElement();
  t.Problems << QStringLiteral("not well-formed");
  return {};
}

}  // namespace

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
  std::map<QString, QByteArray> files;  // id: path
  std::map<QString, std::int64_t> durations;  // id: the file's duration, in the sequence's frames where it has none of its own
  const QDomElement media = sequence.firstChildElement(QStringLiteral("media"));
  for (const char* kind : {"video", "audio"}) {
    std::vector<TReadTrack>& tracks = QLatin1String(kind) == QLatin1String("video") ? t.Picture : t.Sound;
    for (QDomElement track = media.firstChildElement(QLatin1String(kind)).firstChildElement(QStringLiteral("track"));
         !track.isNull(); track = track.nextSiblingElement(QStringLiteral("track"))) {
      tracks.emplace_back();
      for (QDomElement item = track.firstChildElement(QStringLiteral("clipitem")); !item.isNull();
           item = item.nextSiblingElement(QStringLiteral("clipitem"))) {
        const QDomElement file = item.firstChildElement(QStringLiteral("file"));
        const QString id = file.attribute(QStringLiteral("id"));
        const QDomElement url = file.firstChildElement(QStringLiteral("pathurl"));
        if (!url.isNull()) {
          const QByteArray text = url.text().toLatin1();
          if (!text.startsWith(kLocalhost)) t.Problems << QStringLiteral("not a file URL: ") + url.text();
          const QByteArray path = QByteArray::fromPercentEncoding(text.mid(sizeof kLocalhost - 1));
          if (files.count(id)) t.Problems << QStringLiteral("defined again: ") + id;
          files[id] = path;
          durations[id] = Number(file, "duration");
          ++t.Definitions[path];
        } else if (!files.count(id)) {
          t.Problems << QStringLiteral("used before defined: ") + id;
        }
        // An item lasts end - start = out - in = its duration, and a file
        // without a picture of its own plays no further than its duration.
        const std::int64_t start = Number(item, "start"), length = Number(item, "end") - start;
        if (Number(item, "out") - Number(item, "in") != length || Number(item, "duration") != length)
          t.Problems << QStringLiteral("an item's start, end, in, out and duration disagree: ") + id;
        if (QLatin1String(kind) == QLatin1String("audio") && file.firstChildElement(QStringLiteral("media"))
                                                                 .firstChildElement(QStringLiteral("video"))
                                                                 .isNull() &&
            durations.count(id) && Number(item, "out") > durations[id])
          t.Problems << QStringLiteral("an item runs past its file: ") + id;
        tracks.back().push_back({files[id], start, length});
      }
    }
  }
  return t;
}

TReadTimeline ReadMltXml(const QByteArray& xml) {
  TReadTimeline t;
  QDomDocument doc;
  const QDomElement root = Root(xml, doc, t);
  if (root.isNull()) return t;
  const QDomElement profile = root.firstChildElement(QStringLiteral("profile"));
  t.RateNum = profile.attribute(QStringLiteral("frame_rate_num")).toInt();
  t.RateDen = profile.attribute(QStringLiteral("frame_rate_den")).toInt();
  std::map<QString, QByteArray> producers;
  std::map<QString, TReadTrack> playlists;
  for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.tagName() == QLatin1String("producer")) {
      QByteArray resource;
      for (QDomElement p = e.firstChildElement(QStringLiteral("property")); !p.isNull();
           p = p.nextSiblingElement(QStringLiteral("property")))
        if (p.attribute(QStringLiteral("name")) == QLatin1String("resource")) resource = p.text().toUtf8();
      const QString id = e.attribute(QStringLiteral("id"));
      if (producers.count(id)) t.Problems << QStringLiteral("defined again: ") + id;
      producers[id] = resource;
      ++t.Definitions[resource];
    } else if (e.tagName() == QLatin1String("playlist")) {
      TReadTrack& track = playlists[e.attribute(QStringLiteral("id"))];
      std::int64_t at = 0;
      for (QDomElement entry = e.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.tagName() == QLatin1String("blank")) {
          at += entry.attribute(QStringLiteral("length")).toLongLong();
          continue;
        }
        const QString producer = entry.attribute(QStringLiteral("producer"));
        if (!producers.count(producer)) t.Problems << QStringLiteral("used before defined: ") + producer;
        const std::int64_t length =
            entry.attribute(QStringLiteral("out")).toLongLong() - entry.attribute(QStringLiteral("in")).toLongLong() + 1;
        track.push_back({producers[producer], at, length});
        at += length;
      }
    } else if (e.tagName() == QLatin1String("tractor")) {
      for (QDomElement track = e.firstChildElement(QStringLiteral("track")); !track.isNull();
           track = track.nextSiblingElement(QStringLiteral("track"))) {
        const QString hide = track.attribute(QStringLiteral("hide"));
        const TReadTrack& items = playlists[track.attribute(QStringLiteral("producer"))];
        if (hide == QLatin1String("audio")) t.Picture.push_back(items);
        else if (hide == QLatin1String("video")) t.Sound.push_back(items);
      }
    }
  }
  return t;
}

}  // namespace testing_support
