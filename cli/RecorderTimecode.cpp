// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RecorderTimecode.h"

#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "plan/PlanJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

// Tells how far the recorder's timecode lies from each camera's. TakeErrorsByCamera gathers one
// error per take and camera from the matches; ReportRecorderTimecode prints each camera's median
// and spread, names the takes that stray from it, and under --plan adds a JSON line for the day.
// DayOffset instead picks the largest group of errors that agree. Median needs at least one value
// and averages the middle two of an even count.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Slides a window one frame wide over the sorted errors and returns the median of the fullest one.
// With 0, 5.00, 5.02, 5.03 and a frame of 0.04, the last three win and give 5.02. No errors give
// 0.
double DayOffset(std::vector<double> errors, double frame) {
  std::sort(errors.begin(), errors.end());
  std::optional<double> best;
  std::size_t most = 0;
  for (std::size_t i = 0, j = 0; i < errors.size(); ++i) {
    j = std::max(j, i);
    while (j + 1 < errors.size() && errors[j + 1] - errors[i] <= frame) ++j;
    const double median = Median({errors.begin() + static_cast<std::ptrdiff_t>(i), errors.begin() + static_cast<std::ptrdiff_t>(j) + 1});
    // On a tie the median nearer zero wins. best is read only then, when an earlier window has
    // already set it.
    if (j - i + 1 > most || (j - i + 1 == most && std::abs(median) < std::abs(*best))) most = j - i + 1, best = median;
  }
  return best.value_or(0.0);
}

std::map<std::size_t, std::vector<TTakeError>> TakeErrorsByCamera(
    const std::vector<std::pair<platform::TPath, const TTakeResult*>>& takes, const std::vector<const TClip*>& clips) {
  std::map<std::size_t, std::vector<TTakeError>> byCamera;
  for (const auto& [file, result] : takes) {
    if (!result || !result->FollowedMatch) continue;
    std::vector<const TTakeResult::TMatch*> matches{&*result->FollowedMatch};
    for (const TTakeResult::TMatch& m : result->Others)
      if (m.BetterClip.isEmpty()) matches.push_back(&m);
    std::map<std::size_t, bool> told;
    for (const TTakeResult::TMatch* m : matches) {
      // A match without an error does not use up its camera's turn; the followed match stands
      // first and so takes precedence.
      if (!m->RecorderOffSeconds || told[m->Camera]) continue;
      told[m->Camera] = true;
      // ClipIndex counts through all cameras' clips in order, so the caller must build the list
      // that way.
      const std::optional<timeline::TStartTimecode> start = clips.at(m->ClipIndex)->StartTimecode();
      byCamera[m->Camera].push_back({file, *m->RecorderOffSeconds, start ? start->Rate.Seconds(1) : 0});
    }
  }
  return byCamera;
}

void ReportRecorderTimecode(const TTakePass& takes, const std::vector<TCamera>& cameras, const TOptions& options) {
  std::vector<const TClip*> clips;
  for (const TCamera& camera : cameras)
    for (const TClip& clip : camera.Clips) clips.push_back(&clip);
  const std::map<std::size_t, std::vector<TTakeError>> byCamera = TakeErrorsByCamera(takes.Takes(), clips);
  if (byCamera.empty()) return;
  plan::TDayPlan day;
  for (const auto& [camera, errors] : byCamera) {
    std::vector<double> seconds;
    for (const TTakeError& e : errors) seconds.push_back(e.Seconds);
    const double median = Median(seconds);
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    const QString name = cameras.at(camera).Given.Display();
    Print(stderr, RecorderOffText(QLatin1String(kProgram), name, QString::asprintf("%+.3f", median),
                                  QString::asprintf("%.3f", *high - *low), static_cast<int>(errors.size())));
    // With a median of 2.000 and a frame of 0.040, a take at 2.050 is told as +0.050. A clip
    // without a start timecode has a frame of 0, so any difference is told.
    for (const TTakeError& e : errors)
      if (std::abs(e.Seconds - median) > e.FrameSeconds)
        Print(stderr, TakeOffTheDayText(QLatin1String(kProgram), e.Take.Display(), QString::asprintf("%+.3f", e.Seconds - median)));
    day.Cameras.push_back({name, median, *high - *low, static_cast<std::int64_t>(errors.size())});
  }
  if (options.Plan) PrintBytes(stdout, plan::DayLine(day));
}
