// SPDX-License-Identifier: GPL-3.0-or-later
// Smooth placement of the edits: the frame chosen for each edit on signals
// whose best frame can be told by hand, the copy that results, markers
// moved with the real edits, and the tracks of one take kept aligned.

#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/ChunkRules.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/Coding.h"
#include "wave/format/WaveReader.h"
#include "wave/format/SampleDecoding.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <functional>
#include <numbers>

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TWaveFixture;
using testing_support::WriteFile;

// A mono 16-bit file of these samples at 48 kHz.
Bytes MonoFile(const std::vector<std::int16_t>& samples) {
  TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = 48000;
  w.BlockAlign = 2;
  w.ByteRate = 96000;
  for (const std::int16_t s : samples) {
    w.Data.push_back(static_cast<std::uint8_t>(s & 0xFF));
    w.Data.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return w.Build();
}

std::vector<std::int16_t> Signal(std::size_t frames, const std::function<int(std::size_t)>& at) {
  std::vector<std::int16_t> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<std::int16_t>(at(i));
  return x;
}

// Each edit's frame, in order.
std::vector<std::uint64_t> FramesOf(const wave::TEditFrames& edits) {
  std::vector<std::uint64_t> frames;
  for (std::uint64_t g = 0; g < edits.Count(); ++g) frames.push_back(edits.At(g));
  return frames;
}

struct PlacementCase {
  friend std::ostream& operator<<(std::ostream& os, const PlacementCase& c) { return os << c.name; }
  const char* name;
  std::vector<std::int16_t> samples;
  std::int64_t k;  // frames to add (positive) or leave out
  std::vector<std::uint64_t> chosen;
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, ChoosesTheFlattestFrameNearEachEvenOne) {
  const PlacementCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("in.wav"));
  WriteFile(path, MonoFile(c.samples));
  const wave::TWaveInfo info = wave::ReadWaveInfo(path);
  const wave::TCorrectionPlan plan = wave::PlanFrames(info, c.k);
  const wave::TEditFrames edits = wave::PlaceSmoothEdits({{&info, path}}, plan, 24);
  EXPECT_EQ(FramesOf(edits), c.chosen);
}

constexpr double kPi = std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Signals, PlacementTest,
    testing::Values(
        // Every frame costs nothing: each edit stays on its even frame, but
        // for the last, which has no frame after it and moves back one.
        PlacementCase{"Silence", Signal(1000, [](std::size_t) { return 0; }), 4, {249, 499, 749, 998}},
        // Even frames 249, 499, 749 fall on the square wave's edges (period
        // 20, edges after frames 9 and 19): each moves to the flat frame
        // before its edge.
        PlacementCase{"Square", Signal(1000, [](std::size_t i) { return i % 20 < 10 ? 8000 : -8000; }), 4,
                      {248, 498, 748, 998}},
        // Even frames 199, 399... are the sine's upward zero crossings
        // (period 40). The flattest frames are at its trough (29 and 30 of
        // each period: equal steps) and its peak (9 and 10); 30 is nearest.
        PlacementCase{"Sine",
                      Signal(1000, [](std::size_t i) { return std::lround(16000 * std::sin(2 * kPi * i / 40)); }),
                      5, {190, 390, 590, 790, 990}},
        // The same with edits far apart, whose windows are read one by one.
        PlacementCase{"SineFarApart",
                      Signal(4000, [](std::size_t i) { return std::lround(16000 * std::sin(2 * kPi * i / 40)); }),
                      5, {790, 1590, 2390, 3190, 3990}},
        // Noise in which frames 511 and 512, and 1000 and 1001, are equal:
        // repeating 511 or 1000 leaves no step at all.
        PlacementCase{"Noise",
                      [] {
                        std::uint32_t state = 12345;
                        auto x = Signal(1011, [&](std::size_t) {
                          state = state * 1664525u + 1013904223u;
                          return static_cast<int>(state >> 16) - 32768;
                        });
                        x[512] = x[511];
                        x[1001] = x[1000];
                        return x;
                      }(),
                      2, {511, 1000}},
        // A V whose tip is frame 260: leaving the tip out leaves no step
        // (the frames on each side are equal); on the slopes every frame
        // costs the same, so the even frames stay.
        PlacementCase{"ShortenAtTheTip",
                      Signal(1000, [](std::size_t i) { return 30 * std::abs(static_cast<int>(i) - 260); }), -4,
                      {260, 499, 749, 998}},
        // The first window reaches past the file's start (9 - 24); the flat
        // pair is frames 0 and 1. The last edit's window runs past the end.
        PlacementCase{"WindowPastTheStart",
                      Signal(40, [](std::size_t i) { return i == 0 ? 0 : 100 * (static_cast<int>(i) - 1); }), 4,
                      {0, 19, 29, 38}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// ---- Every coding the search decodes gives the same frames --------------------

struct CodingCase {
  friend std::ostream& operator<<(std::ostream& os, const CodingCase& c) { return os << c.name; }
  const char* name;
  std::string form;  // "RIFF" or "RIFX"
  std::uint16_t formatTag;
  std::uint16_t bits;
  std::function<void(Bytes&, double)> put;  // appends one sample, full scale 1
  bool extensible = false;
};

void PutInteger(Bytes& out, std::int64_t v, int bytes, bool big) {
  for (int b = 0; b < bytes; ++b) {
    const int shift = 8 * (big ? bytes - 1 - b : b);
    out.push_back(static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> shift) & 0xFF));
  }
}

template <typename F>
void PutFloat(Bytes& out, F v, bool big) {
  std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t> bits;
  std::memcpy(&bits, &v, sizeof v);
  PutInteger(out, static_cast<std::int64_t>(bits), sizeof v, big);
}

class CodingTest : public testing::TestWithParam<CodingCase> {};

TEST_P(CodingTest, FindsTheSineSFlattestFrames) {
  const CodingCase& c = GetParam();
  TWaveFixture w;
  w.Form = c.form;
  w.FormatTag = c.extensible ? 0xFFFE : c.formatTag;
  w.Channels = 1;
  w.SampleRate = 48000;
  w.BitsPerSample = c.bits;
  w.BlockAlign = static_cast<std::uint16_t>(c.bits / 8);
  w.ByteRate = 48000u * w.BlockAlign;
  if (c.extensible) w.FmtExtension = testing_support::ExtensibleExtension(c.formatTag, c.bits, 0x4);
  // On a 16-bit grid, so that the sine's mirrored samples are equal in
  // every coding, floats too, and its equal steps tie exactly.
  for (std::size_t i = 0; i < 1000; ++i)
    c.put(w.Data, std::lround(0.9 * 32767 * std::sin(2 * kPi * static_cast<double>(i) / 40)) / 32767.0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("in.wav"));
  WriteFile(path, w.Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(path);
  ASSERT_TRUE(wave::CanDecodeSamples(info));
  const wave::TEditFrames edits = wave::PlaceSmoothEdits({{&info, path}}, wave::PlanFrames(info, 5), 24);
  // As for the 16-bit sine above: each zero crossing's edit moves to the trough.
  EXPECT_EQ(FramesOf(edits), (std::vector<std::uint64_t>{190, 390, 590, 790, 990}));
}

INSTANTIATE_TEST_SUITE_P(
    Codings, CodingTest,
    testing::Values(
        CodingCase{"Unsigned8", "RIFF", 1, 8, [](Bytes& b, double x) { b.push_back(static_cast<std::uint8_t>(128 + std::lround(x * 127))); }},
        CodingCase{"Signed16Rifx", "RIFX", 1, 16, [](Bytes& b, double x) { PutInteger(b, std::lround(x * 32767), 2, true); }},
        CodingCase{"Signed24", "RIFF", 1, 24, [](Bytes& b, double x) { PutInteger(b, std::lround(x * 8388607), 3, false); }},
        CodingCase{"Signed24Rifx", "RIFX", 1, 24, [](Bytes& b, double x) { PutInteger(b, std::lround(x * 8388607), 3, true); }},
        CodingCase{"Signed32", "RIFF", 1, 32, [](Bytes& b, double x) { PutInteger(b, std::llround(x * 2147483647.0), 4, false); }},
        CodingCase{"Float32", "RIFF", 3, 32, [](Bytes& b, double x) { PutFloat(b, static_cast<float>(x), false); }},
        CodingCase{"Float64Rifx", "RIFX", 3, 64, [](Bytes& b, double x) { PutFloat(b, x, true); }},
        CodingCase{"ExtensibleFloat32", "RIFF", 3, 32, [](Bytes& b, double x) { PutFloat(b, static_cast<float>(x), false); }, true}),
    [](const testing::TestParamInfo<CodingCase>& info) { return info.param.name; });

// Ambisonic B-format files name their coding with a GUID of their own: the
// samples are PCM all the same, decoded and copied without a fact chunk.
TEST(CodingTest, AmbisonicPcmIsDecoded) {
  QTemporaryDir dir;
  testing_support::TWaveFixture w;
  w.FormatTag = 0xFFFE;
  w.Channels = 4;
  w.BitsPerSample = 16;
  w.BlockAlign = 8;
  w.FmtExtension = testing_support::AmbisonicExtension(16);
  w.Data = testing_support::NumberedFrames(100, 8);
  const QString path = dir.filePath(QStringLiteral("amb.wav"));
  testing_support::WriteFile(path, w.Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(path);
  EXPECT_TRUE(wave::CanDecodeSamples(info));
  EXPECT_TRUE(wave::IsPcmCoding(info));
}

// Costs given frame by frame, for the rules of the placement alone.
class TTableCost : public wave::TEditCost {
public:
  explicit TTableCost(std::vector<double> costs) : costs_(std::move(costs)) {}
  const double* Costs(std::uint64_t first, std::uint64_t last) override {
    EXPECT_LE(first, last);
    EXPECT_GE(first, first_) << "windows go forward";
    EXPECT_LT(last, costs_.size());
    first_ = first;
    return costs_.data() + first;
  }

private:
  std::vector<double> costs_;
  std::uint64_t first_ = 0;
};

std::vector<std::uint64_t> Placed(std::int64_t k, std::uint64_t frames, const std::vector<std::pair<std::uint64_t, double>>& low) {
  std::vector<double> costs(frames, 5.0);
  for (const auto& [frame, c] : low) costs[frame] = c;
  TTableCost cost(costs);
  return FramesOf(wave::PlaceEdits(wave::PlanFrames(testing_support::LoadedPcm(48000, 2, 2 * frames), k), 24, cost));
}

TEST(PlaceEditsTest, TiesGoToTheNearestThenTheEarlierFrame) {
  // 200 frames lengthened by 2: even frames 99 and 199 (which, the last,
  // moves back to 198, its window's end, among equal costs).
  EXPECT_EQ(Placed(2, 200, {{96, 1}, {102, 1}}), (std::vector<std::uint64_t>{96, 198})) << "equally near: earlier";
  EXPECT_EQ(Placed(2, 200, {{95, 1}, {101, 1}}), (std::vector<std::uint64_t>{101, 198})) << "the nearer";
  EXPECT_EQ(Placed(2, 200, {{99, 1}, {80, 1}}), (std::vector<std::uint64_t>{99, 198})) << "the even frame itself";
  EXPECT_EQ(Placed(2, 200, {{130, 1}}), (std::vector<std::uint64_t>{99, 198})) << "out of the window's reach";
}

TEST(PlaceEditsTest, CostThatIsNotANumberIsNeverTheSmallest) {
  // A NaN sample at the window's first frame, 75, must not hide frame 90.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Placed(2, 200, {{75, nan}, {90, 1}}), (std::vector<std::uint64_t>{90, 198}));
  std::vector<std::pair<std::uint64_t, double>> allNan;
  for (std::uint64_t f = 75; f < 124; ++f) allNan.emplace_back(f, nan);
  EXPECT_EQ(Placed(2, 200, allNan), (std::vector<std::uint64_t>{99, 198})) << "nothing to compare: the even frame";
  // Infinite steps (an infinite float sample) are still steps, larger than
  // any other but smaller than none: the nearest of them, never the NaN.
  std::vector<std::pair<std::uint64_t, double>> infinite;
  const double inf = std::numeric_limits<double>::infinity();
  for (std::uint64_t f = 75; f < 124; ++f) infinite.emplace_back(f, f == 99 ? nan : inf);
  EXPECT_EQ(Placed(2, 200, infinite), (std::vector<std::uint64_t>{98, 198})) << "equally near infinities: the earlier";
}

TEST(PlaceEditsTest, EditsStayInOrderAndApart) {
  // 60 frames, two edits: even frames 29 and 59. The first takes frame 44;
  // the second's best frame, 45, is right after it: a repeated frame may
  // follow another, a left-out one needs a kept frame between.
  const std::vector<std::pair<std::uint64_t, double>> low{{44, 0}, {45, 0.1}, {47, 0.2}};
  EXPECT_EQ(Placed(2, 60, low), (std::vector<std::uint64_t>{44, 45}));
  EXPECT_EQ(Placed(-2, 60, low), (std::vector<std::uint64_t>{44, 47}));
}

// ---- The copy with moved edits ------------------------------------------------

// NumberedNoise with this seed moves some edits of the corrections below.
constexpr std::uint32_t kNoiseSeed = 99;

// Where a smooth placement puts each of K edits in `data` (16-bit stereo
// frames), worked out from its definition one edit at a time: edit g's even
// frame e = floor((g + 1) T / K) - 1; of the frames within `window` of it
// whose step is defined and that keep the edits in order (a repeated frame
// after the one before, a left-out frame with a kept frame between), the
// one of the smallest step, the nearest to e of those, the earlier of two.
// A step sums over the channels |x[i+1] - x[i]| (repeating frame i) or
// |x[i+1] - x[i-1]| (leaving it out).
std::vector<std::uint64_t> ModelPlacement(const Bytes& data, std::uint64_t k, bool lengthen, std::uint64_t window) {
  const std::uint64_t total = data.size() / 4;
  const auto x = [&](std::uint64_t i, int c) {
    return static_cast<std::int16_t>(data[4 * i + 2 * c] | (data[4 * i + 2 * c + 1] << 8));
  };
  const auto step = [&](std::uint64_t i) {
    std::int64_t sum = 0;
    for (int c = 0; c < 2; ++c) sum += std::abs(x(i + 1, c) - x(lengthen ? i : i - 1, c));
    return sum;
  };
  const auto even = [&](std::uint64_t g) { return (g + 1) * total / k - 1; };
  const std::uint64_t gap = lengthen ? 1 : 2;
  std::vector<std::uint64_t> placed;
  for (std::uint64_t g = 0; g < k; ++g) {
    const std::uint64_t e = even(g);
    std::uint64_t lo = std::max<std::uint64_t>(e >= window ? e - window : 0, lengthen ? 0 : 1);
    if (g > 0) lo = std::max(lo, placed.back() + gap);
    std::uint64_t hi = std::min(e + window, total - 2);
    if (g + 1 < k) hi = std::min(hi, even(g + 1) - gap);
    std::uint64_t chosen = e;
    for (std::uint64_t i = lo; i <= hi; ++i) {
      const auto distance = [e](std::uint64_t f) { return f > e ? f - e : e - f; };
      if (i == lo || step(i) < step(chosen) || (step(i) == step(chosen) && distance(i) < distance(chosen))) chosen = i;
    }
    placed.push_back(chosen);
  }
  return placed;
}

TEST(SmoothCopyTest, IsTheSourcesFramesWithEachEditAtItsFrame) {
  for (const std::int64_t k : {std::int64_t{37}, std::int64_t{-37}}) {
    QTemporaryDir dir;
    TWaveFixture w;
    const std::uint64_t frames = 10007;
    w.Data = testing_support::NumberedNoise(frames, kNoiseSeed);
    const QString path = dir.filePath(QStringLiteral("in.wav"));
    WriteFile(path, w.Build());
    const wave::TWaveInfo info = wave::ReadWaveInfo(path);
    const wave::TCorrectionPlan plan = wave::PlanFrames(info, k);
    // Expected: the source's frames in order, each edit's frame (by the
    // model) written twice or not at all.
    const std::vector<std::uint64_t> model = ModelPlacement(w.Data, 37, k > 0, 24);
    std::vector<std::uint16_t> expected;
    std::size_t g = 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
      const bool edited = g < model.size() && model[g] == f;
      g += edited;
      if (!(edited && k < 0)) expected.push_back(static_cast<std::uint16_t>(f));
      if (edited && k > 0) expected.push_back(static_cast<std::uint16_t>(f));
    }
    // Placed first, and placed on a thread of its own while the copy streams.
    for (const bool onThread : {false, true}) {
      const wave::TEditFrames edits = onThread ? wave::StartSmoothEdits({{&info, path}}, plan, 24)
                                               : wave::PlaceSmoothEdits({{&info, path}}, plan, 24);
      const QString out = dir.filePath(QStringLiteral("out.wav"));
      wave::WriteCorrectedWave(info, path, out, edits, "test");
      ASSERT_FALSE(edits.Even()) << "noise moves some edits";
      for (std::uint64_t e = 0; e < edits.Count(); ++e) EXPECT_EQ(edits.At(e), model[e]) << "edit " << e;
      EXPECT_EQ(testing_support::NumberedNoiseOrigins(ReadFile(out)), expected) << (onThread ? "on a thread" : "");
    }
  }
}

TEST(SmoothCopyTest, MarkersSitOnTheFramesThatWereAtTheirPlaces) {
  for (const std::int64_t k : {std::int64_t{37}, std::int64_t{-37}}) {
    QTemporaryDir dir;
    const std::uint64_t frames = 10007;
    TWaveFixture w;
    w.Data = testing_support::NumberedNoise(frames, kNoiseSeed);
    const QString path = dir.filePath(QStringLiteral("in.wav"));
    WriteFile(path, w.Build());
    const wave::TWaveInfo plain = wave::ReadWaveInfo(path);
    const wave::TCorrectionPlan plan = wave::PlanFrames(plain, k);
    const wave::TEditFrames placed = wave::PlaceSmoothEdits({{&plain, path}}, plan, 24);
    ASSERT_FALSE(placed.Even());

    // Cue points on, just before and just after edited frames, and at the ends.
    const std::vector<std::uint32_t> cues{0,
                                          static_cast<std::uint32_t>(placed.At(3)),
                                          static_cast<std::uint32_t>(placed.At(3) + 1),
                                          static_cast<std::uint32_t>(placed.At(10) - 1),
                                          static_cast<std::uint32_t>(placed.At(36)),
                                          static_cast<std::uint32_t>(frames - 1)};
    Bytes cue;
    const auto put = [&cue](std::uint32_t v) {
      for (int b = 0; b < 4; ++b) cue.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    };
    put(static_cast<std::uint32_t>(cues.size()));
    for (std::size_t i = 0; i < cues.size(); ++i) {
      put(static_cast<std::uint32_t>(i + 1));
      put(0);
      put(0x61746164);  // "data"
      put(0);
      put(0);
      put(cues[i]);
    }
    w.AfterData.push_back({"cue ", cue});
    WriteFile(path, w.Build());
    const wave::TWaveInfo info = wave::ReadWaveInfo(path);
    const wave::TEditFrames edits = wave::PlaceSmoothEdits({{&info, path}}, plan, 24);
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    wave::WriteCorrectedWave(info, path, out, edits, "test");

    const Bytes copy = ReadFile(out);
    const std::vector<std::uint16_t> origins = testing_support::NumberedNoiseOrigins(copy);
    const auto moved = testing_support::FindChunk(copy, "cue ");
    for (std::size_t i = 0; i < cues.size(); ++i) {
      const std::uint32_t p = testing_support::U32At(copy, moved.Offset + 8 + 4 + 24 * i + 20);
      ASSERT_LT(p, origins.size());
      // A marker on a left-out frame lands on the frame after it.
      const bool dropped = k < 0 && std::find(origins.begin(), origins.end(), cues[i]) == origins.end();
      EXPECT_EQ(origins[p], dropped ? cues[i] + 1 : cues[i]) << "cue at " << cues[i];
    }
  }
}

}  // namespace
