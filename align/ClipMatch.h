// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which camera clip a take belongs to, from its measurement against every
// clip of a day: plain values in and out, no decoding. A clip matches a
// take where the measurement found its line (enough windows agreeing on
// it). One camera cannot record the same moment twice, so two clips of one
// camera that both give a line for the same part of a take cannot both be
// right: the clearly better one is kept, and where neither is, the take is
// refused rather than put on a guess.

#include "align/Align.h"
#include "platform/Errors.h"

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace align {

// One take measured against one clip.
struct TClipOutcome {
  std::size_t Camera = 0;  // which --align-to the clip came from, in the order given
  QString Clip;            // the clip's name, as shown
  std::optional<TAlignment> Alignment;  // the line, where the clip matched
  // Where it did not: the best correlation peak found over its noise
  // (a refusal for want of common sound), or nothing (another refusal).
  std::optional<double> BestScore;
};

// The matches of a take, as indices into its outcomes.
struct TTakeMatch {
  std::size_t Followed = 0;             // the match the copy follows: the first camera's best
  std::vector<std::size_t> Others;      // every other match, in the outcomes' order
  std::vector<std::size_t> PassedOver;  // matches of one camera's clip dropped for a clearly better one
  // The line the copy follows: the followed clip's own; or, where other
  // clips of its camera matched other parts of the take (the camera cut and
  // restarted), one drift fitted through the windows of them all, since
  // they share the camera's clock, with an offset for each clip, and its
  // sync points the first and last instants of all their overlaps.
  TAlignment Line;
  // The offset of each of the followed camera's matches on that line, by
  // outcome index (the reference's time at the take's first frame).
  std::map<std::size_t, double> OffsetOnLine;
};

// The take's time a match covers, in seconds: the first and last instants
// of its overlap with the clip.
struct TSpan {
  double From;
  double To;
};
TSpan SpanOf(const TAlignment& a);

// The windows the line went through, and the median of their peaks.
std::size_t UsedWindows(const TAlignment& a);
double MedianUsedScore(const TAlignment& a);

// Two matches of one camera overlap in the take when they share more than
// this much of its time: clips of one camera never hold the same moment.
inline constexpr double kMostSharedSeconds = 1.0;

// A match is clearly better than another of the same moment where it has
// at least this many times the other's windows agreeing on its line, and a
// median peak at least as high.
inline constexpr double kClearlyMoreWindows = 1.5;

// The matches of one take. Raises ENoClipMatched where no clip matched
// (naming the clip of the highest peak, where any gave one) and
// EAmbiguousClips where two clips of one camera match the same part of the
// take and neither is clearly better.
TTakeMatch MatchTake(const std::vector<TClipOutcome>& outcomes);

// No clip of any reference has sound in common with the take.
class ENoClipMatched : public platform::Exception {
public:
  // `bestClip` empty: no clip gave a peak at all.
  ENoClipMatched(QString bestClip, double bestScore);
  const QString& BestClip() const noexcept { return bestClip_; }

private:
  QString bestClip_;
};

// Two clips of one camera give a line for the same part of the take, and
// neither is clearly the better.
class EAmbiguousClips : public platform::Exception {
public:
  EAmbiguousClips(QString first, QString second);
  const QString& First() const noexcept { return first_; }
  const QString& Second() const noexcept { return second_; }

private:
  QString first_;
  QString second_;
};

}  // namespace align
