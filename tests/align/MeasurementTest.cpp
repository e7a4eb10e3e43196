// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement's numeric parts on signals made here, with no outside
// program: the whitened correlation and its peak, the line fit without
// outliers, and the coarse search for a take in a reference of known
// offset and drift.

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"
#include "align/CoarseSearch.h"
#include "align/Downsampler.h"
#include "align/LineFit.h"
#include "align/Phat.h"
#include "align/TakeSignal.h"
#include "tests/WaveFixture.h"
#include "wave/format/WaveReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::TWaveFixture;

std::vector<float> WhiteNoise(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0, 1);
  std::vector<float> out(count);
  for (float& x : out) x = normal(random);
  return out;
}

// A sound that can be heard at any instant: white noise at 1 kHz (on the
// reference's clock), band-limited, heard between its samples through a
// Blackman-windowed sinc of its own. Delays and clock drifts are then
// exact: At(t - d) is the same sound d seconds later.
class TScene {
public:
  TScene(std::uint32_t seed, double seconds) : samples_(WhiteNoise(seed, static_cast<std::size_t>(seconds * kRate))) {}

  double At(double t) const {
    const double x = t * kRate;
    const auto centre = static_cast<std::int64_t>(std::floor(x));
    double sum = 0;
    for (std::int64_t j = centre - kHalf + 1; j <= centre + kHalf; ++j) {
      if (j < 0 || j >= static_cast<std::int64_t>(samples_.size())) continue;
      const double d = x - static_cast<double>(j);
      const double sinc = d == 0 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * d / kHalf) + 0.08 * std::cos(2 * std::numbers::pi * d / kHalf);
      sum += samples_[static_cast<std::size_t>(j)] * sinc * w;
    }
    return sum;
  }
  // Samples at `rate` from time `start`: At(start + i / rate).
  std::vector<float> Samples(double start, double rate, std::size_t count) const {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(At(start + static_cast<double>(i) / rate));
    return out;
  }

private:
  static constexpr double kRate = 1000;
  static constexpr std::int64_t kHalf = 24;
  std::vector<float> samples_;
};

// ---- The whitened correlation and its peak ------------------------------------

struct PeakCase {
  friend std::ostream& operator<<(std::ostream& os, const PeakCase& c) { return os << c.name; }
  const char* name;
  double delay;  // samples by which y lags x
};

class PeakTest : public testing::TestWithParam<PeakCase> {};

// y is the sound `delay` samples later than x: the peak stands at that lag,
// to a small part of a sample, and far above the correlation's noise.
TEST_P(PeakTest, FindsTheDelay) {
  const PeakCase& c = GetParam();
  // At 4 kHz the 500 Hz wide sound's peak spans some eight lags, as the
  // camera's sound does at 48 kHz, so its top lies between them.
  const TScene sound(7, 20);
  const double rate = 4000;
  const std::size_t n = 16000;
  const std::vector<float> x = sound.Samples(10, rate, n);
  const std::vector<float> y = sound.Samples(10 - c.delay / rate, rate, n);
  align::TPhat phat(align::PowerOfTwoAtLeast(2 * n));
  const float* correlation = phat.Correlate(x.data(), x.size(), phat.Spectrum(y.data(), y.size()));
  const align::TPeak peak = align::FindPeak(correlation, phat.Size(), -200, 200);
  // A parabola through the top three lags: to a sixth of a lag (at 48 kHz,
  // some 3 microseconds).
  EXPECT_NEAR(peak.Lag, c.delay, 1.0 / 6);
  EXPECT_GT(peak.Score, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Table, PeakTest,
                         testing::Values(PeakCase{"None", 0}, PeakCase{"Later", 37}, PeakCase{"Earlier", -53},
                                         PeakCase{"BetweenSamples", 12.4}, PeakCase{"NegativeFraction", -7.7}),
                         [](const testing::TestParamInfo<PeakCase>& info) { return info.param.name; });

TEST(PeakTest, UnrelatedNoiseHasNoClearPeak) {
  const std::vector<float> x = WhiteNoise(1, 4000), y = WhiteNoise(2, 4000);
  align::TPhat phat(align::PowerOfTwoAtLeast(8000));
  const float* correlation = phat.Correlate(x.data(), x.size(), phat.Spectrum(y.data(), y.size()));
  EXPECT_LT(align::FindPeak(correlation, phat.Size(), -1000, 1000).Score, 8.0);
}

// A segment cut from the reference is found where it was cut, however the
// reference's blocks fall around it.
TEST(PeakTest, FindsASegmentInTheWholeReference) {
  const std::vector<float> reference = WhiteNoise(3, 200000);
  align::TPhat phat(32768);
  for (const std::int64_t at : {0L, 1234L, 32767L, 150001L, 196999L}) {
    const std::vector<float> segment(reference.begin() + at, reference.begin() + at + 3000);
    const align::TPeak peak = align::FindInReference(phat, phat.Spectrum(segment.data(), segment.size()), segment.size(),
                                                     reference, -1500, 198500);
    EXPECT_NEAR(peak.Lag, static_cast<double>(at), 0.1) << at;
    EXPECT_GT(peak.Score, 8.0) << at;
  }
}

// ---- The coarse rate ----------------------------------------------------------

class DownsampleTest : public testing::TestWithParam<std::uint32_t> {};

// Tones in the search's band come out at its rate as they were, in time to
// a small part of a microsecond (a sample's slip at 48 kHz would be 10 % of
// the 810 Hz tone); tones above are gone, whatever whole factor the rate is
// first divided by, or none.
TEST_P(DownsampleTest, KeepsTheBandAndItsTime) {
  const std::uint32_t rate = GetParam();
  struct TTone {
    double Hz, Amplitude;
    bool Kept;
  };
  const TTone tones[] = {{37, 1, true}, {180, 0.5, true}, {410, 0.3, true}, {810, 0.3, true}, {2500, 1, false}, {7000, 1, false}};
  const auto toneAt = [&](double t, bool keptOnly) {
    double v = 0;
    for (const TTone& tone : tones)
      if ((tone.Kept || !keptOnly) && tone.Hz < rate / 2.0) v += tone.Amplitude * std::sin(2 * std::numbers::pi * tone.Hz * t);
    return v;
  };
  const std::size_t seconds = 4;
  std::vector<float> in(seconds * rate);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(toneAt(static_cast<double>(i) / rate, false));
  const std::vector<float> out = align::Downsample(in, rate);
  constexpr std::size_t kOut = align::kCoarseRate;
  ASSERT_GE(out.size(), seconds * kOut);
  double error = 0, power = 0;
  // Away from the ends, where the filters see the silence around the sound.
  for (std::size_t j = kOut / 2; j + kOut / 2 < seconds * kOut; ++j) {
    const double truth = toneAt(static_cast<double>(j) / kOut, true);
    error += (out[j] - truth) * (out[j] - truth);
    power += truth * truth;
  }
  EXPECT_LT(std::sqrt(error / power), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, DownsampleTest, testing::Values(4000u, 8000u, 22050u, 44100u, 48000u, 96000u));

// ---- The line fit --------------------------------------------------------------

struct LineCase {
  friend std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }
  const char* name;
  std::vector<double> offLine;  // added to the line at the first windows
  bool trusted;                 // a line is found
  std::vector<bool> used;       // the windows it goes through (all twelve)
};

class LineFitTest : public testing::TestWithParam<LineCase> {};

// Twelve windows on lag = 0.25 + 40e-6 t, with a jitter of a few
// microseconds; the first ones moved off it by `offLine`. At 48 kHz, two
// frames off count as jitter; a millisecond off is never on the line.
TEST_P(LineFitTest, LeavesOutOnlyTheWindowsOffTheLine) {
  const LineCase& c = GetParam();
  std::vector<double> t, lag;
  const double jitter[] = {1e-6, -2e-6, 0.5e-6, 2e-6, -1e-6, 0, 1.5e-6, -0.5e-6, -2e-6, 1e-6, 0.5e-6, -1.5e-6};
  for (int i = 0; i < 12; ++i) {
    t.push_back(10.0 * i);
    lag.push_back(0.25 + 40e-6 * t.back() + jitter[i] + (static_cast<std::size_t>(i) < c.offLine.size() ? c.offLine[static_cast<std::size_t>(i)] : 0));
  }
  const std::optional<align::TLineFit> fit = align::FitWithoutOutliers(t, lag, std::vector<bool>(12, true), 2 / 48000.0, 0.001);
  ASSERT_EQ(fit.has_value(), c.trusted);
  if (!fit) return;
  EXPECT_EQ(fit->Used, c.used);
  EXPECT_NEAR(fit->Line.Offset, 0.25, 10e-6);
  EXPECT_NEAR(fit->Line.Slope, 40e-6, 0.2e-6);
}

const std::vector<bool> kAll(12, true);
std::vector<bool> AllBut(std::initializer_list<int> out) {
  std::vector<bool> used(12, true);
  for (int i : out) used[static_cast<std::size_t>(i)] = false;
  return used;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineFitTest,
    testing::Values(LineCase{"AllOnTheLine", {}, true, kAll},
                    // 10 ms off: a window of the camera's sound that matched elsewhere.
                    LineCase{"OneFarOff", {0.01}, true, AllBut({0})},
                    LineCase{"TwoFarOff", {0, 0, -0.02, 0.015}, true, AllBut({2, 3})},
                    // Within two frames at 48 kHz: jitter, kept.
                    LineCase{"SlightlyOffIsKept", {0, 30e-6}, true, kAll},
                    // Seven windows off, each its own way: fewer than half agree.
                    LineCase{"MostOff", {0.01, -0.02, 0.03, 0.015, -0.012, 0.022, -0.017}, false, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LineFitTest, NeedsThreeWindows) {
  EXPECT_FALSE(align::FitWithoutOutliers({0, 10}, {0.1, 0.1}, {true, true}, 1e-4, 1e-3).has_value());
  EXPECT_TRUE(align::FitWithoutOutliers({0, 10, 20}, {0.1, 0.1, 0.1}, {true, true, true}, 1e-4, 1e-3).has_value());
}

// ---- The coarse search ------------------------------------------------------------

TEST(SegmentOrderTest, EndsFirstThenTheWidestGaps) {
  EXPECT_EQ(align::SegmentOrder(1), std::vector<int>({0}));
  EXPECT_EQ(align::SegmentOrder(2), std::vector<int>({0, 1}));
  EXPECT_EQ(align::SegmentOrder(5), std::vector<int>({0, 4, 2, 1, 3}));
  EXPECT_EQ(align::SegmentOrder(10), std::vector<int>({0, 9, 4, 6, 2, 7, 1, 3, 5, 8}));
}

TEST(AgreeingSegmentsTest, TheLineMostSegmentsLieOn) {
  // Segments at 0, 10, 20, 30 s: three on lag = 1 + 100e-6 t, one 0.3 s off.
  const std::vector<double> at{0, 10, 20, 30}, lag{1.0, 1.001, 1.3, 1.003}, score{20, 15, 40, 18};
  EXPECT_EQ(align::AgreeingSegments(at, lag, score), std::vector<bool>({true, true, false, true}));
  // No two agree: the best-scoring one alone.
  EXPECT_EQ(align::AgreeingSegments({0, 10}, {1.0, 1.5}, {20, 40}), std::vector<bool>({false, true}));
  // Two that agree only on a drift of 1 %: beyond what is looked for.
  EXPECT_EQ(align::AgreeingSegments({0, 10}, {1.0, 1.1}, {50, 40}), std::vector<bool>({true, false}));
}

// Which segments make a line worth measuring: one that stands out clearly
// (8 times above the noise) alone, or three on one line however weakly each
// does; never two weak ones, three weak ones on no one line, or a pair of
// weak ones that agree while a clear one lies elsewhere.
struct StandingCase {
  friend std::ostream& operator<<(std::ostream& os, const StandingCase& c) { return os << c.name; }
  const char* name;
  std::vector<double> lag, score;  // of segments at take times 0, 10, 20 s
  std::size_t needed;
  std::vector<bool> standing;
};

class StandingTest : public testing::TestWithParam<StandingCase> {};

TEST_P(StandingTest, OnlyALineBeyondChanceStands) {
  const StandingCase& c = GetParam();
  align::TFoundSegments found;
  for (std::size_t i = 0; i < c.lag.size(); ++i) found.At.push_back(10.0 * static_cast<double>(i));
  found.Lag = c.lag, found.Score = c.score;
  EXPECT_EQ(found.Standing(c.needed), c.standing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandingTest,
    testing::Values(StandingCase{"OneClearAlone", {1.0, 5.0}, {9, 6.5}, 1, {true, false}},
                    StandingCase{"ThreeWeakOnOneLine", {1.0, 1.001, 1.002}, {6.5, 6.2, 7}, 3, {true, true, true}},
                    StandingCase{"TwoWeakOnOneLine", {1.0, 1.001}, {6.5, 7}, 1, {false, false}},
                    StandingCase{"ThreeWeakApart", {1.0, 3.0, 7.0}, {7, 7, 7}, 1, {false, false, false}},
                    // A take of two segments needs both clear.
                    StandingCase{"TwoClearOfTwo", {1.0, 1.001}, {9, 10}, 2, {true, true}},
                    StandingCase{"OneClearOfTwo", {1.0, 1.001}, {9, 7}, 2, {false, false}},
                    StandingCase{"WeakPairBesideAClearOne", {1.0, 1.001, 40.0}, {6.5, 6.5, 12}, 1, {false, false, true}}),
    [](const testing::TestParamInfo<StandingCase>& info) { return info.param.name; });

// A take of `seconds` at `rate`, of `sound` from its time 0, as a 16-bit mono
// file in `dir`.
wave::TTrackSource TakeFile(const QTemporaryDir& dir, const TScene& sound, std::uint32_t rate, double seconds,
                            wave::TWaveInfo& info) {
  TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = rate;
  w.BlockAlign = 2;
  w.ByteRate = 2 * rate;
  const std::vector<float> samples = sound.Samples(0, rate, static_cast<std::size_t>(seconds * rate));
  for (const float s : samples) {
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s * 8000.0f, -32767.0f, 32767.0f)));
    w.Data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    w.Data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  const QString path = dir.filePath(QStringLiteral("take.wav"));
  testing_support::WriteFile(path, w.Build());
  info = wave::ReadWaveInfo(path);
  return {&info, path};
}

// The reference at the coarse rate, `seconds` long, on its own clock:
// reference time r hears the take's time (r - offset) / (1 + drift).
std::vector<float> CoarseReferenceOf(const TScene& sound, double offset, double drift, double seconds) {
  constexpr double kRate = align::kCoarseRate;
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = static_cast<float>(sound.At((static_cast<double>(j) / kRate - offset) / (1 + drift)));
  return out;
}

struct CoarseCase {
  friend std::ostream& operator<<(std::ostream& os, const CoarseCase& c) { return os << c.name; }
  const char* name;
  double offset;  // the reference's time of the take's first frame
  double drift;
};

class CoarseLineTest : public testing::TestWithParam<CoarseCase> {};

TEST_P(CoarseLineTest, FindsTheTakeToAFewMilliseconds) {
  const CoarseCase& c = GetParam();
  QTemporaryDir dir;
  const TScene sound(11, 60);
  wave::TWaveInfo info;
  align::TTakeSignal take({TakeFile(dir, sound, 4000, 30, info)});
  const align::TCoarse coarse = align::CoarseLine(take, CoarseReferenceOf(sound, c.offset, c.drift, 45));
  // The line's lag at take time t is the reference's time of t, less t.
  for (const double t : {0.0, 15.0, 30.0}) {
    const double truth = c.offset + c.drift * t;
    if (t + truth < 0 || t + truth > 45) continue;
    EXPECT_NEAR(coarse.Line.At(t), truth, 0.003) << "at " << t << " s";
  }
  EXPECT_TRUE(coarse.SlopeKnown);
  EXPECT_NEAR(coarse.Line.Slope, c.drift, 150e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, CoarseLineTest,
                         testing::Values(CoarseCase{"OffsetOnly", 2.5, 0}, CoarseCase{"FastCamera", 7, 1000e-6},
                                         CoarseCase{"SlowCamera", 1.25, -2000e-6},
                                         // The take starts 3 s before the reference does.
                                         CoarseCase{"TakeRollsFirst", -3, 100e-6}),
                         [](const testing::TestParamInfo<CoarseCase>& info) { return info.param.name; });

TEST(CoarseLineTest, NothingInCommonIsRefused) {
  QTemporaryDir dir;
  wave::TWaveInfo info;
  align::TTakeSignal take({TakeFile(dir, TScene(11, 60), 4000, 30, info)});
  EXPECT_THROW(align::CoarseLine(take, CoarseReferenceOf(TScene(12, 60), 0, 0, 45)), align::ENoCommonSound);
}

TEST(CoarseLineTest, TooShortIsItsOwnRefusal) {
  QTemporaryDir dir;
  const TScene sound(11, 60);
  wave::TWaveInfo info;
  align::TTakeSignal shortTake({TakeFile(dir, sound, 4000, 0.05, info)});
  try {
    align::CoarseLine(shortTake, CoarseReferenceOf(sound, 0, 0, 10));
    FAIL() << "a 50 ms take was measured";
  } catch (const align::ETooShortToAlign& e) {
    EXPECT_EQ(e.What(), align::ETooShortToAlign::TWhat::Take);
    EXPECT_NEAR(e.Seconds(), 0.05, 1e-9);
  }
  wave::TWaveInfo longInfo;
  align::TTakeSignal take({TakeFile(dir, sound, 4000, 5, longInfo)});
  try {
    align::CoarseLine(take, CoarseReferenceOf(sound, 0, 0, 0.05));
    FAIL() << "a 50 ms reference was searched";
  } catch (const align::ETooShortToAlign& e) {
    EXPECT_EQ(e.What(), align::ETooShortToAlign::TWhat::Reference);
  }
}

}  // namespace
