// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/ClipMatch.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace align {
namespace {

// Decides which of the clips measured against a take it belongs to, and on what line the copy is
// made. MatchTake gathers the outcomes that have an alignment, drops the weaker of two that claim
// the same moment for one camera, then picks the one to follow. Where several clips of that camera
// remain, FitCameraLine replaces the followed clip's line with one drift shared by them all. Clips
// are referred to throughout by their index in the outcomes.
constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

// Elements 0 and 2 are the take's times; 1 and 3 are the reference's and play no part here.
TSpan SpanOf(const TAlignment& a) {
  return {static_cast<double>(a.SyncNanoseconds[0]) / kNanosecondsPerSecond,
          static_cast<double>(a.SyncNanoseconds[2]) / kNanosecondsPerSecond};
}

std::size_t UsedWindows(const TAlignment& a) {
  return static_cast<std::size_t>(std::count_if(a.Windows.begin(), a.Windows.end(), [](const TAlignWindow& w) { return w.Used; }));
}

double MedianUsedScore(const TAlignment& a) {
  std::vector<double> scores;
  for (const TAlignWindow& w : a.Windows)
    if (w.Used) scores.push_back(w.Score);
  if (scores.empty()) return 0;
  // An even count takes the upper of the two middle scores: 9, 12, 20, 30 gives 20.
  const auto middle = scores.begin() + static_cast<std::ptrdiff_t>(scores.size() / 2);
  std::nth_element(scores.begin(), middle, scores.end());
  return *middle;
}

namespace {

// Both conditions must hold. Against 4 used windows, 6 are enough and 5 are not, however high
// their peaks.
bool ClearlyBetter(const TAlignment& a, const TAlignment& b) {
  return static_cast<double>(UsedWindows(a)) >= kClearlyMoreWindows * static_cast<double>(UsedWindows(b)) &&
         MedianUsedScore(a) >= MedianUsedScore(b);
}

bool SameMoment(const TAlignment& a, const TAlignment& b) {
  const TSpan x = SpanOf(a), y = SpanOf(b);
  // Negative for spans that do not touch. Spans 0 to 60 and 59.5 to 120 share 0.5 s, so they count
  // as different moments.
  return std::min(x.To, y.To) - std::max(x.From, y.From) > kMostSharedSeconds;
}

std::int64_t Nanoseconds(double seconds) { return std::llround(seconds * kNanosecondsPerSecond); }

// One drift through the used windows of several clips of one camera, each
// clip with its own offset: lag = offset_j + slope t, least squares. Sets
// match.Line from the followed clip's line and match.OffsetOnLine.
void FitCameraLine(const std::vector<TClipOutcome>& outcomes, const std::vector<std::size_t>& clips, TTakeMatch& match) {
  // Sums over all clips, each centred on its own means so that its offset cancels. Lags 5.000 and
  // 5.002 at 0 and 100 s, with 9.000 and 9.002 at 200 and 300 s, give 0.2 / 10000, a drift of 20
  // ppm, despite the 4 s between the clips.
  double num = 0, den = 0;
  std::vector<std::pair<double, double>> means;  // each clip's mean take time and lag
  for (const std::size_t i : clips) {
    double t = 0, lag = 0;
    int n = 0;
    for (const TAlignWindow& w : outcomes[i].Alignment->Windows)
      if (w.Used) t += w.At, lag += w.LagSeconds, ++n;
    // Relies on each matched clip having at least one used window.
    t /= n, lag /= n;
    means.emplace_back(t, lag);
    for (const TAlignWindow& w : outcomes[i].Alignment->Windows)
      if (w.Used) num += (w.At - t) * (w.LagSeconds - lag), den += (w.At - t) * (w.At - t);
  }
  // With no spread in time within any clip there is no slope to fit: the followed clip's own line
  // stays and OffsetOnLine stays empty.
  if (den <= 0) return;
  const double slope = num / den;
  std::int64_t first = 0, last = 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    const TAlignment& a = *outcomes[clips[c]].Alignment;
    match.OffsetOnLine[clips[c]] = means[c].second - slope * means[c].first;
    first = c == 0 ? a.SyncNanoseconds[0] : std::min(first, a.SyncNanoseconds[0]);
    last = c == 0 ? a.SyncNanoseconds[2] : std::max(last, a.SyncNanoseconds[2]);
  }
  TAlignment& line = match.Line;
  // Followed must be among clips, or this lookup would insert a zero offset. ResidualFrames and
  // Windows remain those of the followed clip.
  line.OffsetSeconds = match.OffsetOnLine[match.Followed];
  line.DriftPpm = slope * 1e6;
  const auto refTime = [&](std::int64_t t) {
    const double seconds = static_cast<double>(t) / kNanosecondsPerSecond;
    return Nanoseconds(seconds + line.OffsetSeconds + slope * seconds);
  };
  // The ends may lie outside the followed clip's overlap; their reference times are then extended
  // along its line.
  line.SyncNanoseconds = {first, refTime(first), last, refTime(last)};
}

}  // namespace

TTakeMatch MatchTake(const std::vector<TClipOutcome>& outcomes) {
  std::vector<std::size_t> matched;
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].Alignment) matched.push_back(i);
  if (matched.empty()) {
    QString best;
    double bestScore = 0;
    // An empty name stands for no score yet, and equal scores keep the earlier clip.
    for (const TClipOutcome& o : outcomes)
      if (o.BestScore && (best.isEmpty() || *o.BestScore > bestScore)) {
        best = o.Clip;
        bestScore = *o.BestScore;
      }
    throw ENoClipMatched(best, bestScore);
  }

  // Of two matches of one camera for the same moment of the take, the
  // clearly better stays; neither clearly better refuses the take.
  TTakeMatch match;
  // Indexed by outcome, not by position in matched.
  std::vector<bool> dropped(outcomes.size(), false);
  for (std::size_t x = 0; x < matched.size(); ++x)
    for (std::size_t y = x + 1; y < matched.size(); ++y) {
      const TClipOutcome& a = outcomes[matched[x]];
      const TClipOutcome& b = outcomes[matched[y]];
      if (a.Camera != b.Camera || !SameMoment(*a.Alignment, *b.Alignment)) continue;
      if (ClearlyBetter(*a.Alignment, *b.Alignment)) dropped[matched[y]] = true;
      else if (ClearlyBetter(*b.Alignment, *a.Alignment)) dropped[matched[x]] = true;
      else throw EAmbiguousClips(a.Clip, b.Clip);
    }

  // The copy follows the first camera that matched, through its clip of the
  // most windows agreeing (the first of those in the order given).
  std::optional<std::size_t> followed;
  for (const std::size_t i : matched) {
    if (dropped[i]) {
      match.PassedOver.push_back(i);
      continue;
    }
    const TClipOutcome& o = outcomes[i];
    if (!followed || o.Camera < outcomes[*followed].Camera ||
        (o.Camera == outcomes[*followed].Camera && UsedWindows(*o.Alignment) > UsedWindows(*outcomes[*followed].Alignment)))
      followed = i;
  }
  // One match is left: being dropped takes a rival with 1.5 times the windows, which the match
  // with the most cannot have.
  match.Followed = *followed;
  for (const std::size_t i : matched)
    if (!dropped[i] && i != match.Followed) match.Others.push_back(i);
  match.Line = *outcomes[match.Followed].Alignment;
  std::vector<std::size_t> camera{match.Followed};
  for (const std::size_t i : match.Others)
    if (outcomes[i].Camera == outcomes[match.Followed].Camera) camera.push_back(i);
  if (camera.size() > 1) FitCameraLine(outcomes, camera, match);
  return match;
}

// The name is tested and formatted in the base's initialiser, before it is moved into bestClip_.
ENoClipMatched::ENoClipMatched(QString bestClip, double bestScore)
    : Exception(bestClip.isEmpty()
                    ? QCoreApplication::translate("Align", "どの参照とも共通の音がありません")
                    : QCoreApplication::translate("Align", "どの参照とも共通の音がありません（最良: %1、ピークはノイズの %2 倍）")
                          .arg(bestClip, QString::number(bestScore, 'f', 1))),
      bestClip_(std::move(bestClip)) {}

EAmbiguousClips::EAmbiguousClips(QString first, QString second)
    : Exception(QCoreApplication::translate(
                    "Align", "同じカメラの %1 と %2 がテイクの同じ部分に合い、どちらが正しいか決められません")
                    .arg(first, second)),
      first_(std::move(first)),
      second_(std::move(second)) {}

}  // namespace align
