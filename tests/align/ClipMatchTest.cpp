// SPDX-License-Identifier: GPL-3.0-or-later
// Which clip a take goes on, from measurements made up here: the rules
// alone, without decoding anything.
#include "align/ClipMatch.h"
#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A match covering take seconds from..to, with `used` windows agreeing at
// peak `score` each.
align::TClipOutcome Match(std::size_t camera, const char* clip, double from, double to, int used, double score) {
  align::TAlignment a;
  a.SyncNanoseconds = {static_cast<std::int64_t>(from * 1e9), 0, static_cast<std::int64_t>(to * 1e9), 0};
  for (int i = 0; i < used; ++i) a.Windows.push_back({from + i, 0, score, true});
  a.Windows.push_back({to, 0, 2.0, false});  // one left out, which counts for nothing
  return {camera, QString::fromLatin1(clip), a, {}};
}

align::TClipOutcome Miss(std::size_t camera, const char* clip, std::optional<double> score) {
  return {camera, QString::fromLatin1(clip), {}, score};
}

TEST(ClipMatchTest, FollowsTheFirstCameraAndKeepsEveryOtherMatch) {
  const struct {
    const char* name;
    std::vector<align::TClipOutcome> outcomes;
    std::size_t followed;
    std::vector<std::size_t> others;
    std::vector<std::size_t> passedOver;
  } cases[] = {
      {"one clip among misses", {Miss(0, "A1", 3.0), Match(0, "A2", 0, 60, 6, 20), Miss(0, "A3", {})}, 1, {}, {}},
      // The camera cut and restarted: two clips, no moment in common.
      {"a take over two clips", {Match(0, "A1", 0, 40, 4, 20), Match(0, "A2", 45, 90, 5, 20)}, 1, {0}, {}},
      {"a second camera", {Match(1, "B1", 0, 90, 9, 30), Match(0, "A1", 0, 90, 5, 20)}, 1, {0}, {}},
      // The same moment twice in one camera: the clearly better stays.
      {"a clearly better clip", {Match(0, "A1", 0, 60, 3, 9), Match(0, "A2", 0, 60, 6, 20)}, 1, {}, {0}},
      {"an edge shared under a second", {Match(0, "A1", 0, 30.5, 3, 20), Match(0, "A2", 30, 60, 3, 20)}, 0, {1}, {}},
  };
  for (const auto& c : cases) {
    const align::TTakeMatch m = align::MatchTake(c.outcomes);
    EXPECT_EQ(m.Followed, c.followed) << c.name;
    EXPECT_EQ(m.Others, c.others) << c.name;
    EXPECT_EQ(m.PassedOver, c.passedOver) << c.name;
  }
}

// A take over two clips of one camera: one drift through the windows of
// both (one clock), each clip with its own offset. Each clip's windows lie
// on lag = offset + 50 ppm x t; the clips' own drifts, from their shorter
// spans, are off.
TEST(ClipMatchTest, ClipsOfOneCameraShareOneDrift) {
  const double slope = 50e-6;
  const auto clip = [&](const char* name, double offset, double from, double to, double ownPpm) {
    align::TClipOutcome o = Match(0, name, from, to, 0, 20);
    for (double t = from; t <= to; t += (to - from) / 4) o.Alignment->Windows.push_back({t, offset + slope * t, 20, true});
    o.Alignment->DriftPpm = ownPpm;
    o.Alignment->OffsetSeconds = offset;
    return o;
  };
  const align::TTakeMatch m =
      align::MatchTake({clip("A1", 2.0, 0, 40, 41.0), clip("A2", -40.0, 45, 90, 63.0), Match(1, "B1", 0, 90, 3, 20)});
  EXPECT_EQ(m.Followed, 0u);
  EXPECT_NEAR(m.Line.DriftPpm, 50.0, 1e-6);
  EXPECT_NEAR(m.Line.OffsetSeconds, 2.0, 1e-9);
  ASSERT_EQ(m.OffsetOnLine.size(), 2u) << "not camera B's";
  EXPECT_NEAR(m.OffsetOnLine.at(1), -40.0, 1e-9);
  // Sync points at the first and last instants of both overlaps, on A1's line.
  EXPECT_EQ(m.Line.SyncNanoseconds[0], 0);
  EXPECT_EQ(m.Line.SyncNanoseconds[1], 2'000'000'000);
  EXPECT_EQ(m.Line.SyncNanoseconds[2], 90'000'000'000);
  EXPECT_EQ(m.Line.SyncNanoseconds[3], 92'004'500'000);  // 2 s + 90 s x (1 + 50e-6)
}

TEST(ClipMatchTest, RefusesRatherThanGuesses) {
  // More windows but a lower peak, or a higher peak but too few more
  // windows: neither is clearly the better.
  for (const auto& pair : {std::vector{Match(0, "A1", 0, 60, 9, 10), Match(0, "A2", 10, 70, 6, 20)},
                           std::vector{Match(0, "A1", 0, 60, 5, 30), Match(0, "A2", 0, 60, 4, 20)}}) {
    try {
      align::MatchTake(pair);
      ADD_FAILURE() << "placed on a guess";
    } catch (const align::EAmbiguousClips& e) {
      EXPECT_EQ(e.First(), QStringLiteral("A1"));
      EXPECT_EQ(e.Second(), QStringLiteral("A2"));
    }
  }
  // Another camera's clip of the same moment is no conflict.
  EXPECT_NO_THROW(align::MatchTake({Match(0, "A1", 0, 60, 5, 30), Match(1, "B1", 0, 60, 4, 20)}));

  // No match: the clip of the highest peak is named.
  try {
    align::MatchTake({Miss(0, "A1", 3.1), Miss(0, "A2", 4.3), Miss(1, "B1", {})});
    ADD_FAILURE() << "no clip matched";
  } catch (const align::ENoClipMatched& e) {
    EXPECT_EQ(e.BestClip(), QStringLiteral("A2"));
  }
  EXPECT_THROW(align::MatchTake({Miss(0, "A1", {})}), align::ENoClipMatched);
}

}  // namespace
