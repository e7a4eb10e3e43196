// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/SampleCopier.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wave::copy {
namespace {

// Copies `count` bytes in fixed-size copies of Chunk bytes (Chunk <=
// kFixedCopy), which cost far less than one variable copy each for the short
// runs between close edits. The last copy may read and write up to Chunk - 1
// bytes beyond the piece: into room that the next piece or the buffers'
// spare bytes take.
template <std::size_t Chunk>
inline void FixedCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  static_assert(Chunk <= kFixedCopy);
  for (std::size_t at = 0; at < count; at += Chunk) std::memcpy(to + at, from + at, Chunk);
}

// Where a gather of short runs stands: the next source byte, and the bytes
// taken from the input and given to the staging buffer so far.
struct TGatherState {
  std::uint64_t Next;
  std::uint64_t Consumed;
  std::uint64_t Produced;
};

// Moves `n` edits of the even line that surely fit both buffers: each run
// from `from`, then its frame twice (Lengthen) or not at all, into `to`.
// Kept apart from its caller so that its loop has the registers to itself.
template <std::size_t FrameChunk, bool Lengthen>
[[gnu::noinline]] TGatherState MoveEvenEdits(TEditCursor& cursor, std::uint64_t n, const std::uint8_t* from,
                                             std::uint8_t* to, std::size_t frame, TGatherState state) {
  std::uint64_t next = state.Next;
  const std::uint8_t* in = from + state.Consumed;
  std::uint8_t* out = to + state.Produced;
  cursor.ForEachEven(n, [&](std::uint64_t at) {
    const auto bytes = static_cast<std::size_t>(at - next);
    if constexpr (Lengthen) {
      // The run and its frame are one stretch of the source; then the frame once more.
      FixedCopy<FrameChunk>(out, in, bytes + frame);
      if constexpr (FrameChunk == kSmallFrame) std::memcpy(out + bytes + frame, in + bytes, kSmallFrame);
      else FixedCopy<FrameChunk>(out + bytes + frame, in + bytes, frame);
      out += bytes + 2 * frame;
    } else {
      FixedCopy<FrameChunk>(out, in, bytes);
      out += bytes;
    }
    in += bytes + frame;
    next = at + frame;
  });
  return {next, static_cast<std::uint64_t>(in - from), static_cast<std::uint64_t>(out - to)};
}

// Calls the progress callback for step i of k whenever trunc(i*100/k)
// changes, without a division on every step.
class TProgressReporter {
public:
  TProgressReporter(const TProgressCallback& callback, std::uint64_t k)
      : callback_(callback), k_(k), nextAt_(callback ? 1 : std::numeric_limits<std::uint64_t>::max()) {}

  // Steps that may run before the next report is due after `done` steps.
  std::uint64_t StepsBeforeReport(std::uint64_t done) const { return nextAt_ - done; }

  // Reports every percentage reached by step `done`, each at its step.
  void StepsDone(std::uint64_t done) {
    while (nextAt_ <= done) {
      const int percent = static_cast<int>(nextAt_ * 100 / k_);
      callback_(nextAt_, percent);
      // The first step at which the percentage reaches percent + 1.
      nextAt_ = percent >= 100 ? std::numeric_limits<std::uint64_t>::max()
                               : ((static_cast<std::uint64_t>(percent) + 1) * k_ + 99) / 100;
    }
  }

private:
  const TProgressCallback& callback_;
  std::uint64_t k_;
  std::uint64_t nextAt_;
};

// One pass over the edits in order. Each edit's run of source frames is
// copied (by the kernel's copy where it is long, from the input buffer in
// pieces where it is middling, gathered with fixed-size copies where it is
// short).
class TSampleCopier {
public:
  TSampleCopier(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits)
      : io_(io), source_(source), plan_(edits.Plan()), edits_(edits) {}

  // The sample data: one pass over the edits in order. Each edit's run of
  // source frames is copied (by the kernel's copy where it is long, from the
  // input buffer in pieces where it is middling, gathered with fixed-size
  // copies where it is short), then the edit's frame is written twice
  // (lengthening) or passed over (shortening).
  void Copy(TProgressReporter& reporter) {
    if (edits_.Even() && !plan_.Lengthen && plan_.Total - plan_.K < plan_.K) {
      if (source_.Header.BlockAlign <= kSmallFrame) CopyKeptFrames<kSmallFrame>(reporter);
      else CopyKeptFrames<kFixedCopy>(reporter);
      return;
    }
    const std::size_t frame = source_.Header.BlockAlign;
    TSourceReader reader(io_.In(), io_.Input(), source_.DataStart(), source_.DataSize, io_.Output());
    // Positions in bytes of the sample data.
    TEditCursor cursor(edits_, frame);
    std::uint64_t next = 0;  // the first source byte not yet written or passed
    while (!cursor.Finished()) {
      if (cursor.Done()) {
        cursor.WaitForPlacement();
        continue;
      }
      const std::uint64_t at = cursor.Frame();
      const std::uint64_t run = at - next;
      if (run >= kGatherMinimum) {
        const bool byKernel = CopyRun(reader, run);
        // After the kernel's copy the reader holds nothing: read the frame alone.
        reader.Ensure(frame, byKernel ? frame : kCopyBlockSize);
        if (plan_.Lengthen) {
          io_.Output().Write(reader.Data(), frame);
          io_.Output().Write(reader.Data(), frame);
        }
        reader.Advance(frame);
        next = at + frame;
        cursor.Next();
        reporter.StepsDone(cursor.Index());
        continue;
      }
      // Short runs, as many as the input buffer holds, until the next
      // progress report is due.
      reader.Ensure(static_cast<std::size_t>(run + frame));
      if (io_.Output().StagingRoom() < run + 2 * frame) io_.Output().Flush();
      const std::uint64_t stop = cursor.Index() + reporter.StepsBeforeReport(cursor.Index());
      if (frame <= kSmallFrame) GatherShortRuns<kSmallFrame>(reader, cursor, next, stop);
      else GatherShortRuns<kFixedCopy>(reader, cursor, next, stop);
      reporter.StepsDone(cursor.Index());
    }
    // The frames after the last edit, then the bytes of a partial frame, so
    // the copy holds exactly the data size its header states.
    reader.CopyTo(plan_.Total * frame - next + plan_.Partial);
  }

private:
  // A shortening that leaves out most frames, on the even line: the copy is
  // its M = T - K kept frames, which lie on a line of their own. Frame p is
  // kept where floor((p + 2) M / T) passes floor((p + 1) M / T) (the kept
  // frames before p + 1 number (p + 1) - EditsBefore(p + 1)), so kept frame i
  // is source frame ceil((i + 1) T / M) - 2. Walking the M kept frames costs
  // less than walking the K edits; each is moved in one fixed-size copy of
  // FrameChunk bytes.
  template <std::size_t FrameChunk>
  void CopyKeptFrames(TProgressReporter& reporter) {
    const std::size_t frame = source_.Header.BlockAlign;
    const std::uint64_t total = plan_.Total;
    const std::uint64_t kept = total - plan_.K;
    TSourceReader reader(io_.In(), io_.Input(), source_.DataStart(), source_.DataSize, io_.Output());
    TCopyOutput& out = io_.Output();
    // (i + 1) T = quotient x M + rest, kept without a division.
    const std::uint64_t step = total / kept, carry = total % kept;
    std::uint64_t quotient = step, rest = carry;
    std::uint64_t next = 0;  // the first source byte not yet passed
    for (std::uint64_t i = 0; i < kept; ++i) {
      const std::uint64_t p = quotient - 2 + (rest != 0 ? 1 : 0);
      const std::uint64_t at = p * frame;
      reader.Skip(at - next);
      reader.Ensure(frame);
      FixedCopy<FrameChunk>(out.Reserve(frame), reader.Data(), frame);
      out.Commit(frame);
      reader.Advance(frame);
      next = at + frame;
      // The edits before kept frame i + 1: its frame, less the kept ones.
      reporter.StepsDone(p - i);
      quotient += step;
      rest += carry;
      if (rest >= kept) {
        rest -= kept;
        ++quotient;
      }
    }
    reporter.StepsDone(plan_.K);
    // The frames after the last kept one are left out; the bytes of a partial
    // frame follow, so the copy holds exactly the data size its header states.
    reader.Skip(total * frame - next);
    reader.CopyTo(plan_.Partial);
  }

  // Hands `bytes` of the sample data on: what the reader holds from its
  // buffer, the rest by the kernel's copy where the run is long enough and
  // the file systems allow it. Returns whether the kernel's copy was used.
  bool CopyRun(TSourceReader& reader, std::uint64_t bytes) {
    const std::uint64_t beyond = bytes - std::min<std::uint64_t>(bytes, reader.Available());
    if (!io_.KernelCopyAvailable() || beyond < kKernelCopyMinimum) {
      reader.CopyTo(bytes);
      return false;
    }
    const std::uint64_t held = reader.Available();
    reader.CopyTo(held);
    bytes -= held;
    const std::uint64_t copied = io_.KernelCopy(static_cast<std::uint64_t>(reader.Position()), bytes);
    reader.Skip(copied);
    reader.CopyTo(bytes - copied);
    return copied > 0;
  }

  // Gathers short runs and their edits into the staging buffer, from the
  // bytes the reader holds, until a run is long, the input or the staging
  // buffer runs out, or edit `stop` is reached. Runs move in copies of
  // kFixedCopy bytes, frames in copies of FrameChunk.
  template <std::size_t FrameChunk>
  void GatherShortRuns(TSourceReader& reader, TEditCursor& cursor, std::uint64_t& next, std::uint64_t stop) {
    const std::size_t frame = source_.Header.BlockAlign;
    const bool lengthen = plan_.Lengthen;
    const std::uint8_t* from = reader.Data();
    const std::size_t available = reader.Available();
    std::uint8_t* to = io_.Output().Reserve(0);
    const std::size_t room = io_.Output().StagingRoom();
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // One edit: its run, then its frame twice (lengthening: the run and the
    // frame are one stretch of the source, and the frame once more) or not
    // at all.
    const auto move = [&](auto runCopy) {
      const std::uint64_t at = cursor.Frame();
      const auto bytes = static_cast<std::size_t>(at - next);
      if (lengthen) {
        runCopy(to + produced, from + consumed, bytes + frame);
        if constexpr (FrameChunk == kSmallFrame) std::memcpy(to + produced + bytes + frame, from + consumed + bytes, kSmallFrame);
        else FixedCopy<FrameChunk>(to + produced + bytes + frame, from + consumed + bytes, frame);
        produced += bytes + 2 * frame;
      } else {
        runCopy(to + produced, from + consumed, bytes);
        produced += bytes;
      }
      consumed += bytes + frame;
      next = at + frame;
      cursor.Next();
    };
    // On the even line no gap is longer than ceil(T / K) frames: as many
    // edits as surely fit go without a check each, with every count in a
    // register.
    if (cursor.Even()) {
      const std::uint64_t in = cursor.LongestGap() * frame;
      const std::uint64_t out = in + (lengthen ? frame : 0);
      if (in < kGatherMinimum) {
        const std::uint64_t sure =
            std::min({available / in, room / out, stop - cursor.Index(), plan_.K - cursor.Index()});
        TGatherState state{next, consumed, produced};
        if (lengthen) state = MoveEvenEdits<FrameChunk, true>(cursor, sure, from, to, frame, state);
        else state = MoveEvenEdits<FrameChunk, false>(cursor, sure, from, to, frame, state);
        next = state.Next;
        consumed = static_cast<std::size_t>(state.Consumed);
        produced = static_cast<std::size_t>(state.Produced);
      }
    }
    while (!cursor.Done() && cursor.Index() < stop) {
      const std::uint64_t run = cursor.Frame() - next;
      const std::uint64_t out = run + (lengthen ? 2 * frame : 0);
      if (run >= kGatherMinimum || consumed + run + frame > available || produced + out > room) break;
      move(FixedCopy<kFixedCopy>);
    }
    io_.Output().Commit(produced);
    reader.Advance(consumed);
  }

  TSourceBytes& io_;
  const TWaveInfo& source_;
  const TCorrectionPlan& plan_;
  const TEditFrames& edits_;
};

}  // namespace

void CopySamples(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits,
                 const TProgressCallback& progress) {
  TProgressReporter reporter(progress, edits.Plan().K);
  TSampleCopier(io, source, edits).Copy(reporter);
}

}  // namespace wave::copy
