#pragma once
// What becomes of a source's chunks other than its format and sample data:
// kept as they are, kept with their frame positions moved to the copy's
// timeline, or dropped because they would be wrong afterwards. All of them
// follow the copy's sample data, in the source's order.

#include "wave/CorrectedWave.h"
#include "wave/WaveReader.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace wave {

enum class TChunkAction {
  Kept,     // copied byte for byte
  Moved,    // copied with its positions (and lengths, frame counts) mapped
  Dropped,  // not in the copy
};

// The text `varnelo-cli` shows for an action: "kept", "moved", "dropped".
QString ChunkActionName(TChunkAction action);

struct TCarriedChunk {
  TChunkInfo Source;
  TChunkAction Action = TChunkAction::Kept;
  std::uint64_t OutputSize = 0;  // of its body in the copy; a pad byte follows an odd size
};

// The source's frame position `p` on the copy's timeline. Lengthening by K
// with groups of S frames: p + min(K, p / S); shortening, with groups of
// G = S + 1: p - min(K, p / G), so a position on a dropped frame lands on
// the kept frame after it. Either way the frame that was at p is at the
// result (or, for a dropped one, the frame that follows it).
std::uint64_t MapPosition(const TCorrectionPlan& plan, std::uint64_t p);

// The line added to a bext chunk's CodingHistory, as EBU R98 writes it:
// "A=PCM,F=48000,W=24,M=stereo,T=varnelo +250 ms: 12000 frames repeated\r\n",
// where `asked` is the correction as the user gave it ("+250 ms").
QByteArray CodingHistoryLine(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked);

// The bext chunk's body in the copy: the source's, with trailing NUL padding
// of its CodingHistory removed and `line` appended on a line of its own.
QByteArray CorrectedBext(const std::vector<std::uint8_t>& bext, const QByteArray& line);

// Every chunk of the source other than the RIFF structure, its first "fmt "
// and first "data", with what the copy does with it:
//  - dropped: padding (JUNK, PAD, FLLR...), checksums and peak envelopes of
//    the old samples (MD5, levl), Pro Tools regions (regn), a second "fmt "
//    or "data", ds64, and a fact chunk when the copy's header has its own;
//  - moved: cue, LIST/adtl, smpl, PEAK and fact;
//  - kept, bext with a CodingHistory line added: everything else, the
//    chunks nobody here knows included.
// A chunk whose body the file does not hold in full, or whose size does not
// fit 32 bits, is dropped too.
std::vector<TCarriedChunk> PlanChunks(const TWaveInfo& source, const TCorrectionPlan& plan, const QByteArray& asked,
                                      bool headerHasFact);

}  // namespace wave
