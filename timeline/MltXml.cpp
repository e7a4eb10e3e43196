// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/MltXml.h"

#include "timeline/FileIds.h"

#include <QUtf8StringView>
#include <QXmlStreamWriter>

#include <algorithm>
#include <numeric>

namespace timeline {

namespace {

// A path as MLT's producers open it: its own text, which MLT XML can hold
// only where it is UTF-8 without control characters (MLT opens a resource
// by its name as it stands: a percent-encoded URL would not be found).
QString MltResource(const platform::TPath& path) {
  const QByteArray& bytes = path.Bytes();
  const bool text = QUtf8StringView(bytes).isValidUtf8() &&
                    std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (!text) throw ETimelineError(ETimelineError::TWhat::NameNotText, path.Display());
  return QString::fromUtf8(bytes);
}

void Property(QXmlStreamWriter& w, const QString& name, const QString& value) {
  w.writeStartElement(QStringLiteral("property"));
  w.writeAttribute(QStringLiteral("name"), name);
  w.writeCharacters(value);
  w.writeEndElement();
}

void Transition(QXmlStreamWriter& w, const QString& service, std::size_t bTrack, bool mix) {
  w.writeStartElement(QStringLiteral("transition"));
  Property(w, QStringLiteral("a_track"), QStringLiteral("0"));
  Property(w, QStringLiteral("b_track"), QString::number(bTrack));
  Property(w, QStringLiteral("mlt_service"), service);
  Property(w, QStringLiteral("always_active"), QStringLiteral("1"));
  if (mix) Property(w, QStringLiteral("sum"), QStringLiteral("1"));
  w.writeEndElement();
}

void Profile(QXmlStreamWriter& w, const TPicture& p) {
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
  w.writeAttribute(QStringLiteral("frame_rate_num"), QString::number(p.Rate.Num()));
  w.writeAttribute(QStringLiteral("frame_rate_den"), QString::number(p.Rate.Den()));
  w.writeAttribute(QStringLiteral("colorspace"), QStringLiteral("709"));
  w.writeEndElement();
}

}  // namespace

// Written in MLT's own order: the profile; a black, silent background; each
// file once as a producer, before the playlists that use it; a playlist a
// track; the tractor that lays them over one another.
QByteArray MltXml(const TSequence& s) {
  struct TTrack {
    std::vector<const TPlacedItem*> Items;
    bool Picture = false;
  };
  std::vector<TTrack> tracks;
  for (const TTrackKind kind : {TTrackKind::Picture, TTrackKind::ClipSound, TTrackKind::Copy})
    for (std::vector<const TPlacedItem*>& items : s.Tracks(kind)) tracks.push_back({std::move(items), kind == TTrackKind::Picture});

  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("mlt"));
  w.writeAttribute(QStringLiteral("LC_NUMERIC"), QStringLiteral("C"));
  w.writeAttribute(QStringLiteral("title"), QStringLiteral("varnelo"));
  w.writeAttribute(QStringLiteral("producer"), QStringLiteral("tractor0"));
  Profile(w, s.Picture);

  // The background the whole length: the other tracks' sound is mixed onto
  // it and their picture laid over it.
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
  w.writeAttribute(QStringLiteral("out"), last);
  w.writeEndElement();
  w.writeEndElement();

  TFileIds ids("producer");
  for (const TTrack& track : tracks)
    for (const TPlacedItem* item : track.Items) {
      const auto [id, first] = ids.Use(item->Path);
      if (!first) continue;
      w.writeStartElement(QStringLiteral("producer"));
      w.writeAttribute(QStringLiteral("id"), id);
      Property(w, QStringLiteral("resource"), MltResource(item->Path));
      Property(w, QStringLiteral("mlt_service"), QStringLiteral("avformat"));
      // The names Shotcut and Kdenlive show for a clip, and Kdenlive's
      // description for the sound mixer's note.
      Property(w, QStringLiteral("shotcut:caption"), item->Name);
      Property(w, QStringLiteral("kdenlive:clipname"), item->Name);
      if (item->TakeNames && !item->TakeNames->Note.isEmpty())
        Property(w, QStringLiteral("kdenlive:description"), item->TakeNames->Note);
      w.writeEndElement();
    }
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    w.writeStartElement(QStringLiteral("playlist"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("playlist%1").arg(t));
    // The track's name, as Shotcut and Kdenlive show it.
    if (const QString& name = tracks[t].Items.front()->TrackName; !name.isEmpty()) {
      Property(w, QStringLiteral("shotcut:name"), name);
      Property(w, QStringLiteral("kdenlive:track_name"), name);
    }
    // A playlist plays its entries one after another: a blank stands for
    // the frames between them, and each entry lasts its item's length.
    std::int64_t at = 0;
    for (const TPlacedItem* item : tracks[t].Items) {
      if (item->Start > at) {
        w.writeStartElement(QStringLiteral("blank"));
        w.writeAttribute(QStringLiteral("length"), QString::number(item->Start - at));
        w.writeEndElement();
      }
      w.writeStartElement(QStringLiteral("entry"));
      w.writeAttribute(QStringLiteral("producer"), ids.Use(item->Path).first);
      w.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
      w.writeAttribute(QStringLiteral("out"), QString::number(item->Length - 1));
      w.writeEndElement();
      at = std::max(at, item->Start + item->Length);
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
    w.writeAttribute(QStringLiteral("hide"), tracks[t].Picture ? QStringLiteral("audio") : QStringLiteral("video"));
    w.writeEndElement();
  }
  for (std::size_t t = 0; t < tracks.size(); ++t)
    Transition(w, tracks[t].Picture ? QStringLiteral("qtblend") : QStringLiteral("mix"), t + 1, !tracks[t].Picture);
  w.writeEndElement();  // tractor
  w.writeEndElement();  // mlt
  w.writeEndDocument();
  return out;
}

}  // namespace timeline
