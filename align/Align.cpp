// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Align.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/CoarseSearch.h"
#include "align/TakeSignal.h"
#include "platform/Errors.h"
#include "wave/format/FormatErrors.h"

#include <cmath>

namespace align {
namespace {

// Refines a rough guess of where a take lies into a fitted line, or raises an error where the
// windows do not support one. MeasureAlignment builds the take's signal, gets the coarse reference
// from TAlignReference and hands the coarse line to AlignAlong, which repeats the fine fit and
// fills the result. Times stay in double seconds until the sync points are rounded to whole
// nanoseconds.
std::int64_t Nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

}  // namespace

const std::vector<float>& TAlignReference::Coarse(const platform::TProgress& progress) {
  // If the decode throws, coarse_ stays empty and the next call decodes again.
  if (!coarse_) coarse_ = CoarseReference(audio_, progress);
  return *coarse_;
}

TAlignment MeasureAlignment(const std::vector<wave::TTrackSource>& take, TAlignReference& reference,
                            const platform::TProgress& progress) {
  TTakeSignal signal(take);
  if (signal.Rate() == 0) throw platform::EDivByZero(wave::ZeroSampleRateText());
  return AlignAlong(signal, reference.Audio(), CoarseLine(signal, reference.Coarse(progress)), progress);
}

TAlignment AlignAlong(TTakeSignal& signal, TReferenceAudio& reference, TCoarse line, const platform::TProgress& progress) {
  TFineLine fine;
  TWindowReads reads(reference);
  for (int pass = 0; pass < kFinePasses; ++pass) {
    // The first pass runs on the coarse line, whose drift may smear the
    // windows' peaks: it takes weaker ones to fit a better line. Only a
    // pass whose line runs through clear peaks is kept.
    fine = FineLine(signal, reads, line, progress, pass, pass == 0 ? kFirstPassMinScore : kMinScore);
    // A slope change of 1 ppm over a 4 s window at 48 kHz is 0.19 frames, above kSettledFrames, so
    // another pass runs; 0.2 ppm is 0.04 and settles.
    const double moved = std::abs(fine.Line.Slope - line.Line.Slope) * fine.WindowSeconds * signal.Rate();
    line.Line = fine.Line;
    line.SlopeKnown = true;
    if (moved < kSettledFrames && fine.Trusted()) break;
  }
  // The loop can also end by running out of passes, so trust is tested again here.
  if (!fine.Trusted()) throw ENoCommonSound(fine.BestScore);
  if (std::abs(fine.Line.Slope) > kMaxDrift) throw EDriftBeyondRange(fine.Line.Slope * 1e6, kMaxDrift * 1e6);
  TAlignment a;
  a.OffsetSeconds = fine.Line.Offset;
  a.DriftPpm = fine.Line.Slope * 1e6;
  a.ResidualFrames = fine.ResidualFrames;
  a.Windows = fine.Windows;
  const auto refTime = [&](double t) { return t + fine.Line.At(t); };
  a.SyncNanoseconds = {Nanoseconds(fine.OverlapStart), Nanoseconds(refTime(fine.OverlapStart)),
                       Nanoseconds(fine.OverlapEnd), Nanoseconds(refTime(fine.OverlapEnd))};
  return a;
}

}  // namespace align
