// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/FcpXml.h"

#include "platform/PathParts.h"
#include "timeline/FileIds.h"

#include <QXmlStreamWriter>

namespace timeline {

namespace {

// The format gives a rate as a whole timebase and a flag: 30 with TRUE stands for 30000/1001
// frames a second, 30 with FALSE for exactly 30.
void WriteRate(QXmlStreamWriter& w, const TFrameRate& rate) {
  w.writeStartElement(QStringLiteral("rate"));
  w.writeTextElement(QStringLiteral("timebase"), QString::number(rate.Timebase()));
  w.writeTextElement(QStringLiteral("ntsc"), rate.Ntsc() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  w.writeEndElement();
}

// The same moment is written twice, as text and as a frame count, and the two have to agree.
// Whether it is drop-frame comes from `rate`, so the caller must pass a rate that carries the
// flag.
void WriteTimecode(QXmlStreamWriter& w, const TFrameRate& rate, const QString& text, std::int64_t frame) {
  w.writeStartElement(QStringLiteral("timecode"));
  WriteRate(w, rate);
  w.writeTextElement(QStringLiteral("string"), text);
  w.writeTextElement(QStringLiteral("frame"), QString::number(frame));
  w.writeTextElement(QStringLiteral("displayformat"), rate.DropFrame() ? QStringLiteral("DF") : QStringLiteral("NDF"));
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
  WriteRate(w, p.Rate);
  w.writeTextElement(QStringLiteral("width"), QString::number(p.Width));
  w.writeTextElement(QStringLiteral("height"), QString::number(p.Height));
  w.writeTextElement(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
  // Pixels that are not square get no element at all, as the ratio itself is not written.
  if (p.AspectNum == p.AspectDen) w.writeTextElement(QStringLiteral("pixelaspectratio"), QStringLiteral("square"));
  w.writeTextElement(QStringLiteral("fielddominance"), QStringLiteral("none"));
  w.writeEndElement();
}


// Writes one sequence from top to bottom in a single pass. Item and file numbers grow as elements
// are written, so an object serves for one call of Write, and the order of the tracks decides
// which item describes a file in full.
class TFcpWriter {
public:
  // Both arguments are kept by reference or pointer and must outlive the writer.
  TFcpWriter(const TSequence& s, QByteArray& out) : s_(s), w_(&out) { w_.setAutoFormatting(true); }

  void Write() {
    const TFrameRate& rate = s_.Picture.Rate;
    w_.writeStartDocument();
    w_.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
    w_.writeStartElement(QStringLiteral("xmeml"));
    w_.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
    w_.writeStartElement(QStringLiteral("sequence"));
    w_.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
    w_.writeTextElement(QStringLiteral("name"), QStringLiteral("varnelo"));
    w_.writeTextElement(QStringLiteral("duration"), QString::number(s_.Length));
    WriteRate(w_, rate);
    // A start needs both its frame and its text. The rate is built anew with the sequence's own
    // drop-frame flag, so that the display format follows the sequence and not the picture's rate.
    if (s_.StartFrame && !s_.StartText.isEmpty())
      WriteTimecode(w_, TFrameRate(rate.Num(), rate.Den(), s_.DropFrame), s_.StartText, *s_.StartFrame);
    w_.writeStartElement(QStringLiteral("media"));

    w_.writeStartElement(QStringLiteral("video"));
    w_.writeStartElement(QStringLiteral("format"));
    WritePictureCharacteristics(w_, s_.Picture);
    w_.writeEndElement();
    // Pictures go first, so a file used for both picture and sound is described at its picture
    // item, and its sound item refers back by id.
    Tracks(TTrackKind::Picture);
    w_.writeEndElement();

    w_.writeStartElement(QStringLiteral("audio"));
    w_.writeStartElement(QStringLiteral("format"));
    WriteAudioCharacteristics(w_, s_.SoundBits, s_.SoundRate);
    w_.writeEndElement();
    // The sound of the clips takes the first audio tracks and the copies follow below it.
    Tracks(TTrackKind::ClipSound);
    Tracks(TTrackKind::Copy);
    w_.writeEndElement();

    w_.writeEndElement();  // media
    w_.writeEndElement();  // sequence
    w_.writeEndElement();  // xmeml
    w_.writeEndDocument();
  }

private:
  void Tracks(TTrackKind kind) {
    for (const std::vector<const TPlacedItem*>& track : s_.Tracks(kind)) {
      w_.writeStartElement(QStringLiteral("track"));
      for (const TPlacedItem* item : track) Item(*item);
      w_.writeEndElement();
    }
  }

  void Item(const TPlacedItem& item) {
    w_.writeStartElement(QStringLiteral("clipitem"));
    // The counter runs on through video and audio, so no two items share an id. The first is
    // clipitem-1.
    w_.writeAttribute(QStringLiteral("id"), QStringLiteral("clipitem-%1").arg(++items_));
    w_.writeTextElement(QStringLiteral("name"), item.Name);
    w_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
    w_.writeTextElement(QStringLiteral("duration"), QString::number(item.Length));
    WriteRate(w_, s_.Picture.Rate);
    w_.writeTextElement(QStringLiteral("start"), QString::number(item.Start));
    // The end is the frame after the last: an item at 100 with 50 frames runs from 100 to 150 on
    // the sequence and from 0 to 50 in its file.
    w_.writeTextElement(QStringLiteral("end"), QString::number(item.Start + item.Length));
    w_.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
    w_.writeTextElement(QStringLiteral("out"), QString::number(item.Length));
    File(item);
    if (item.Kind != TTrackKind::Picture) {
      w_.writeStartElement(QStringLiteral("sourcetrack"));
      w_.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
      w_.writeTextElement(QStringLiteral("trackindex"), QStringLiteral("1"));
      w_.writeEndElement();
    }
    // The take as the recorder logged it, where Premiere and Resolve show
    // a clip's scene, take, log note and good mark.
    if (const std::optional<wave::TTakeNames>& names = item.TakeNames;
        names && (!names->Scene.isEmpty() || !names->Take.isEmpty() || !names->Note.isEmpty() || names->Circled)) {
      // One filled field or the good mark is enough for the block, and then all four elements are
      // written, the unset ones empty.
      w_.writeStartElement(QStringLiteral("logginginfo"));
      w_.writeTextElement(QStringLiteral("scene"), names->Scene);
      w_.writeTextElement(QStringLiteral("shottake"), names->Take);
      w_.writeTextElement(QStringLiteral("lognote"), names->Note);
      w_.writeTextElement(QStringLiteral("good"), names->Circled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
      w_.writeEndElement();
    }
    w_.writeEndElement();
  }

  // The file at its first use in full, afterwards by its id.
  void File(const TPlacedItem& item) {
    // Use registers the path as well as looking it up, so it is called once for each reference.
    // Its second value is true just the first time a path comes by.
    const auto [id, first] = files_.Use(item.Path);
    w_.writeStartElement(QStringLiteral("file"));
    w_.writeAttribute(QStringLiteral("id"), id);
    if (first) {
      const std::optional<TPicture>& picture = item.Media.Picture;
      w_.writeTextElement(QStringLiteral("name"), platform::ExtractFileName(item.Path).Display());
      w_.writeTextElement(QStringLiteral("pathurl"), FileUrl(item.Path, "file://localhost"));
      // A file without a picture has no frame rate of its own, so its length is counted in the
      // sequence's frames.
      WriteRate(w_, picture ? picture->Rate : s_.Picture.Rate);
      // The picture's own frame count if it is known; at zero, or for sound alone, the item's
      // length takes its place.
      w_.writeTextElement(QStringLiteral("duration"),
                          QString::number(picture && picture->Frames > 0 ? picture->Frames : item.Length));
      if (item.Timecode) WriteTimecode(w_, item.Timecode->Rate, item.Timecode->Text, item.Timecode->Frame);
      w_.writeStartElement(QStringLiteral("media"));
      if (picture) {
        w_.writeStartElement(QStringLiteral("video"));
        WritePictureCharacteristics(w_, *picture);
        w_.writeEndElement();
      }
      w_.writeStartElement(QStringLiteral("audio"));
      WriteAudioCharacteristics(w_, item.Media.AudioBits, item.Media.AudioRate);
      w_.writeTextElement(QStringLiteral("channelcount"), QString::number(item.Media.AudioChannels));
      w_.writeEndElement();
      w_.writeEndElement();  // media
    }
    w_.writeEndElement();  // file
  }

  const TSequence& s_;
  QXmlStreamWriter w_;
  // The ids come out as file-1, file-2 and so on, in the order of first use.
  TFileIds files_{"file-"};
  int items_ = 0;
};

}  // namespace

QByteArray FcpXml(const TSequence& sequence) {
  QByteArray out;
  // The writer is a temporary and is gone by the end of this statement, before `out` is returned.
  TFcpWriter(sequence, out).Write();
  return out;
}

}  // namespace timeline
