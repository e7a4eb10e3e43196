// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// From what a user asks to what a copy does: the correction in one of its
// forms, applied to one loaded file, gives that file's change in frames,
// its plan and its copy's name; the tracks of one take share one smooth
// placement. The window and varnelo-cli both go through here, so one place
// decides the change, the copy's name and the refusals.

#include "platform/Path.h"
#include "wave/correct/EditPlan.h"
#include "wave/correct/CorrectionForms.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/Coding.h"
#include "wave/format/WaveInfo.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace wave {

// How the correction is given: milliseconds, or one of the exact forms.
// Align is --sync with the points measured against a reference (align/Align.h).
enum class TFormKind { Milliseconds, Frames, To, Like, Ratio, Ppm, Sync, Align };

struct TCorrectionForm {
  TFormKind Kind = TFormKind::Milliseconds;
  std::int32_t Milliseconds = 0;      // the millisecond form
  TRational::TWide Frames;            // --frames
  TTimeValue Target;                  // --to
  std::uint64_t LikeFrames = 0;       // --like: the other file's frames and rate
  std::uint32_t LikeRate = 0;
  TRational Ratio;                    // --ratio, --ppm
  std::array<TTimeValue, 4> Sync{};   // --sync A, B, C, D; for Align, as measured
};

// What a run does with one file.
struct TFilePlan {
  std::int64_t K = 0;                          // the change in frames, signed
  std::optional<TRational> Offset;             // --sync: what remains at A
  std::optional<TCorrectionPlan> Plan;         // none: already of the target length
  std::optional<platform::TPath> Output;
  QByteArray Asked;                            // the correction, for the bext history
};

// The form `kind` with its value as varnelo-cli and the window take it:
// --to's duration, --like's file (its name's bytes; its header is read now),
// --frames' count, --ratio's ratio, --ppm's ppm, --sync's "A=B,C=D". Raises
// the value's refusals; where all four sync points are times in seconds, a
// ratio that is not above 0 is refused here, before any file is read
// (points in frames are judged at each file's rate). Not for Milliseconds
// or Align, whose values are no correction of their own.
TCorrectionForm ParseForm(TFormKind kind, const QByteArray& value);

// The search window of --smooth[=MS] on each side of an edit: `value` in
// milliseconds as a decimal, or frames as "24f"; half a millisecond where
// `value` is null. And that window in frames at `rate`, at most
// kMaxSmoothWindow.
TTimeValue SmoothWindowOf(const QByteArray& value);
std::uint64_t SmoothWindowFrames(const TTimeValue& window, std::uint32_t rate);

// The form --sync takes with points measured against a reference: A=B,C=D,
// each an exact number of nanoseconds.
TCorrectionForm AlignedForm(const std::array<std::int64_t, 4>& syncNanoseconds);

// The plan for `file` (loaded as `info`) corrected by `form`, its copy in
// `folder`. Raises the plan's refusals, and ERangeError for a change past
// 64 bits.
TFilePlan PlanFile(const platform::TPath& file, const TWaveInfo& info, const TCorrectionForm& form,
                   const platform::TPath& folder);

// The tracks of one take: files of equal frame count and rate that the same
// correction changes alike get one set of edit frames, placed on their
// summed cost, so a multitrack recorder's tracks stay sample-aligned.
class TTakes {
public:
  // Adds a file whose plan changes it.
  void Add(const platform::TPath& file, const TWaveInfo& info, const TFilePlan& plan);

  // Whether the edits of `file` are placed smoothly: its own samples can be
  // decoded, or, in a take, those of any of its tracks.
  bool PlacedSmooth(const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan) const;

  // The edit frames for `file`: its take's, whose placement starts on a
  // thread of its own when its first track's turn comes (StartSmoothEdits)
  // and is let go after its last; or its own.
  TEditFrames EditsFor(const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan,
                       std::uint64_t window);

private:
  // One take's tracks: equal frames and rate (TTakeKey), changed alike.
  struct TKey {
    TTakeKey Take;
    std::uint64_t K;
    bool Lengthen;
    auto operator<=>(const TKey&) const = default;
  };
  struct TTake {
    std::vector<TWaveInfo> Infos;
    std::vector<platform::TPath> Paths;
    std::optional<TEditFrames> Edits;
    std::size_t Done = 0;
  };
  using TTakeMap = std::map<TKey, TTake>;
  static TKey KeyOf(const TWaveInfo& info, const TCorrectionPlan& plan);
  // The take `file` belongs to, of `takes` (this one's, const or not); end() when none.
  template <typename TMap>
  static auto Find(TMap& takes, const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan);

  TTakeMap takes_;
};

}  // namespace wave
