/*
 * Decides for each chunk of a source wave whether the copy keeps, moves or drops it, and how large
 * its body becomes. PlanChunks walks the chunks in file order; for a bext chunk it builds the new
 * body through CodingHistoryLine and CorrectedBext just to measure it. MapPosition translates one
 * frame position at a time. No file is read or written here, and no state lasts between calls.
 */
#include "wave/Metadata.h"

#include "wave/WaveFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace wave {
namespace {

// Chunks that only reserve room, or describe samples the copy no longer has.
constexpr std::array<std::string_view, 10> kDroppedIds{"JUNK", "junk", "PAD ", "pad ", "FLLR", "filr",
                                                       "MD5 ", "levl", "regn", "ds64"};
// Chunks whose frame positions move with the samples.
constexpr std::array<std::string_view, 4> kMovedIds{"cue ", "smpl", "PEAK", "fact"};

constexpr TTag kListTag{'L', 'I', 'S', 'T'};
constexpr TTag kBextTag{'b', 'e', 'x', 't'};
constexpr TTag kAdtlType{'a', 'd', 't', 'l'};

// The bext chunk's CodingHistory starts after its fixed fields.
constexpr std::size_t kBextCodingHistory = 602;

// The match is on exact bytes, case and trailing space included, so "PAD " and "pad " need
// separate entries.
bool IdIn(const TTag& id, const auto& list) {
  const std::string_view text(reinterpret_cast<const char*>(id.data()), id.size());
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

QString ChunkActionName(TChunkAction action) {
  switch (action) {
    case TChunkAction::Kept: return QStringLiteral("kept");
    case TChunkAction::Moved: return QStringLiteral("moved");
    case TChunkAction::Dropped: break;
  }
  return QStringLiteral("dropped");
}

std::uint64_t MapPosition(const TCorrectionPlan& plan, std::uint64_t p) {
  // With S = 100 and K = 3, frame 250 goes to 252 and frame 1000 to 1003. An S of 0 would divide
  // by zero, so it shifts every position by K instead.
  if (plan.Lengthen) return p + std::min(plan.K, plan.S ? p / plan.S : plan.K);
  return p - std::min(plan.K, p / (plan.S + 1));
}

QByteArray CodingHistoryLine(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked) {
  const TWaveHeader& h = source.Header;
  QByteArray line = "A=PCM,F=" + QByteArray::number(h.SampleRate) + ",W=" + QByteArray::number(h.BitsPerSample);
  // Other channel counts get no M field.
  if (h.Channels == 1) line += ",M=mono";
  else if (h.Channels == 2) line += ",M=stereo";
  line += ",T=varnelo " + asked + ": " +
          QByteArray::number(static_cast<qulonglong>(plan.K)) +
          (plan.K == 1 ? " frame " : " frames ") + (plan.Lengthen ? "repeated" : "left out") + "\r\n";
  return line;
}

QByteArray CorrectedBext(const std::vector<std::uint8_t>& bext, const QByteArray& line) {
  QByteArray body(reinterpret_cast<const char*>(bext.data()), static_cast<qsizetype>(bext.size()));
  if (body.size() < static_cast<qsizetype>(kBextCodingHistory)) body.resize(kBextCodingHistory, '\0');
  // Stopping at offset 602 keeps the NULs of the fixed fields, so with an empty history the new
  // line starts exactly there.
  qsizetype end = body.size();
  while (end > static_cast<qsizetype>(kBextCodingHistory) && body[end - 1] == '\0') --end;
  body.truncate(end);
  if (end > static_cast<qsizetype>(kBextCodingHistory) && !body.endsWith("\r\n")) body += "\r\n";
  return body + line;
}

std::vector<TCarriedChunk> PlanChunks(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked,
                                      bool headerHasFact) {
  std::vector<TCarriedChunk> chunks;
  bool seenFmt = false, seenData = false;
  for (const TChunkInfo& c : source.Chunks) {
    TCarriedChunk carried{c, TChunkAction::Kept, c.Size};
    if (c.Id == kFmtTag && !seenFmt) {
      seenFmt = true;
      continue;
    }
    if (c.Id == kDataTag && !seenData) {
      seenData = true;
      continue;
    }
    // Tested before the moved ids, so a fact chunk is dropped when the header has its own, though
    // kMovedIds lists it too.
    if (c.Id == kFmtTag || c.Id == kDataTag || IdIn(c.Id, kDroppedIds) || c.Size > kSizeInDs64 ||
        (c.Id == kFactTag && headerHasFact)) {
      carried.Action = TChunkAction::Dropped;
      carried.OutputSize = 0;
    } else if (IdIn(c.Id, kMovedIds) || (c.Id == kListTag && c.ListType == kAdtlType)) {
      carried.Action = TChunkAction::Moved;
    } else if (c.Id == kBextTag && source.Bext) {
      // The size depends on the length of `asked`, so the body written must be built from the same
      // text. Without a loaded Bext the chunk stays Kept at its source size.
      carried.OutputSize = static_cast<std::uint64_t>(CorrectedBext(*source.Bext, CodingHistoryLine(source, plan, asked)).size());
    }
    chunks.push_back(carried);
  }
  return chunks;
}

}  // namespace wave
