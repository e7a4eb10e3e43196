// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CorrectedWave.h"

#include "platform/FileStream.h"
#include "wave/correct/ChunkCopier.h"
#include "wave/correct/ChunkRules.h"
#include "wave/correct/CopyNames.h"
#include "wave/correct/CopyStreams.h"
#include "wave/correct/CorrectedHeader.h"
#include "wave/correct/SampleCopier.h"
#include "wave/format/Coding.h"
#include "wave/format/SampleDecoding.h"

#include <stdexcept>
#include <vector>

namespace wave {

// Writes a wave copy from front to back: header, optional lead-in silence, edited samples, pad
// byte, then the carried chunks. The overload taking milliseconds works out a plan, the one taking
// a plan wraps it in TEditFrames, and the one taking edits does the work. The header comes first
// and holds the final sizes, so the lead-in, the chunk list and the bext body must be settled
// before any byte goes out. Commit comes last, so an exception on the way leaves before the output
// is committed.
void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, std::int32_t n,
                        const TProgressCallback& progress, const platform::TProgress& onBlock,
                        const TCopyOptions& options) {
  WriteCorrectedWave(source, sourcePath, outputPath, PlanCorrection(source, n), MillisecondsText(n), progress,
                     onBlock, options);
}

void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TCorrectionPlan& plan, const QByteArray& asked,
                        const TProgressCallback& progress, const platform::TProgress& onBlock,
                        const TCopyOptions& options) {
  WriteCorrectedWave(source, sourcePath, outputPath, TEditFrames(plan), asked, progress, onBlock, options);
}

void WriteCorrectedWave(const TWaveInfo& source, const platform::TPath& sourcePath,
                        const platform::TPath& outputPath, const TEditFrames& edits, const QByteArray& asked,
                        const TProgressCallback& progress, const platform::TProgress& onBlock,
                        const TCopyOptions& options) {
  // The copy's sizes count the lead-in's silence before the samples.
  TCorrectionPlan plan = edits.Plan();
  // Doubles as the flag for the lead-in: it stays empty when no silence is asked for, and the
  // write below is then skipped.
  std::optional<std::uint8_t> silence;
  if (options.LeadInFrames > 0) {
    silence = SilenceByte(source);
    if (!silence) throw std::invalid_argument("a lead-in of silence for a coding whose silence is not known");
    // Only this local plan grows. `edits` keeps the source's own counts, which is why CopyChunk is
    // handed LeadInFrames separately.
    plan.NewFrames += options.LeadInFrames;
    plan.NewSize += options.LeadInFrames * source.Header.BlockAlign;
  }
  std::vector<TCarriedChunk> chunks;
  if (!options.Plain) chunks = PlanChunks(source, edits, asked, !IsPcmCoding(source), options.Stamp);
  // Dropped chunks go before the sizes are summed, so the total, the header and the writing loop
  // all work from the same list.
  std::erase_if(chunks, [](const TCarriedChunk& c) { return c.Action == TChunkAction::Dropped; });
  std::uint64_t trailing = 0;
  // Each chunk counts with its header and its pad: a 5-byte body adds 6 bytes and a chunk header.
  for (const TCarriedChunk& c : chunks) trailing += kChunkHeaderSize + PaddedSize(c.OutputSize);
  // A copy given a start on a camera's timecode carries it in a bext chunk
  // of its own where the source had none.
  std::vector<std::uint8_t> bext;
  if (!options.Plain && options.Stamp && !HasBextChunk(source)) {
    const QByteArray body = NewBext(source, plan, asked, *options.Stamp);
    bext.assign(body.begin(), body.end());
  }
  // The bext body becomes part of the header's bytes, so it is in header.size() below and not in
  // `trailing`.
  const std::vector<std::uint8_t> header = MakeCorrectedHeader(source, plan, trailing, bext);
  // 1 for an odd size: five 3-byte frames make 15 bytes and need one pad byte.
  const std::uint64_t pad = plan.NewSize & 1;

  platform::TFileStream in(sourcePath, platform::TFileStream::Mode::OpenRead);
  // The source is opened first because its identity goes into the creation of the output.
  platform::TFileStream out(outputPath, platform::TFileStream::Mode::Create, in.Id());
  const std::uint64_t total = header.size() + plan.NewSize + pad + trailing;
  out.Reserve(static_cast<std::int64_t>(total));
  copy::TSourceBytes io(in, out, total, onBlock, options.KernelCopy.value_or(out.OnNetworkFileSystem()));
  io.Output().Write(header.data(), header.size());
  if (silence) {
    // Written out before the silence's memory goes: the output keeps
    // pointers to large pieces until its next flush.
    const std::vector<std::uint8_t> frames(static_cast<std::size_t>(options.LeadInFrames * source.Header.BlockAlign), *silence);
    io.WriteOwned(frames.data(), frames.size());
  }
  copy::CopySamples(io, source, edits, progress);
  // Chunks are 2-byte aligned: sample data of odd length is followed by a
  // pad byte, which the header's sizes count.
  if (pad) io.WritePad();
  for (const TCarriedChunk& c : chunks) copy::CopyChunk(io, source, edits, c, options.LeadInFrames);
  io.Output().Flush();
  out.Commit();
}

std::optional<std::uint8_t> SilenceByte(const TWaveInfo& source) {
  const std::optional<TSampleKind> kind = SampleKindOf(source);
  if (!kind) return std::nullopt;
  // Unsigned 8-bit samples have their midpoint at 128. Signed integers and floats are zero when
  // all their bytes are, so one repeated byte serves any sample width.
  return *kind == TSampleKind::Unsigned8 ? std::uint8_t{0x80} : std::uint8_t{0};
}

}  // namespace wave
