// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/FinalCutProXml.h"

#include "platform/PathParts.h"
#include "timeline/FileIds.h"

#include <QXmlStreamWriter>

#include <map>
#include <tuple>

namespace timeline {
namespace {

// A time as FCPXML writes it: rational seconds, "0s", "5s", "1001/30000s".
QString Time(const TExactSeconds& t) {
  // A denominator of 1 leaves the fraction out. Times stay whole-number fractions, so that rates
  // such as 30000/1001 lose nothing to rounding.
  return t.Den == 1 ? QStringLiteral("%1s").arg(t.Num) : QStringLiteral("%1/%2s").arg(t.Num).arg(t.Den);
}

// Where a storyline element stands: its first frame on the sequence, its
// length, and its own time at that first frame (an asset-clip's is its
// asset's, a gap's the sequence's).
struct TSpineElement {
  // Both in frames of the sequence. The element covers Position up to, but not including, Position
  // + Length.
  std::int64_t Position = 0, Length = 0;
  TExactSeconds Local;
  const TPlacedItem* Clip = nullptr;  // none: a gap
  // Positive lanes lie above the storyline, negative ones below it.
  std::vector<std::pair<int, const TPlacedItem*>> Connected;  // lane, item
};

// Audio rates as Final Cut names them.
QString AudioRate(std::uint32_t rate) {
  // 48000 becomes "48k" and 44100 becomes "44.1k". This form is for the sequence; an asset's rate
  // is written in plain hertz.
  if (rate % 1000 == 0) return QStringLiteral("%1k").arg(rate / 1000);
  return QString::number(rate / 1000.0, 'f', 1) + u'k';
}

// Works in two steps: it first collects the formats and lays out the storyline in memory, then
// writes the document from them. The connected items make this necessary, since each is nested in
// the element it starts under. Ids and storyline pile up in the members, so an object serves for
// one call of Write.
class TFcpxmlWriter {
public:
  TFcpxmlWriter(const TSequence& s, QByteArray& out, const QString& version) : s_(s), w_(&out), version_(version) {
    w_.setAutoFormatting(true);
  }

  void Write() {
    const TFrameRate& rate = s_.Picture.Rate;
    // Set before Storyline, which adds it to the local time of every gap. A sequence without a
    // start frame counts from 0.
    start_ = rate.ExactSeconds(s_.StartFrame.value_or(0));
    // Formats must all be known before the resources are written: one first met later would be
    // referred to by an id that no element defines.
    Resources();
    Storyline();

    w_.writeStartDocument();
    w_.writeDTD(QStringLiteral("<!DOCTYPE fcpxml>"));
    w_.writeStartElement(QStringLiteral("fcpxml"));
    w_.writeAttribute(QStringLiteral("version"), version_);
    WriteResources();
    w_.writeStartElement(QStringLiteral("library"));
    w_.writeStartElement(QStringLiteral("event"));
    w_.writeAttribute(QStringLiteral("name"), QStringLiteral("varnelo"));
    w_.writeStartElement(QStringLiteral("project"));
    w_.writeAttribute(QStringLiteral("name"), QStringLiteral("varnelo"));
    w_.writeStartElement(QStringLiteral("sequence"));
    w_.writeAttribute(QStringLiteral("format"), FormatOf(s_.Picture));
    w_.writeAttribute(QStringLiteral("duration"), Time(rate.ExactSeconds(s_.Length)));
    w_.writeAttribute(QStringLiteral("tcStart"), Time(start_));
    w_.writeAttribute(QStringLiteral("tcFormat"), s_.DropFrame ? QStringLiteral("DF") : QStringLiteral("NDF"));
    // Final Cut's three layouts, from the sound the copies are coded in.
    w_.writeAttribute(QStringLiteral("audioLayout"), s_.SoundChannels <= 1   ? QStringLiteral("mono")
                                                     : s_.SoundChannels == 2 ? QStringLiteral("stereo")
                                                                             : QStringLiteral("surround"));
    w_.writeAttribute(QStringLiteral("audioRate"), AudioRate(s_.SoundRate));
    w_.writeStartElement(QStringLiteral("spine"));
    for (const TSpineElement& e : spine_) WriteElement(e);
    w_.writeEndElement();  // spine
    w_.writeEndElement();  // sequence
    w_.writeEndElement();  // project
    w_.writeEndElement();  // event
    w_.writeEndElement();  // library
    w_.writeEndElement();  // fcpxml
    w_.writeEndDocument();
  }

private:
  // One format for each picture rate and size; one asset for each file.
  void Resources() {
    // The sequence's own format comes first and so gets r1, even if no clip has it.
    FormatOf(s_.Picture);
    for (const TPlacedItem& item : s_.Items)
      if (item.Media.Picture) FormatOf(*item.Media.Picture);
  }

  QString FormatOf(const TPicture& p) {
    // The rate is compared as a fraction, so 30000/1001 and 30/1 are two formats. The pixel aspect
    // is not part of the key.
    const auto key = std::make_tuple(p.Rate.Num(), p.Rate.Den(), p.Width, p.Height);
    const auto [it, added] = formats_.try_emplace(key, QString());
    // The empty string is a placeholder. Taking the number only for a new key keeps repeated
    // lookups from using up ids.
    if (added) {
      it->second = QStringLiteral("r%1").arg(++ids_);
      formatOrder_.push_back({it->second, p});
    }
    return it->second;
  }

  // Shares the counter with the formats, because ids must be unique in the whole document. With
  // two formats the first asset is r3.
  QString AssetId(const platform::TPath& path) {
    const auto [it, added] = assetIds_.try_emplace(path.Bytes(), QString());
    if (added) it->second = QStringLiteral("r%1").arg(++ids_);
    return it->second;
  }

  // An asset's own time at its first frame: a clip's start timecode.
  static TExactSeconds AssetStart(const TPlacedItem& item) {
    // The asset, its clips and their keywords all take their start from here; they have to agree,
    // or a clip would point outside its media.
    return item.Timecode ? item.Timecode->Rate.ExactSeconds(item.Timecode->Frame) : TExactSeconds{};
  }

  // An asset's length: a picture's frames, a copy's samples, else the item's.
  TExactSeconds AssetDuration(const TPlacedItem& item) const {
    // Counted at the picture's own rate, which may differ from the sequence's.
    if (item.Media.Picture && item.Media.Picture->Frames > 0) return item.Media.Picture->Rate.ExactSeconds(item.Media.Picture->Frames);
    // Exact to the sample and not rounded to frames: 48048 samples at 48000 are 1.001 s. The check
    // for a rate keeps a zero out of the denominator.
    if (item.Kind == TTrackKind::Copy && item.Media.AudioRate) return TExactSeconds::Of(static_cast<std::int64_t>(item.Samples), item.Media.AudioRate);
    return s_.Picture.Rate.ExactSeconds(item.Length);
  }

  void WriteResources() {
    w_.writeStartElement(QStringLiteral("resources"));
    for (const auto& [id, p] : formatOrder_) {
      // After writeEmptyElement the attributes that follow still belong to this element, until the
      // next one is begun.
      w_.writeEmptyElement(QStringLiteral("format"));
      w_.writeAttribute(QStringLiteral("id"), id);
      w_.writeAttribute(QStringLiteral("frameDuration"), Time(p.Rate.ExactSeconds(1)));
      w_.writeAttribute(QStringLiteral("width"), QString::number(p.Width));
      w_.writeAttribute(QStringLiteral("height"), QString::number(p.Height));
    }
    // Used just to tell whether a path has come by before; the ids it makes are thrown away and
    // the document's come from AssetId.
    TFileIds written("");
    for (const TPlacedItem& item : s_.Items) {
      // The first item with a path describes the asset for all later ones, so the order of Items
      // decides whose media and timecode are written.
      if (!written.Use(item.Path).second) continue;
      w_.writeStartElement(QStringLiteral("asset"));
      w_.writeAttribute(QStringLiteral("id"), AssetId(item.Path));
      w_.writeAttribute(QStringLiteral("name"), platform::ExtractFileName(item.Path).Display());
      w_.writeAttribute(QStringLiteral("start"), Time(AssetStart(item)));
      w_.writeAttribute(QStringLiteral("duration"), Time(AssetDuration(item)));
      w_.writeAttribute(QStringLiteral("hasVideo"), item.Media.Picture ? QStringLiteral("1") : QStringLiteral("0"));
      if (item.Media.Picture) w_.writeAttribute(QStringLiteral("format"), FormatOf(*item.Media.Picture));
      w_.writeAttribute(QStringLiteral("hasAudio"), item.Media.AudioChannels > 0 ? QStringLiteral("1") : QStringLiteral("0"));
      // A silent file gets hasAudio 0 and none of the details.
      if (item.Media.AudioChannels > 0) {
        w_.writeAttribute(QStringLiteral("audioSources"), QStringLiteral("1"));
        w_.writeAttribute(QStringLiteral("audioChannels"), QString::number(item.Media.AudioChannels));
        w_.writeAttribute(QStringLiteral("audioRate"), QString::number(item.Media.AudioRate));
      }
      w_.writeEmptyElement(QStringLiteral("media-rep"));
      w_.writeAttribute(QStringLiteral("kind"), QStringLiteral("original-media"));
      w_.writeAttribute(QStringLiteral("src"), FileUrl(item.Path, "file://"));
      w_.writeEndElement();  // asset
    }
    w_.writeEndElement();
  }

  // The primary storyline: the first picture track's clips with gaps
  // between them and after them to the sequence's end; every other item
  // connected to the element under its first frame, the other picture
  // tracks on lanes 1, 2..., the copies on -1, -2... and the sound of clips
  // without a picture below them.
  void Storyline() {
    const TFrameRate& rate = s_.Picture.Rate;
    const std::vector<std::vector<const TPlacedItem*>> picture = s_.Tracks(TTrackKind::Picture);
    // The first frame not yet covered by the storyline.
    std::int64_t at = 0;
    // Fills up to `end` and does nothing if that is already covered. For clips at 10 to 30 and 50
    // to 60 in a sequence of 100 frames the gaps are 0 to 10, 30 to 50 and 60 to 100.
    const auto gapTo = [&](std::int64_t end) {
      if (end > at) spine_.push_back({at, end - at, start_ + rate.ExactSeconds(at), nullptr, {}});
      at = std::max(at, end);
    };
    if (!picture.empty())
      for (const TPlacedItem* item : picture.front()) {
        // Nothing is sorted here, so the layout depends on the track giving its items in the order
        // of their starts.
        gapTo(item->Start);
        spine_.push_back({item->Start, item->Length, AssetStart(*item), item, {}});
        at = item->Start + item->Length;
      }
    // The minimum of one frame gives an empty sequence a gap too. So the storyline has at least
    // one element, which Connect relies on when it falls back to the last.
    gapTo(std::max<std::int64_t>(s_.Length, 1));
    // Starts at 1 because track 0 is the storyline itself. Connecting has to wait until all the
    // elements are in place.
    for (std::size_t t = 1; t < picture.size(); ++t)
      for (const TPlacedItem* item : picture[t]) Connect(static_cast<int>(t), item);
    const std::vector<std::vector<const TPlacedItem*>> copies = s_.Tracks(TTrackKind::Copy);
    for (std::size_t t = 0; t < copies.size(); ++t)
      for (const TPlacedItem* item : copies[t]) Connect(-static_cast<int>(t) - 1, item);
    // The lowest lane taken so far: with two copy tracks it is -2, and the first sound track goes
    // to -3.
    int lane = -static_cast<int>(copies.size());
    for (const std::vector<const TPlacedItem*>& track : s_.Tracks(TTrackKind::ClipSound)) {
      // Items with a picture are passed over, and a track that connects nothing uses up no lane,
      // so the lanes stay without holes.
      bool any = false;
      for (const TPlacedItem* item : track)
        if (!item->Media.Picture) Connect(lane - 1, item), any = true;
      if (any) --lane;
    }
  }

  // The storyline covers its range without holes, so an item that finds no element starts at or
  // after its end. It is then hung on the last element, with an offset beyond that element's
  // length.
  void Connect(int lane, const TPlacedItem* item) {
    for (TSpineElement& e : spine_)
      if (item->Start >= e.Position && item->Start < e.Position + e.Length) {
        e.Connected.push_back({lane, item});
        return;
      }
    spine_.back().Connected.push_back({lane, item});
  }

  void WriteElement(const TSpineElement& e) {
    const TFrameRate& rate = s_.Picture.Rate;
    // A storyline element's offset is in the sequence's time, which begins at the start timecode
    // and not at zero.
    const TExactSeconds offset = start_ + rate.ExactSeconds(e.Position);
    if (!e.Clip) {
      w_.writeStartElement(QStringLiteral("gap"));
      w_.writeAttribute(QStringLiteral("name"), QStringLiteral("Gap"));
      w_.writeAttribute(QStringLiteral("offset"), Time(offset));
      w_.writeAttribute(QStringLiteral("start"), Time(e.Local));
      w_.writeAttribute(QStringLiteral("duration"), Time(rate.ExactSeconds(e.Length)));
    } else {
      // No lane, since the element stands in the storyline itself. The clip stays open so that the
      // connected items are nested within it.
      ClipStart(*e.Clip, std::nullopt, offset);
    }
    // A connected item's offset is in its parent's own time.
    for (const auto& [lane, item] : e.Connected) {
      // With a parent at frame 100 whose own time there is 3600 s, an item at frame 150 and 25
      // frames a second, the offset is 3600 + 50/25 = 3602 s.
      ClipStart(*item, lane, e.Local + rate.ExactSeconds(item->Start - e.Position));
      ClipEnd(*item);
    }
    // Closed after the connected items, because ClipEnd first writes the keyword and metadata,
    // which the format wants behind nested clips.
    if (e.Clip) ClipEnd(*e.Clip);
    else w_.writeEndElement();
  }

  void ClipStart(const TPlacedItem& item, std::optional<int> lane, const TExactSeconds& offset) {
    w_.writeStartElement(QStringLiteral("asset-clip"));
    w_.writeAttribute(QStringLiteral("ref"), AssetId(item.Path));
    if (lane) w_.writeAttribute(QStringLiteral("lane"), QString::number(*lane));
    w_.writeAttribute(QStringLiteral("name"), item.Name);
    w_.writeAttribute(QStringLiteral("offset"), Time(offset));
    w_.writeAttribute(QStringLiteral("start"), Time(AssetStart(item)));
    // The length is in the sequence's frames even if the clip's own rate is another, while the
    // start above is in the asset's time.
    w_.writeAttribute(QStringLiteral("duration"), Time(s_.Picture.Rate.ExactSeconds(item.Length)));
    if (!item.Media.Picture) w_.writeAttribute(QStringLiteral("audioRole"), QStringLiteral("dialogue"));
    // The first child of the clip, before any connected item. Attributes have to be written before
    // it, as a child ends the start tag.
    if (item.TakeNames && !item.TakeNames->Note.isEmpty()) w_.writeTextElement(QStringLiteral("note"), item.TakeNames->Note);
  }

  // What Final Cut shows of the take: its circling as a keyword over the
  // whole clip, its scene and take as the clip's metadata.
  void ClipEnd(const TPlacedItem& item) {
    if (const std::optional<wave::TTakeNames>& names = item.TakeNames) {
      if (names->Circled) {
        w_.writeEmptyElement(QStringLiteral("keyword"));
        // In the clip's own time, so it starts where the clip's media does and not at the clip's
        // place on the sequence.
        w_.writeAttribute(QStringLiteral("start"), Time(AssetStart(item)));
        w_.writeAttribute(QStringLiteral("duration"), Time(s_.Picture.Rate.ExactSeconds(item.Length)));
        w_.writeAttribute(QStringLiteral("value"), QStringLiteral("Circled"));
      }
      // The outer check avoids an empty metadata element; the one within `md` leaves out whichever
      // of the two values is empty.
      if (!names->Scene.isEmpty() || !names->Take.isEmpty()) {
        w_.writeStartElement(QStringLiteral("metadata"));
        const auto md = [&](const char* key, const QString& value) {
          if (value.isEmpty()) return;
          w_.writeEmptyElement(QStringLiteral("md"));
          w_.writeAttribute(QStringLiteral("key"), QLatin1String(key));
          w_.writeAttribute(QStringLiteral("value"), value);
        };
        md("com.apple.proapps.studio.scene", names->Scene);
        md("com.apple.proapps.studio.shot", names->Take);
        w_.writeEndElement();
      }
    }
    w_.writeEndElement();  // asset-clip
  }

  // The storyline holds pointers to this sequence's items, so it must stay alive and unchanged
  // while the document is written.
  const TSequence& s_;
  QXmlStreamWriter w_;
  QString version_;
  TExactSeconds start_;
  int ids_ = 0;
  std::map<std::tuple<int, int, int, int>, QString> formats_;
  // The formats in the order they were met, which the map, sorted by its key, does not keep.
  std::vector<std::pair<QString, TPicture>> formatOrder_;
  std::map<QByteArray, QString> assetIds_;
  std::vector<TSpineElement> spine_;
};

}  // namespace

QByteArray FinalCutProXml(const TSequence& sequence, const QString& version) {
  QByteArray out;
  TFcpxmlWriter(sequence, out, version).Write();
  return out;
}

}  // namespace timeline
