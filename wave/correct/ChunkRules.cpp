// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/ChunkRules.h"

#include "wave/format/ByteOrder.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace wave {
namespace {

constexpr std::array kCueFields{TPositionField{kCuePosition, TFieldKind::Frame},
                                TPositionField{kCueSampleOffset, TFieldKind::Frame}};
constexpr TRecordLayout kCueLayout{kCueHeaderBytes, std::nullopt, kCueRecordBytes, kCueFields};

// smpl's loops: where each starts and its last frame.
constexpr std::array kSmplFields{TPositionField{kSmplLoopStart, TFieldKind::Frame},
                                 TPositionField{kSmplLoopEnd, TFieldKind::LastFrame}};
constexpr TRecordLayout kSmplLayout{kSmplHeaderBytes, kSmplLoopCount, kSmplLoopBytes, kSmplFields};

// PEAK: the frame each channel's peak stands at.
constexpr std::array kPeakFields{TPositionField{kPeakPosition, TFieldKind::Frame}};
constexpr TRecordLayout kPeakLayout{kPeakHeaderBytes, std::nullopt, kPeakRecordBytes, kPeakFields};

// fact: the frame count.
constexpr std::array kFactFields{TPositionField{kFactFrames, TFieldKind::FrameCount}};
constexpr TRecordLayout kFactLayout{0, std::nullopt, kFactBodySize, kFactFields};

constexpr TTag kAnyList{};

constexpr TChunkRule Drop(const char (&id)[5]) {
  return {{std::uint8_t(id[0]), std::uint8_t(id[1]), std::uint8_t(id[2]), std::uint8_t(id[3])},
          kAnyList,
          TChunkAction::Dropped};
}

// One row a chunk id. A new marker chunk is one more row with its layout.
constexpr std::array kChunkRules{
    // Room reserved for later writes.
    Drop("JUNK"), Drop("junk"), Drop("PAD "), Drop("pad "), Drop("FLLR"), Drop("filr"),
    // Checksums and peak envelopes of the old samples; Pro Tools regions,
    // which count samples in ways not moved here; the source's own ds64.
    Drop("MD5 "), Drop("levl"), Drop("regn"), Drop("ds64"),
    TChunkRule{kCueTag, kAnyList, TChunkAction::Moved, TMover::Records, &kCueLayout},
    TChunkRule{kSmplTag, kAnyList, TChunkAction::Moved, TMover::Records, &kSmplLayout},
    TChunkRule{kPeakTag, kAnyList, TChunkAction::Moved, TMover::Records, &kPeakLayout},
    TChunkRule{kFactTag, kAnyList, TChunkAction::Moved, TMover::Records, &kFactLayout},
    TChunkRule{kListTag, kAdtlType, TChunkAction::Moved, TMover::LabelledTexts},
    TChunkRule{kBextTag, kAnyList, TChunkAction::Rebuilt},
};

constexpr TChunkRule kKeep{{}, kAnyList, TChunkAction::Kept};

// A moved row names how its positions are found, and a records row its layout.
constexpr bool RulesAreComplete() {
  for (const TChunkRule& r : kChunkRules) {
    const bool moved = r.Action == TChunkAction::Moved;
    if (moved != (r.Mover != TMover::None)) return false;
    if ((r.Mover == TMover::Records) != (r.Layout != nullptr)) return false;
  }
  return true;
}
static_assert(RulesAreComplete(), "every moved chunk rule needs its mover, and fixed records their layout");

std::uint32_t Clamp32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min(v, kMaxChunkSize)); }

// Whether a frame that a peak stands at is left out of the copy.
bool PeakLeftOut(const std::vector<std::uint8_t>& peak, const TEditFrames& edits, TByteOrder order) {
  if (edits.Plan().Lengthen) return false;
  for (std::size_t at = kPeakLayout.HeaderBytes; at + kPeakLayout.RecordBytes <= peak.size();
       at += kPeakLayout.RecordBytes)
    if (edits.IsEdited(LoadField(peak.data() + at, kPeakPosition, order))) return true;
  return false;
}

}  // namespace

std::optional<TChunkInfo> FirstCueChunk(const TWaveInfo& source) {
  for (const TChunkInfo& c : source.Chunks)
    if (c.Id == kCueTag && c.Size >= kCueHeaderBytes) return c;
  return std::nullopt;
}

std::uint64_t CuePointCount(const TChunkInfo& cue) { return (cue.Size - kCueHeaderBytes) / kCueRecordBytes; }

const TChunkRule& RuleFor(const TChunkInfo& chunk) {
  for (const TChunkRule& r : kChunkRules)
    if (r.Id == chunk.Id && (r.ListType == kAnyList || r.ListType == chunk.ListType)) return r;
  return kKeep;
}

QString ChunkActionName(TChunkAction action) {
  switch (action) {
    // A rebuilt bext is the source's with one more line of history: to the
    // user, and to scripts reading --plan, it is kept.
    case TChunkAction::Kept:
    case TChunkAction::Rebuilt: return QStringLiteral("kept");
    case TChunkAction::Moved: return QStringLiteral("moved");
    case TChunkAction::Dropped: break;
  }
  return QStringLiteral("dropped");
}

void MoveRecord(std::uint8_t* record, const TRecordLayout& layout, const TEditFrames& edits, TByteOrder order,
                std::uint64_t leadIn) {
  std::optional<std::uint64_t> firstInCopy;  // the record's first frame, moved
  for (const TPositionField& f : layout.Fields) {
    const std::uint64_t p = LoadField(record, f.Field, order);
    std::uint64_t moved = 0;
    switch (f.Kind) {
      case TFieldKind::Frame:
        moved = edits.MapFrame(p);
        if (!firstInCopy) firstInCopy = moved;
        moved += leadIn;
        break;
      case TFieldKind::LastFrame: moved = edits.MapLastFrame(p, firstInCopy.value_or(0)) + leadIn; break;
      case TFieldKind::FrameCount: moved = edits.Plan().NewFrames + leadIn; break;
    }
    StoreField(record, f.Field, Clamp32(moved), order);
  }
}

QByteArray CodingHistoryLine(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked,
                             const QByteArray& note) {
  const TWaveHeader& h = source.Header;
  QByteArray line = "A=PCM,F=" + QByteArray::number(h.SampleRate) + ",W=" + QByteArray::number(h.BitsPerSample);
  if (h.Channels == 1) line += ",M=mono";
  else if (h.Channels == 2) line += ",M=stereo";
  line += ",T=varnelo " + asked + ": " +
          (plan.K == 0 ? QByteArray("no frame repeated or left out")
                       : QByteArray::number(static_cast<qulonglong>(plan.K)) + (plan.K == 1 ? " frame " : " frames ") +
                             (plan.Lengthen ? "repeated" : "left out")) +
          (note.isEmpty() ? QByteArray() : ", " + note) + "\r\n";
  return line;
}

std::optional<QByteArray> StampedIxml(const std::vector<std::uint8_t>& ixml, const TTimeStamp& stamp) {
  // Recorders pad the chunk with NULs after the document.
  QByteArray bytes(reinterpret_cast<const char*>(ixml.data()), static_cast<qsizetype>(ixml.size()));
  const qsizetype end = bytes.indexOf('\0');
  const QByteArray padding = end < 0 ? QByteArray() : bytes.mid(end);
  if (end >= 0) bytes.truncate(end);
  QString text = QString::fromUtf8(bytes);
  // Edited as text, so that nothing else changes: only where the text
  // stands for the bytes exactly.
  if (text.toUtf8() != bytes) return std::nullopt;
  const auto half = [](std::uint64_t v, bool high) {
    return QString::number(high ? (v >> 32) : (v & 0xFFFFFFFFu));
  };
  const std::map<QString, QString> values{
      {QStringLiteral("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"), half(stamp.TimeReference, true)},
      {QStringLiteral("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"), half(stamp.TimeReference, false)},
      {QStringLiteral("TIMESTAMP_SAMPLE_RATE"), QString::number(stamp.SampleRate)},
      {QStringLiteral("BWF_TIME_REFERENCE_HIGH"), half(stamp.TimeReference, true)},
      {QStringLiteral("BWF_TIME_REFERENCE_LOW"), half(stamp.TimeReference, false)},
      {QStringLiteral("TIMECODE_RATE"), QString::fromLatin1(stamp.TimecodeRate)},
      {QStringLiteral("TIMECODE_FLAG"), QString::fromLatin1(stamp.TimecodeFlag)},
  };
  // Each field's text as a span of the document, found by Qt's reader.
  struct TSpan {
    qint64 From, To;
    QString Value;
  };
  std::vector<TSpan> spans;
  QXmlStreamReader reader(text);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const auto it = values.find(reader.name().toString());
    if (it == values.end() || it->second.isEmpty()) continue;
    const qint64 from = reader.characterOffset();
    QXmlStreamReader::TokenType next = reader.readNext();
    const QString inside = next == QXmlStreamReader::Characters ? reader.text().toString() : QString();
    if (next == QXmlStreamReader::Characters) next = reader.readNext();
    if (next != QXmlStreamReader::EndElement) continue;
    // The end tag's own characters: the text ends where it begins.
    const qint64 to = reader.characterOffset() - (reader.qualifiedName().size() + 3);
    // An element closed in its start tag, or written with an entity or CDATA: left alone.
    if (to < from || QStringView(text).mid(from, to - from) != inside) continue;
    spans.push_back({from, to, it->second});
  }
  if (reader.hasError() || spans.empty()) return std::nullopt;
  for (auto s = spans.rbegin(); s != spans.rend(); ++s) text.replace(s->From, s->To - s->From, s->Value);
  return text.toUtf8() + padding;
}

QByteArray NewBext(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked, const TTimeStamp& stamp) {
  std::vector<std::uint8_t> fixed(kBextCodingHistory, 0);
  fixed[kBextVersion] = 1;
  return CorrectedBext(fixed, CodingHistoryLine(source, plan, asked, stamp.Note), stamp.TimeReference);
}

bool HasBextChunk(const TWaveInfo& source) {
  return std::any_of(source.Chunks.begin(), source.Chunks.end(), [](const TChunkInfo& c) { return c.Id == kBextTag; });
}

std::optional<std::uint64_t> BextTimeReference(const TWaveInfo& source) {
  if (!source.Bext || source.Bext->size() < kBextTimeReference + 8) return std::nullopt;
  // Little-endian in every file, RIFX ones included.
  return LoadUnsigned(source.Bext->data() + kBextTimeReference, 8, TByteOrder::Little);
}

QByteArray CorrectedBext(const std::vector<std::uint8_t>& bext, const QByteArray& line,
                         std::optional<std::uint64_t> timeReference) {
  QByteArray body(reinterpret_cast<const char*>(bext.data()), static_cast<qsizetype>(bext.size()));
  const auto fixed = static_cast<qsizetype>(kBextCodingHistory);
  if (body.size() < fixed) body.resize(fixed, '\0');
  if (timeReference)
    StoreUnsigned(reinterpret_cast<std::uint8_t*>(body.data()) + kBextTimeReference, 8, *timeReference, TByteOrder::Little);
  // Readers stop at the history's first NUL; recorders may leave padding or
  // other bytes after it, which are not history.
  const qsizetype nul = body.indexOf('\0', fixed);
  if (nul >= 0) body.truncate(nul);
  // Each line ends in CR LF; a bare LF or CR at the end becomes one.
  if (body.size() > fixed && !body.endsWith("\r\n")) {
    if (body.endsWith('\n') || body.endsWith('\r')) body.chop(1);
    body += "\r\n";
  }
  return body + line;
}

std::vector<TCarriedChunk> PlanChunks(const TWaveInfo& source, const TEditFrames& edits, const QByteArray& asked,
                                      bool headerHasFact, const std::optional<TTimeStamp>& stamp) {
  std::vector<TCarriedChunk> chunks;
  bool seenFmt = false, seenData = false, seenPeak = false, seenBext = false, seenIxml = false;
  for (const TChunkInfo& c : source.Chunks) {
    if (c.Id == kFmtTag && !seenFmt) {
      seenFmt = true;
      continue;
    }
    if (c.Id == kDataTag && !seenData) {
      seenData = true;
      continue;
    }
    const TChunkRule& rule = RuleFor(c);
    TCarriedChunk carried{c, rule.Action, c.Size, &rule, {}};
    bool drop = rule.Action == TChunkAction::Dropped || c.Id == kFmtTag || c.Id == kDataTag ||
                c.Size > kSizeInDs64 || (c.Id == kFactTag && headerHasFact);
    if (c.Id == kPeakTag) {
      // Only the first PEAK was read; a peak whose frame is left out no
      // longer stands in the copy, so the chunk would be wrong.
      drop = drop || seenPeak || !source.Peak || PeakLeftOut(*source.Peak, edits, source.Order);
      seenPeak = true;
    }
    if (rule.Mover == TMover::LabelledTexts) {
      const std::optional<TChunkInfo> cue = FirstCueChunk(source);
      drop = drop || (cue && CuePointCount(*cue) > kMaxIndexedCuePoints);
    }
    if (c.Id == kIxmlTag && !seenIxml) {
      // The first iXML is the one that was read: its TimeReference fields
      // follow the copy's new one.
      seenIxml = true;
      if (stamp && source.Ixml) {
        if (std::optional<QByteArray> stamped = StampedIxml(*source.Ixml, *stamp)) {
          carried.Action = TChunkAction::Rebuilt;
          carried.Body = std::move(*stamped);
          carried.OutputSize = static_cast<std::uint64_t>(carried.Body.size());
        }
      }
    }
    if (rule.Action == TChunkAction::Rebuilt) {
      // The first bext is the one that was read; any other stays as it is.
      if (source.Bext && !seenBext) {
        carried.Body =
            CorrectedBext(*source.Bext, CodingHistoryLine(source, edits.Plan(), asked, stamp ? stamp->Note : QByteArray()),
                          stamp ? std::optional<std::uint64_t>(stamp->TimeReference) : std::nullopt);
        carried.OutputSize = static_cast<std::uint64_t>(carried.Body.size());
      } else {
        carried.Action = TChunkAction::Kept;
      }
      seenBext = true;
    }
    if (drop) {
      carried.Action = TChunkAction::Dropped;
      carried.OutputSize = 0;
    }
    chunks.push_back(std::move(carried));
  }
  return chunks;
}

}  // namespace wave
