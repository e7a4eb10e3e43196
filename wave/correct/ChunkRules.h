// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What becomes of a source's chunks other than its format and sample data:
// kept as they are, kept with their frame positions moved to the copy's
// timeline, rebuilt, or dropped because they would be wrong afterwards. All
// of them follow the copy's sample data, in the source's order. What each
// chunk id gets is one table (kChunkRules in ChunkRules.cpp), read by the
// planner here and by the chunk copier alike.

#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wave {

enum class TChunkAction {
  Kept,     // copied byte for byte
  Moved,    // copied with its positions (and lengths, frame counts) mapped
  Rebuilt,  // written anew from the source's (bext: one more line of history)
  Dropped,  // not in the copy
};

// The text `varnelo-cli` shows for an action: "kept", "moved", "rebuilt", "dropped".
QString ChunkActionName(TChunkAction action);

// What a 32-bit field of a moved record holds.
enum class TFieldKind {
  Frame,       // a frame position: MapFrame
  LastFrame,   // the last frame of a stretch that starts at the record's first Frame field (a loop's end)
  FrameCount,  // the source's frame count: the copy's is written
};

struct TPositionField {
  TField Field;  // within the record
  TFieldKind Kind;
};

// A moved chunk as fixed-size records after a fixed header.
struct TRecordLayout {
  std::size_t HeaderBytes;             // before the first record
  std::optional<TField> Count;         // the header's record count, where it has one (else: as many as fit)
  std::size_t RecordBytes;
  std::span<const TPositionField> Fields;
};

// How a moved chunk's positions are found.
enum class TMover {
  None,            // not moved
  Records,         // fixed records (Layout)
  LabelledTexts,   // LIST/adtl: each ltxt's length, counted from its cue point
};

struct TChunkRule {
  TTag Id;
  TTag ListType;  // for LIST: the list type the rule is for; zero: any
  TChunkAction Action;
  TMover Mover = TMover::None;
  const TRecordLayout* Layout = nullptr;  // Records only
};

// The rule for a chunk id (and list type); chunks no rule names are kept.
const TChunkRule& RuleFor(const TChunkInfo& chunk);

struct TCarriedChunk {
  TChunkInfo Source;
  TChunkAction Action = TChunkAction::Kept;
  std::uint64_t OutputSize = 0;  // of its body in the copy; a pad byte follows an odd size
  const TChunkRule* Rule = nullptr;
  QByteArray Body;               // Rebuilt: the whole body, built once
};

// A new start for the copy on the clock it is synced to: its bext
// TimeReference (samples since midnight at the copy's rate), what its
// CodingHistory line says of where it came from ("timecode from
// A001C003.MOV"), and the timecode's rate ("30000/1001") and kind ("DF",
// "NDF") for the iXML chunk.
struct TTimeStamp {
  std::uint64_t TimeReference = 0;
  QByteArray Note;
  std::uint32_t SampleRate = 0;
  QByteArray TimecodeRate;
  QByteArray TimecodeFlag;
};

// The iXML chunk's body with its copies of the TimeReference made
// `stamp`'s: TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI and _LO,
// TIMESTAMP_SAMPLE_RATE, BWF_TIME_REFERENCE_HIGH and _LOW, TIMECODE_RATE
// and TIMECODE_FLAG, each where the chunk has it (editors trust these over
// the bext where the two differ); every other byte as it was. Nothing
// where the body is not well-formed UTF-8 XML or holds none of them.
std::optional<QByteArray> StampedIxml(const std::vector<std::uint8_t>& ixml, const TTimeStamp& stamp);

// The line added to a bext chunk's CodingHistory, as EBU R98 writes it:
// "A=PCM,F=48000,W=24,M=stereo,T=varnelo +250 ms: 12000 frames repeated\r\n",
// where `asked` is the correction as the user gave it ("+250 ms"), and
// `note`, where there is one, follows after a comma.
QByteArray CodingHistoryLine(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked,
                             const QByteArray& note = {});

// The body of a bext chunk for a copy whose source has none, given its
// start by `stamp`: version 1, every text field empty, the TimeReference,
// and CodingHistoryLine as its history.
QByteArray NewBext(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked, const TTimeStamp& stamp);

// Whether the source has a bext chunk at all (read or too large to read).
bool HasBextChunk(const TWaveInfo& source);

// The source's bext TimeReference, where it has a bext chunk.
std::optional<std::uint64_t> BextTimeReference(const TWaveInfo& source);

// The bext chunk's body in the copy: its fixed fields as they are (the
// TimeReference `timeReference` where given), then the source's
// CodingHistory (the text before its first NUL; what follows a NUL is no
// history), ending in CR LF, then `line`.
QByteArray CorrectedBext(const std::vector<std::uint8_t>& bext, const QByteArray& line,
                         std::optional<std::uint64_t> timeReference = std::nullopt);

// Every chunk of the source other than the RIFF structure, its first "fmt "
// and first "data", with what the copy does with it:
//  - dropped: padding (JUNK, PAD, FLLR...), checksums and peak envelopes of
//    the old samples (MD5, levl), Pro Tools regions (regn), a second "fmt "
//    or "data", ds64, a fact chunk when the copy's header has its own, and
//    a PEAK chunk when a peak's frame is left out (its value is then no
//    longer in the copy) or it could not be read;
//  - moved: cue, LIST/adtl, smpl, PEAK and fact;
//  - rebuilt: bext, with a CodingHistory line added (and `stamp`'s
//    TimeReference, where given);
//  - kept: everything else, the chunks nobody here knows included.
// A chunk whose size does not fit 32 bits is dropped too.
std::vector<TCarriedChunk> PlanChunks(const TWaveInfo& source, const TEditFrames& edits, const QByteArray& asked,
                                      bool headerHasFact, const std::optional<TTimeStamp>& stamp = std::nullopt);

// The first cue chunk, whose points LIST/adtl's labelled texts name, and
// how many points it holds. A LIST/adtl is moved only while it has at most
// kMaxIndexedCuePoints points (8 bytes each in memory); past that it is
// dropped, never written with lengths left unmoved.
inline constexpr std::uint64_t kMaxIndexedCuePoints = std::uint64_t{1} << 17;
std::optional<TChunkInfo> FirstCueChunk(const TWaveInfo& source);
std::uint64_t CuePointCount(const TChunkInfo& cue);

// A moved record's fields mapped in place (`record` holds layout.RecordBytes
// bytes in the source's byte order).
// `leadIn` frames of silence before the copy's first frame of the source
// move every position on by as many.
void MoveRecord(std::uint8_t* record, const TRecordLayout& layout, const TEditFrames& edits, TByteOrder order,
                std::uint64_t leadIn = 0);

}  // namespace wave
