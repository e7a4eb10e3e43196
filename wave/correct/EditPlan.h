// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plan of a time-corrected copy, as plain values: how many frames are
// repeated (lengthening) or left out (shortening), at which source frames
// those edits fall, where each position of the source lands in the copy,
// Nothing here reads or writes a file.
//
// Edits lie on the straight line from the source's first frame to its last:
// edit g of K falls on source frame floor((g + 1) * T / K) - 1, T being the
// source's whole frames, so every frame of the copy is within one frame of
// where an exact stretch would put it, wherever in the file. The copy's
// writer (CorrectedWave.h) walks these edits in order with a TEditCursor.

#include "wave/format/WaveInfo.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wave {

// The counts of one correction.
struct TCorrectionPlan {
  bool Lengthen = true;         // otherwise shorten
  std::uint64_t K = 0;          // frames to repeat or leave out, 1..Total (less than Total when shortening)
  std::uint64_t Total = 0;      // whole frames in the source
  std::uint64_t S = 0;          // the fewest frames copied between two edits: Total / K, less 1 when shortening
  std::uint64_t NewSize = 0;    // data size of the copy: D +/- blockAlign * K
  std::uint64_t NewFrames = 0;  // whole frames in the copy: Total +/- K
  std::uint64_t Partial = 0;    // bytes of a final partial frame, copied after the last whole one
};

// Works out the correction of `n` milliseconds ((rate / 1000) * |n| frames)
// for `source`. Refuses, before any file is touched:
//  - K = 0 (n = 0, a rate below 1000 Hz, no file loaded) and block align 0,
//    with EDivByZero;
//  - a coding that packs many samples into a block (ADPCM, MPEG...), whose
//    frames cannot be repeated or left out, with EPackedCoding;
//  - a lengthening by more frames than the source holds, and a shortening
//    that would leave no frame, with ECorrectionBeyondSource.
TCorrectionPlan PlanCorrection(const TWaveInfo& source, std::int32_t n);

// The counts for a change of exactly `k` frames (positive lengthens), with
// the same refusals; k = 0 raises EDivByZero.
TCorrectionPlan PlanFrames(const TWaveInfo& source, std::int64_t k);

// A copy of every frame as it is (K = 0): for a copy that must be written
// though no frame changes, its timecode or its lead-in being the point.
TCorrectionPlan PlanUnchanged(const TWaveInfo& source);

// The source frame that edit `g` (0..K-1) falls on with even placement:
// floor((g + 1) * Total / K) - 1. Where K divides Total these are the last
// frames of equal groups; the last edit is always on the last frame.
std::uint64_t EvenEditFrame(const TCorrectionPlan& plan, std::uint64_t g);

// Where a placement worked out on a thread of its own writes: each edit's
// offset from its even frame, in order, a batch at a time. A placement whose
// edits nobody needs any more is abandoned: its next Add() throws, and the
// thread ends.
class TPlacementSink {
public:
  virtual ~TPlacementSink() = default;
  // The offsets of the next `count` edits, final from now on.
  virtual void Add(const std::int16_t* offsets, std::size_t count) = 0;
};

// Adds the K edits' offsets to the sink, none beyond `widest` frames from
// its edit's even frame; may throw, and the failure reaches whoever waits
// for the edits.
using TPlacer = std::function<void(TPlacementSink&)>;

class TPlacement;

// The frames of a correction's K edits, strictly increasing: the even line,
// or a placement that moves each edit near its even frame (one byte or two
// an edit, shared by every copy of the value). A placement may still be worked
// out on a thread of its own (Placing): a TEditCursor walks the edits as
// they are placed, and every other question waits until all are.
class TEditFrames {
public:
  explicit TEditFrames(const TCorrectionPlan& plan) : plan_(plan) {}
  static TEditFrames Moved(const TCorrectionPlan& plan, std::vector<std::int16_t> offsets);
  // Starts `place`, which moves no edit more than `widest` frames, on a
  // thread of its own. The thread ends with its work, or soon after the last
  // copy of the value is gone.
  static TEditFrames Placing(const TCorrectionPlan& plan, std::uint64_t widest, TPlacer place);

  bool Even() const { return !placement_; }
  std::uint64_t Count() const { return plan_.K; }
  std::uint64_t At(std::uint64_t g) const;
  const TCorrectionPlan& Plan() const { return plan_; }

  // The edits on source frames before `p`.
  std::uint64_t EditsBefore(std::uint64_t p) const;
  // Whether frame `p` is repeated or left out.
  bool IsEdited(std::uint64_t p) const { return p < plan_.Total && EditsBefore(p + 1) > EditsBefore(p); }

  // Where the frame at source position `p` is in the copy: moved by one for
  // each edit before it. A left-out frame's position lands on the kept frame
  // after it, or on the copy's last frame where none follows; a position at
  // or past the source's end moves with the end.
  std::uint64_t MapFrame(std::uint64_t p) const;
  // Where a stretch of the source that ends just before `p` ends in the
  // copy (an exclusive end): the same move, with the repeats of the frame
  // before `p` inside the stretch and nothing clamped.
  std::uint64_t MapEnd(std::uint64_t p) const { return plan_.Lengthen ? p + EditsBefore(p) : p - EditsBefore(p); }
  // A stretch whose last frame is `last`, inclusive (a loop's end): the copy's
  // last frame of the same stretch, never before `firstInCopy`.
  std::uint64_t MapLastFrame(std::uint64_t last, std::uint64_t firstInCopy) const;

private:
  friend class TEditCursor;
  // The offsets as they are, without waiting: one byte or two an edit,
  // nullptr where they are kept in the other width or lie on the even line;
  // and how many of them are final now; after `g`, once one more is, or
  // all are, raising the placement's failure.
  const std::int8_t* NarrowOffsets() const;
  const std::int16_t* WideOffsets() const;
  std::uint64_t PlacedNow() const;
  std::uint64_t PlacedBeyond(std::uint64_t g) const;

  TCorrectionPlan plan_;
  std::shared_ptr<TPlacement> placement_;
};

// Hands out the edit frames in order, at a few additions each: the copy's
// writer walks K edits, which may be as many as the source's frames. Each
// position is counted in `unit`s: frames (1), or the bytes of `unit`-byte
// frames, so the writer needs no multiplication an edit.
class TEditCursor {
public:
  explicit TEditCursor(const TEditFrames& edits, std::uint64_t unit = 1)
      : edits_(edits),
        narrow_(edits.NarrowOffsets()),
        wide_(edits.WideOffsets()),
        count_(edits.Count()),
        placed_(edits.PlacedNow()),
        unit_(unit),
        step_(edits.Count() ? edits.Plan().Total / edits.Count() : 0),
        carry_(edits.Count() ? edits.Plan().Total % edits.Count() : 0),
        stepUnits_(step_ * unit),
        even_((step_ - 1) * unit),
        remainder_(carry_) {}

  // No edit is placed beyond the current one yet: every edit, unless a
  // placement is still at work.
  bool Done() const { return g_ == placed_; }
  // Every edit walked.
  bool Finished() const { return g_ == count_; }
  // Waits until the edit at the cursor is placed (Done() and not
  // Finished()), raising the placement's failure.
  void WaitForPlacement() { placed_ = edits_.PlacedBeyond(g_); }
  std::uint64_t Index() const { return g_; }
  // Whether the edits lie on the even line (no placement moved them).
  bool Even() const { return !narrow_ && !wide_; }
  // The most frames from one edit to the next (and to the first): on the
  // even line, ceil(T / K).
  std::uint64_t LongestGap() const { return step_ + (carry_ ? 1 : 0); }
  // The current edit's frame, in units; Done() must be false.
  std::uint64_t Frame() const {
    if (Even()) return even_;
    const std::int64_t moved = narrow_ ? narrow_[g_] : wide_[g_];
    const auto offset = moved * static_cast<std::int64_t>(unit_);
    return even_ + static_cast<std::uint64_t>(offset);
  }
  // Calls `edit` with each of the next `n` edits' frames (in units), on the
  // even line only. The state stays in registers however the callback
  // writes through byte pointers, which Next() one by one would not.
  template <typename F>
  void ForEachEven(std::uint64_t n, F edit) {
    std::uint64_t even = even_;
    std::uint64_t remainder = remainder_;
    const std::uint64_t step = stepUnits_, carry = carry_, count = count_, unit = unit_;
    for (std::uint64_t i = 0; i < n; ++i) {
      edit(even);
      even += step;
      remainder += carry;
      if (remainder >= count) {
        remainder -= count;
        even += unit;
      }
    }
    even_ = even;
    remainder_ = remainder;
    g_ += n;
  }

  void Next() {
    // even_ = (floor((g + 1) T / K) - 1) units and remainder_ = (g + 1) T
    // mod K, kept without a division.
    even_ += stepUnits_;
    remainder_ += carry_;
    if (remainder_ >= count_) {
      remainder_ -= count_;
      even_ += unit_;
    }
    ++g_;
  }

private:
  const TEditFrames& edits_;
  const std::int8_t* narrow_;
  const std::int16_t* wide_;
  std::uint64_t count_;
  std::uint64_t placed_;
  std::uint64_t unit_;
  std::uint64_t step_;   // T / K
  std::uint64_t carry_;  // T mod K
  std::uint64_t stepUnits_;
  std::uint64_t g_ = 0;
  std::uint64_t even_;
  std::uint64_t remainder_;
};

}  // namespace wave
