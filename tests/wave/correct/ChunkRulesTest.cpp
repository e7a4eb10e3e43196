// SPDX-License-Identifier: GPL-3.0-or-later
// The chunks a copy carries after its data, and the positions in them moved
// to the copy's timeline.

#include "tests/QStringPrinter.h"
#include "tests/Readers.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/ChunkRules.h"
#include "wave/format/WaveReader.h"

#include <QTemporaryDir>

#include <gmpxx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::FindChunk;
using testing_support::ListChunks;
using testing_support::NumberedFrames;
using testing_support::ReadFile;
using testing_support::TChunk;
using testing_support::TWaveFixture;
using testing_support::U32At;
using wave::PlanCorrection;

// One run of a copy's sample data: bytes taken from the source, and what
// follows them.
struct TRun {
  std::uint64_t From = 0;        // byte offset within the source's sample data
  std::uint64_t Bytes = 0;       // copied from there
  bool RepeatLastFrame = false;  // the run's last frame is written once more
  bool SkipFrame = false;        // the frame after the run is left out
  friend bool operator==(const TRun&, const TRun&) = default;
  friend std::ostream& operator<<(std::ostream& os, const TRun& r) {
    return os << '{' << r.From << ", " << r.Bytes << ", " << r.RepeatLastFrame << ", " << r.SkipFrame << '}';
  }
};

// The copy's sample data as runs, from the edits' frames one by one: a run
// up to each edit (ending with the repeated frame, or before the left-out
// one), then the frames and partial frame after the last edit.
std::vector<TRun> RunsOf(const wave::TEditFrames& edits, std::uint16_t blockAlign) {
  const wave::TCorrectionPlan& plan = edits.Plan();
  std::vector<TRun> runs;
  std::uint64_t next = 0;
  for (std::uint64_t g = 0; g < edits.Count(); ++g) {
    const std::uint64_t at = edits.At(g) * blockAlign;
    if (plan.Lengthen) runs.push_back({next, at + blockAlign - next, true, false});
    else runs.push_back({next, at - next, false, true});
    next = at + blockAlign;
  }
  const std::uint64_t tail = plan.Total * blockAlign - next + plan.Partial;
  if (tail > 0) runs.push_back({next, tail, false, false});
  return runs;
}

// A loaded PCM file of `frames` frames of `blockAlign` bytes at `rate`.
wave::TWaveInfo Counts(std::uint32_t rate, std::uint16_t blockAlign, std::uint64_t frames) {
  return testing_support::LoadedPcm(rate, blockAlign, frames * blockAlign);
}

// `frames` numbered frames of one channel of `blockAlign` bytes at 1000 Hz.
TWaveFixture MonoAt1000Hz(std::uint64_t frames, std::uint16_t blockAlign) {
  TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = 1000;
  w.BlockAlign = blockAlign;
  w.ByteRate = 1000u * blockAlign;
  w.BitsPerSample = static_cast<std::uint16_t>(8 * blockAlign);
  w.Data = NumberedFrames(frames, blockAlign);
  return w;
}

// ---- The runs of a plan --------------------------------------------------------

struct RunsCase {
  friend std::ostream& operator<<(std::ostream& os, const RunsCase& c) { return os << c.name; }
  const char* name;
  std::uint64_t frames;
  std::int32_t n;  // at 1000 Hz: one frame per millisecond
  std::vector<TRun> runs;  // in bytes of 2-byte frames
};

class RunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(RunsTest, ListsEachEditAndTheTail) {
  const RunsCase& c = GetParam();
  EXPECT_EQ(RunsOf(wave::TEditFrames(PlanCorrection(Counts(1000, 2, c.frames), c.n)), 2), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunsTest,
    testing::Values(
        // 10 frames, 3 edits on the line: frames 2, 5 and 9 (floor(10/3) - 1,
        // floor(20/3) - 1, 10 - 1), each written twice...
        RunsCase{"Lengthen", 10, 3, {{0, 6, true, false}, {6, 6, true, false}, {12, 8, true, false}}},
        // ... or left out.
        RunsCase{"Shorten", 10, -3, {{0, 4, false, true}, {6, 4, false, true}, {12, 6, false, true}}},
        RunsCase{"EqualGroups", 6, 3, {{0, 4, true, false}, {4, 4, true, false}, {8, 4, true, false}}},
        // 3 frames less 2: frames 0 and 2 go, frame 1 stays.
        RunsCase{"ShortenToOneFrame", 3, -2, {{0, 0, false, true}, {2, 2, false, true}}}),
    [](const testing::TestParamInfo<RunsCase>& info) { return info.param.name; });

// The known copies as runs: their first and last run.
struct KnownRunsCase {
  friend std::ostream& operator<<(std::ostream& os, const KnownRunsCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint64_t dataSize;
  std::int32_t n;
  std::size_t count;
  TRun first, last;
};

class KnownRunsTest : public testing::TestWithParam<KnownRunsCase> {};

TEST_P(KnownRunsTest, FirstAndLast) {
  const KnownRunsCase& c = GetParam();
  const wave::TWaveInfo info = testing_support::LoadedPcm(c.rate, c.blockAlign, c.dataSize);
  const std::vector<TRun> runs = RunsOf(wave::TEditFrames(PlanCorrection(info, c.n)), c.blockAlign);
  ASSERT_EQ(runs.size(), c.count);
  EXPECT_EQ(runs.front(), c.first);
  EXPECT_EQ(runs.back(), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownRunsTest,
    testing::Values(
        // 8 kHz 8-bit mono, 10 s, +100 ms: 800 groups of 100 bytes, each last byte twice.
        KnownRunsCase{"Mono8BitLonger", 8000, 1, 80000, 100, 800, {0, 100, true, false}, {79900, 100, true, false}},
        // -100 ms: 800 groups of 100 bytes of which the last is left out.
        KnownRunsCase{"Mono8BitShorter", 8000, 1, 80000, -100, 800, {0, 99, false, true}, {79900, 99, false, true}},
        // 44.1 kHz 16-bit stereo, 10 s, +25 ms: 1100 edits over 441 000 frames,
        // 400.9 apart: the first on frame 399, the one before last on
        // floor(1099 x 441000 / 1100) - 1 = 440598, the last on 440999.
        KnownRunsCase{"StereoLonger", 44100, 4, 1764000, 25, 1100, {0, 1600, true, false}, {1762396, 1604, true, false}},
        KnownRunsCase{"StereoShorter", 44100, 4, 1764000, -25, 1100, {0, 1596, false, true},
                      {1762396, 1600, false, true}},
        // A partial frame follows the last whole frame unchanged.
        KnownRunsCase{"PartialFrame", 44100, 4, 1764003, 25, 1101, {0, 1600, true, false}, {1764000, 3, false, false}}),
    [](const testing::TestParamInfo<KnownRunsCase>& info) { return info.param.name; });

// ---- Positions on the new timeline ------------------------------------------------

struct MapCase {
  friend std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.name; }
  const char* name;
  std::uint64_t frames;
  std::int32_t n;  // at 1000 Hz
  std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;  // before, after
};

class MapTest : public testing::TestWithParam<MapCase> {};

TEST_P(MapTest, MovesEachPositionByTheEditsBeforeIt) {
  const MapCase& c = GetParam();
  const wave::TEditFrames edits(PlanCorrection(Counts(1000, 2, c.frames), c.n));
  for (const auto& [before, after] : c.positions) EXPECT_EQ(edits.MapFrame(before), after) << before;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MapTest,
    testing::Values(
        // 1000 frames, 10 edits: frames 99, 199, ... 999.
        MapCase{"Lengthen", 1000, 10, {{0, 0}, {99, 99}, {100, 101}, {250, 252}, {999, 1008}, {1000, 1010}}},
        // Frames 99 and 999 are left out: 99 lands on the frame after it, 999,
        // with none after it, on the copy's last frame (989); the end, 1000,
        // and what lies past it move with the end.
        MapCase{"Shorten", 1000, -10, {{0, 0}, {98, 98}, {99, 99}, {100, 99}, {250, 248}, {999, 989}, {1000, 990}, {1005, 995}}},
        // 10 frames, edits on 2, 5 and 9.
        MapCase{"LengthenOffTheGrid", 10, 3, {{0, 0}, {2, 2}, {3, 4}, {5, 6}, {6, 8}, {9, 11}, {10, 13}}},
        MapCase{"ShortenOffTheGrid", 10, -3, {{0, 0}, {2, 2}, {3, 2}, {5, 4}, {6, 4}, {8, 6}, {9, 6}, {10, 7}}}),
    [](const testing::TestParamInfo<MapCase>& info) { return info.param.name; });

// A loop's end is its last frame: it ends on that frame's last copy, or,
// where the frame is left out, on the kept frame before it; never before
// the loop's start.
TEST(MapTest, LastFrameOfAStretchKeepsItsRepeatsAndNothingFromOutside) {
  // 10 frames, edits on 2, 5 and 9.
  const wave::TEditFrames longer(PlanCorrection(Counts(1000, 2, 10), 3));
  EXPECT_EQ(longer.MapLastFrame(2, longer.MapFrame(0)), 3u) << "both copies of frame 2";
  EXPECT_EQ(longer.MapLastFrame(9, longer.MapFrame(0)), 12u) << "the whole file: to the copy's last frame";
  EXPECT_EQ(longer.MapLastFrame(4, longer.MapFrame(3)), 5u);
  const wave::TEditFrames shorter(PlanCorrection(Counts(1000, 2, 10), -3));
  EXPECT_EQ(shorter.MapLastFrame(5, shorter.MapFrame(3)), 3u) << "frame 5 is left out: frame 4 ends it";
  EXPECT_EQ(shorter.MapLastFrame(9, shorter.MapFrame(0)), 6u) << "the whole file: to the copy's last frame";
  EXPECT_EQ(shorter.MapLastFrame(5, shorter.MapFrame(5)), 4u) << "a loop of a left-out frame alone keeps its start";
}

// The hour-long take of 172 800 017 frames at 48 kHz stretched by 25/24
// (7 200 001 frames more): the middle of the copy lies on the straight line
// from start to end, not seconds off it.
TEST(MapTest, LongStretchStaysOnTheLineInTheMiddle) {
  const std::uint64_t total = 172800017;
  const std::uint64_t k = 7200001;  // round(total / 24)
  const wave::TEditFrames edits(wave::PlanFrames(testing_support::LoadedPcm(48000, 6, total * 6), static_cast<std::int64_t>(k)));
  for (const std::uint64_t p : {total / 6, total / 2, total * 23 / 24, total - 1}) {
    // |p' - p (T + K) / T| <= 1, in integers: |p' T - p (T + K)| <= T.
    const mpz_class moved = mpz_class(edits.MapFrame(p)) * total;
    const mpz_class line = mpz_class(p) * (total + k);
    EXPECT_LE(abs(moved - line), total) << p;
  }
}

struct LandingCase {
  friend std::ostream& operator<<(std::ostream& os, const LandingCase& c) { return os << c.name; }
  const char* name;
  std::uint64_t frames;
  std::int64_t k;
};

class LandingTest : public testing::TestWithParam<LandingCase> {};

// Read from the copy itself: the source's frames in order, each once or
// (K of them) twice, or (K of them) left out; every frame within one frame
// of the straight line from start to end; and each moved position holds the
// frame that was there, or, for a frame left out, the next kept one (the
// last kept one where none follows).
TEST_P(LandingTest, CopyLiesOnTheLineAndPositionsHoldTheirFrames) {
  const LandingCase& c = GetParam();
  QTemporaryDir dir;
  const TWaveFixture w = MonoAt1000Hz(c.frames, 4);
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  testing_support::WriteFile(source, w.Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  const wave::TCorrectionPlan plan = wave::PlanFrames(info, c.k);
  wave::WriteCorrectedWave(info, source, output, plan, "test");
  const Bytes out = ReadFile(output);
  ASSERT_EQ(out.size(), 44 + 4 * plan.NewFrames);

  std::vector<std::uint32_t> copy(plan.NewFrames);
  for (std::uint64_t j = 0; j < plan.NewFrames; ++j) copy[j] = U32At(out, 44 + 4 * j);
  std::uint64_t edits = 0;
  std::vector<std::uint64_t> firstAt(c.frames, UINT64_MAX);
  for (std::uint64_t j = 0; j < copy.size(); ++j) {
    const std::uint64_t p = copy[j];
    ASSERT_LT(p, c.frames);
    // Lengthening steps on by 0 (a repeat) or 1; shortening by 1 and one
    // more for each frame left out.
    const std::uint64_t step = j > 0 ? p - copy[j - 1] : p + 1;
    if (plan.Lengthen) ASSERT_TRUE(step == 0 || step == 1) << j;
    else ASSERT_GE(step, 1u) << j;
    edits += plan.Lengthen ? step == 0 : step - 1;
    if (firstAt[p] == UINT64_MAX) firstAt[p] = j;
    // |j - p (T +/- K) / T| <= 1.
    const auto t = static_cast<std::int64_t>(c.frames);
    const std::int64_t off = static_cast<std::int64_t>(j) * t - static_cast<std::int64_t>(p) * static_cast<std::int64_t>(plan.NewFrames);
    ASSERT_LE(std::abs(off), t) << "frame " << j << " holds " << p;
  }
  if (!plan.Lengthen) edits += c.frames - 1 - copy.back();
  EXPECT_EQ(edits, plan.K);

  const wave::TEditFrames placed(plan);
  for (std::uint64_t p = 0; p < c.frames; ++p) {
    std::uint64_t expected = firstAt[p];
    for (std::uint64_t q = p; expected == UINT64_MAX && q < c.frames; ++q) expected = firstAt[q];
    if (expected == UINT64_MAX) expected = plan.NewFrames - 1;
    ASSERT_EQ(placed.MapFrame(p), expected) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LandingTest,
                         testing::Values(LandingCase{"Lengthen", 1000, 10}, LandingCase{"Shorten", 1000, -10},
                                         LandingCase{"LengthenOffTheGrid", 997, 7}, LandingCase{"ShortenOffTheGrid", 997, -7},
                                         LandingCase{"LengthenByAFifth", 10007, 2001},
                                         LandingCase{"ShortenByAFifth", 10007, -2001},
                                         LandingCase{"DoubleEveryFrame", 300, 300},
                                         LandingCase{"EveryOtherFrame", 300, -150},
                                         LandingCase{"KeepOneInSeven", 7001, -6000},
                                         LandingCase{"KeepOneFrame", 50, -49}),
                         [](const testing::TestParamInfo<LandingCase>& info) { return info.param.name; });

// ---- A broadcast wave file with every kind of chunk --------------------------------

void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes U32s(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (std::uint32_t v : values) Put32(b, v);
  return b;
}
Bytes SubChunk(const std::string& tag, const Bytes& body) {
  Bytes b = Text(tag);
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}

constexpr char kHistory[] = "A=PCM,F=1000,W=16,M=mono,T=recorder\r\n";

Bytes Bext() {
  Bytes b(602, 0);
  std::memcpy(b.data(), "take 1", 6);
  const std::uint64_t timeReference = 172800000;  // an hour at 48 kHz
  for (int i = 0; i < 8; ++i) b[338 + i] = static_cast<std::uint8_t>(timeReference >> (8 * i));
  const Bytes history = Text(kHistory);
  b.insert(b.end(), history.begin(), history.end());
  b.insert(b.end(), 4, 0);  // NUL padding after the history, as recorders leave it
  return b;
}

// 1000 frames of 16-bit mono at 1000 Hz, with chunks before the format,
// before the data and after it.
TWaveFixture Broadcast() {
  TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = 1000;
  w.BlockAlign = 2;
  w.ByteRate = 2000;
  w.Data = NumberedFrames(1000, 2);
  w.BeforeFmt = {{"bext", Bext()}, {"JUNK", Bytes(28, 0)}};
  w.BeforeData = {{"iXML", Text("<BWFXML><SCENE>12</SCENE></BWFXML>x")},
                  {"LIST", Cat({Text("INFO"), SubChunk("INAM", Text("Take one"))})},
                  {"fact", U32s({1000})}};
  w.AfterData = {
      // Three points: id, position, "data", chunk start, block start, sample offset.
      {"cue ", Cat({U32s({3}), U32s({1, 0, 0x61746164, 0, 0, 100}), U32s({2, 250, 0x61746164, 0, 0, 250}),
                    U32s({3, 0, 0x61746164, 0, 0, 999})})},
      {"LIST", Cat({Text("adtl"), SubChunk("labl", Cat({U32s({1}), Text(std::string("intro\0", 6))})),
                    SubChunk("ltxt", Cat({U32s({2, 500}), Text("rgn "), Bytes(8, 0)}))})},
      // Nine fields (loop count 1, no sampler data), then one loop from 100 to 199.
      {"smpl", Cat({U32s({0, 0, 1000000, 60, 0, 0, 0, 1, 0}), U32s({0, 0, 100, 199, 0, 0})})},
      {"PEAK", Cat({U32s({1, 0}), U32s({0x3F000000, 999})})},
      {"MD5 ", Bytes(16, 0xAB)},
      {"zzzz", Text("odd")},
  };
  return w;
}

struct BroadcastCase {
  friend std::ostream& operator<<(std::ostream& os, const BroadcastCase& c) { return os << c.name; }
  const char* name;
  std::int32_t n;
  std::uint32_t frames;                     // of the copy
  std::vector<std::uint32_t> cueOffsets;    // each point's sample offset
  std::uint32_t cuePosition;                // the second point's non-zero position
  std::uint32_t regionLength;               // the ltxt's length from point 2
  std::uint32_t loopStart, loopEnd;
  std::optional<std::uint32_t> peakAt;      // none: the PEAK chunk is dropped
  const char* historyLine;
};

class BroadcastTest : public testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastTest, CarriesKeepsMovesAndDrops) {
  const BroadcastCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  const Bytes in = Broadcast().Build();
  testing_support::WriteFile(source, in);
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, output, c.n);
  const Bytes out = ReadFile(output);

  std::vector<std::string> tags;
  for (const auto& chunk : ListChunks(out)) tags.push_back(chunk.Tag);
  std::vector<std::string> expectedTags{"fmt ", "data", "bext", "iXML", "LIST", "fact", "cue ", "LIST", "smpl", "zzzz"};
  if (c.peakAt) expectedTags.insert(expectedTags.end() - 1, "PEAK");
  ASSERT_EQ(tags, expectedTags);
  const std::size_t last = expectedTags.size() - 1;
  EXPECT_EQ(U32At(out, 4), out.size() - 8);
  EXPECT_EQ(U32At(out, 40), c.frames * 2) << "the plain 44-byte header comes first";
  const auto bodyIn = [](const Bytes& file, const testing_support::TFoundChunk& chunk) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8 + chunk.Size));
  };
  const auto body = [&](const testing_support::TFoundChunk& chunk) { return bodyIn(out, chunk); };
  const auto sourceBody = [&](const std::string& tag) { return bodyIn(in, FindChunk(in, tag)); };
  const auto chunks = ListChunks(out);

  // Kept as they are: iXML, the INFO list, the unknown chunk (with its pad byte).
  EXPECT_EQ(body(chunks[3]), sourceBody("iXML"));
  EXPECT_EQ(body(chunks[4]), sourceBody("LIST"));
  EXPECT_EQ(body(chunks[last]), Text("odd"));
  EXPECT_EQ(out.size(), chunks[last].Offset + 8 + 4);

  // bext: the same fields and time reference, one more line of history.
  const Bytes bext = body(chunks[2]);
  const Bytes sourceBext = Bext();
  EXPECT_TRUE(std::equal(sourceBext.begin(), sourceBext.begin() + 602, bext.begin()));
  EXPECT_EQ(std::string(bext.begin() + 602, bext.end()), std::string(kHistory) + c.historyLine);

  EXPECT_EQ(body(chunks[5]), U32s({c.frames}));
  const Bytes cue = body(chunks[6]);
  ASSERT_EQ(cue.size(), 76u);
  EXPECT_EQ(U32At(cue, 4 + 4), 0u) << "a position of 0 stays 0";
  EXPECT_EQ(U32At(cue, 28 + 4), c.cuePosition);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(U32At(cue, 4 + 24 * i + 20), c.cueOffsets[i]) << i;
  const Bytes adtl = body(chunks[7]);
  EXPECT_EQ(std::string(adtl.begin(), adtl.begin() + 4), "adtl");
  EXPECT_EQ(U32At(adtl, 4 + 8 + 10 + 8 + 4), c.regionLength);
  const Bytes smpl = body(chunks[8]);
  EXPECT_EQ(U32At(smpl, 36 + 8), c.loopStart);
  EXPECT_EQ(U32At(smpl, 36 + 12), c.loopEnd);
  if (c.peakAt) {
    EXPECT_EQ(U32At(body(chunks[9]), 12), *c.peakAt);
    EXPECT_EQ(U32At(body(chunks[9]), 8), 0x3F000000u) << "the peak's value stays";
  }

  // What other programs make of it: the title tag survives.
  for (const auto& view : {testing_support::FfprobeView(output), testing_support::SoxView(output),
                           testing_support::SoundfileView(output)}) {
    if (view) {
      EXPECT_EQ(view->Frames, c.frames);
    }
  }
  if (const auto title = testing_support::FfprobeTitle(output)) {
    EXPECT_EQ(*title, QStringLiteral("Take one"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BroadcastTest,
    // Edits on frames 99, 199, ... 999. The loop 100-199 ends on frame
    // 199, an edit: with both its copies (201), or, left out, on frame 198
    // (197). The peak and the last cue point stand on frame 999: the peak
    // is kept where the frame is repeated and dropped with it where it is
    // left out; the point then lands on the copy's last frame (989).
    testing::Values(BroadcastCase{"Lengthen", 10, 1010, {101, 252, 1008}, 252, 505, 101, 201, 1008,
                                  "A=PCM,F=1000,W=16,M=mono,T=varnelo +10 ms: 10 frames repeated\r\n"},
                    BroadcastCase{"Shorten", -10, 990, {99, 248, 989}, 248, 495, 99, 197, std::nullopt,
                                  "A=PCM,F=1000,W=16,M=mono,T=varnelo -10 ms: 10 frames left out\r\n"}),
    [](const testing::TestParamInfo<BroadcastCase>& info) { return info.param.name; });

// A copy that begins with frames of silence (to start on a picture frame):
// the corrected samples follow bit for bit, every position the chunks hold
// moves on by as many frames (a region's length does not), and readers see
// the longer file.
TEST(LeadInTest, SilenceFirstAndEveryPositionMovedOn) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  testing_support::WriteFile(source, Broadcast().Build());
  const QString plain = dir.filePath(QStringLiteral("plain.wav")), led = dir.filePath(QStringLiteral("led.wav"));
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, plain, 10);
  wave::TCopyOptions options;
  options.LeadInFrames = 3;
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, led, 10, {}, {}, options);
  const Bytes a = ReadFile(plain), b = ReadFile(led);
  EXPECT_EQ(U32At(b, 40), 1013u * 2);
  EXPECT_EQ(U32At(b, 4), b.size() - 8);
  EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 50), Bytes(6, 0)) << "three silent 16-bit frames";
  EXPECT_TRUE(std::equal(a.begin() + 44, a.begin() + 44 + 1010 * 2, b.begin() + 50)) << "then the copy's samples";
  const auto chunksA = ListChunks(a), chunksB = ListChunks(b);
  ASSERT_EQ(chunksA.size(), chunksB.size());
  const auto body = [](const Bytes& file, const testing_support::TFoundChunk& chunk) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8 + chunk.Size));
  };
  for (std::size_t i = 0; i < chunksA.size(); ++i) {
    const Bytes x = body(a, chunksA[i]), y = body(b, chunksB[i]);
    const std::string& tag = chunksA[i].Tag;
    if (tag == "fact") {
      EXPECT_EQ(U32At(y, 0), U32At(x, 0) + 3);
    } else if (tag == "cue ") {
      for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(U32At(y, 4 + 24 * p + 4), U32At(x, 4 + 24 * p + 4) + 3) << p;
        EXPECT_EQ(U32At(y, 4 + 24 * p + 20), U32At(x, 4 + 24 * p + 20) + 3) << p;
      }
    } else if (tag == "smpl") {
      EXPECT_EQ(U32At(y, 36 + 8), U32At(x, 36 + 8) + 3);
      EXPECT_EQ(U32At(y, 36 + 12), U32At(x, 36 + 12) + 3);
    } else if (tag == "PEAK") {
      EXPECT_EQ(U32At(y, 12), U32At(x, 12) + 3);
    } else if (tag != "data") {
      EXPECT_EQ(x, y) << tag << " as without the lead-in (a region's length included)";
    }
  }
  for (const auto& view : {testing_support::FfprobeView(led), testing_support::SoxView(led), testing_support::SoundfileView(led)})
    if (view) {
      EXPECT_EQ(view->Frames, 1013u);
    }
}

// A copy in which no frame changes (a take synced to a camera whose clock
// agrees with the recorder's, started on a picture frame): every sample as
// it was after the lead-in, every position moved on by the lead-in alone,
// and a history that says nothing was repeated or left out.
TEST(LeadInTest, ACopyOfNoEditIsTheSourceAfterItsLeadIn) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav")), output = dir.filePath(QStringLiteral("out.wav"));
  testing_support::WriteFile(source, Broadcast().Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  wave::TCopyOptions options;
  options.LeadInFrames = 3;
  wave::WriteCorrectedWave(info, source, output, wave::PlanUnchanged(info), "+0 frames", {}, {}, options);
  const Bytes in = ReadFile(source), out = ReadFile(output);
  EXPECT_EQ(U32At(out, 40), 1003u * 2);
  EXPECT_EQ(Bytes(out.begin() + 44, out.begin() + 50), Bytes(6, 0));
  const Bytes data = NumberedFrames(1000, 2);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 50)) << "every sample as it was";
  const auto body = [&](const std::string& tag) {
    const testing_support::TFoundChunk chunk = FindChunk(out, tag);
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8),
                 out.begin() + static_cast<std::ptrdiff_t>(chunk.Offset + 8 + chunk.Size));
  };
  const Bytes cue = body("cue ");
  const std::uint32_t points[] = {103, 253, 1002};
  for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(U32At(cue, 4 + 24 * p + 20), points[p]) << p;
  const Bytes smpl = body("smpl");
  EXPECT_EQ(U32At(smpl, 36 + 8), 103u);
  EXPECT_EQ(U32At(smpl, 36 + 12), 202u);
  EXPECT_EQ(U32At(body("PEAK"), 12), 1002u);
  EXPECT_EQ(U32At(body("fact"), 0), 1003u);
  const Bytes bext = body("bext");
  EXPECT_EQ(std::string(bext.begin() + 602, bext.end()),
            std::string(kHistory) + "A=PCM,F=1000,W=16,M=mono,T=varnelo +0 frames: no frame repeated or left out\r\n");
  for (const auto& view : {testing_support::FfprobeView(output), testing_support::SoxView(output), testing_support::SoundfileView(output)})
    if (view) {
      EXPECT_EQ(view->Frames, 1003u);
    }
}

// Silence in the copy's own coding: 0x80 for 8-bit PCM; no lead-in for a
// coding whose silence is not known (A-law), which callers check first.
TEST(LeadInTest, SilenceIsTheCodingsOwn) {
  QTemporaryDir dir;
  TWaveFixture w;
  w.Channels = 2;
  w.SampleRate = 1000;
  w.BitsPerSample = 8;
  w.BlockAlign = 2;
  w.ByteRate = 2000;
  w.Data = Bytes(200, 0x11);
  const QString source = dir.filePath(QStringLiteral("u8.wav"));
  testing_support::WriteFile(source, w.Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  ASSERT_EQ(wave::SilenceByte(info), std::optional<std::uint8_t>(0x80));
  wave::TCopyOptions options;
  // 3000 bytes of silence: more than the writer copies into its staging
  // buffer, so written from memory of its own that must outlive the write.
  options.LeadInFrames = 1500;
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  wave::WriteCorrectedWave(info, source, output, 10, {}, {}, options);
  const Bytes out = ReadFile(output);
  EXPECT_EQ(Bytes(out.begin() + 44, out.begin() + 44 + 3000), Bytes(3000, 0x80));
  EXPECT_EQ(out[44 + 3000], 0x11);

  w.FormatTag = 6;  // A-law
  w.Data = Bytes(200, 0xD5);
  testing_support::WriteFile(source, w.Build());
  const wave::TWaveInfo alaw = wave::ReadWaveInfo(source);
  EXPECT_FALSE(wave::SilenceByte(alaw).has_value());
  EXPECT_THROW(wave::WriteCorrectedWave(alaw, source, output, 10, {}, {}, options), std::invalid_argument);
}

TEST(BroadcastTest, PlainCopyHasOnlyTheHeaderAndTheData) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  testing_support::WriteFile(source, Broadcast().Build());
  wave::TCopyOptions plain;
  plain.Plain = true;
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, output, 10, {}, {}, plain);
  const Bytes out = ReadFile(output);
  EXPECT_EQ(out.size(), 44u + 2020u);
  EXPECT_EQ(U32At(out, 4), 36u + 2020u);
}

// A non-PCM copy has its fact chunk in the header: the source's is not repeated.
TEST(BroadcastTest, FactIsNotRepeatedAfterTheData) {
  QTemporaryDir dir;
  TWaveFixture w = Broadcast();
  w.FormatTag = 3;
  w.BitsPerSample = 16;  // no float of 16 bits exists, but the layout is what counts
  w.FmtExtension = {0, 0};
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  testing_support::WriteFile(source, w.Build());
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, output, 10);
  const Bytes out = ReadFile(output);
  int facts = 0;
  for (const auto& chunk : ListChunks(out)) facts += chunk.Tag == "fact";
  EXPECT_EQ(facts, 1);
  EXPECT_EQ(U32At(out, FindChunk(out, "fact").Offset + 8), 1010u);
}

}  // namespace

namespace {

// ---- bext's CodingHistory ---------------------------------------------------------

struct HistoryCase {
  friend std::ostream& operator<<(std::ostream& os, const HistoryCase& c) { return os << c.name; }
  const char* name;
  std::string history;   // the bytes after the fixed fields, as the source has them
  std::string expected;  // after the fixed fields in the copy
};

class HistoryTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTest, NewLineFollowsTheHistoryText) {
  const HistoryCase& c = GetParam();
  const Bytes bext = Text(std::string(602, 'f') + c.history);
  const QByteArray body = wave::CorrectedBext(bext, "NEW\r\n");
  ASSERT_GE(body.size(), 602);
  EXPECT_EQ(std::string(body.constData(), 602), std::string(602, 'f'));
  EXPECT_EQ(std::string(body.constData() + 602, static_cast<std::size_t>(body.size() - 602)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryTest,
    testing::Values(HistoryCase{"Empty", "", "NEW\r\n"},
                    HistoryCase{"NulPadding", std::string("A=PCM\r\n\0\0\0\0", 11), "A=PCM\r\nNEW\r\n"},
                    // A recorder's bytes after the NUL are no history: readers stop there.
                    HistoryCase{"GarbageAfterNul", std::string("A=PCM,F=48000\r\n\0\x81\xFF" "junk\x01", 21),
                                "A=PCM,F=48000\r\nNEW\r\n"},
                    HistoryCase{"NulFirst", std::string("\0garbage", 8), "NEW\r\n"},
                    HistoryCase{"BareLf", "A=PCM\n", "A=PCM\r\nNEW\r\n"},
                    HistoryCase{"NoLineEnd", "A=PCM", "A=PCM\r\nNEW\r\n"}),
    [](const testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

// A copy given a new start on a camera's timecode: the bext's TimeReference
// and every copy of it in the iXML follow, and nothing else moves.
TEST(TimeStampTest, TheBextTakesTheNewTimeReference) {
  std::vector<std::uint8_t> bext(602, 'f');
  const QByteArray body = wave::CorrectedBext(bext, "NEW\r\n", 0x0000000123456789ULL);
  ASSERT_EQ(body.size(), 607);
  // Its two little-endian halves, low first, at byte 338.
  EXPECT_EQ(QByteArray(body.constData() + 338, 8), QByteArray("\x89\x67\x45\x23\x01\x00\x00\x00", 8));
  EXPECT_EQ(std::string(body.constData(), 338), std::string(338, 'f'));
  EXPECT_EQ(std::string(body.constData() + 346, 256), std::string(256, 'f'));
}

struct IxmlCase {
  friend std::ostream& operator<<(std::ostream& os, const IxmlCase& c) { return os << c.name; }
  const char* name;
  std::string source;
  std::optional<std::string> expected;  // nothing: the chunk stays as it is
};

class IxmlTest : public testing::TestWithParam<IxmlCase> {};

// TimeReference 0x123456789 (4886718345) at 48 kHz, on 29.97 drop-frame.
TEST_P(IxmlTest, CopiesOfTheTimeReferenceFollow) {
  const IxmlCase& c = GetParam();
  const wave::TTimeStamp stamp{0x123456789ULL, "timecode from A.MOV", 48000, "30000/1001", "DF"};
  const std::optional<QByteArray> stamped =
      wave::StampedIxml(std::vector<std::uint8_t>(c.source.begin(), c.source.end()), stamp);
  ASSERT_EQ(stamped.has_value(), c.expected.has_value());
  if (stamped) {
    EXPECT_EQ(stamped->toStdString(), *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IxmlTest,
    testing::Values(
        IxmlCase{"RecorderFields",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n  <SCENE>Szene 12 – außen</SCENE>\n"
                 "  <SPEED>\n    <TIMECODE_RATE>25/1</TIMECODE_RATE>\n    <TIMECODE_FLAG>NDF</TIMECODE_FLAG>\n"
                 "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
                 "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>172800000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
                 "    <TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n  </SPEED>\n"
                 "  <BEXT><BWF_TIME_REFERENCE_LOW>172800000</BWF_TIME_REFERENCE_LOW>"
                 "<BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH></BEXT>\n</BWFXML>\n",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n  <SCENE>Szene 12 – außen</SCENE>\n"
                 "  <SPEED>\n    <TIMECODE_RATE>30000/1001</TIMECODE_RATE>\n    <TIMECODE_FLAG>DF</TIMECODE_FLAG>\n"
                 "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
                 "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>591751049</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
                 "    <TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n  </SPEED>\n"
                 "  <BEXT><BWF_TIME_REFERENCE_LOW>591751049</BWF_TIME_REFERENCE_LOW>"
                 "<BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH></BEXT>\n</BWFXML>\n"},
        // Recorders pad the chunk with NULs; an empty field is filled.
        IxmlCase{"PaddingAndEmptyField",
                 std::string("<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE/><TIMECODE_FLAG></TIMECODE_FLAG></SPEED></BWFXML>\0\0\0", 87),
                 std::string("<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE/><TIMECODE_FLAG>DF</TIMECODE_FLAG></SPEED></BWFXML>\0\0\0", 89)},
        // A field written with a character reference is left as it is.
        IxmlCase{"EntityLeftAlone", "<BWFXML><TIMECODE_FLAG>&#78;DF</TIMECODE_FLAG><TIMESTAMP_SAMPLE_RATE>44100</TIMESTAMP_SAMPLE_RATE></BWFXML>",
                 "<BWFXML><TIMECODE_FLAG>&#78;DF</TIMECODE_FLAG><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></BWFXML>"},
        IxmlCase{"NoneOfTheFields", "<BWFXML><SCENE>1</SCENE></BWFXML>", std::nullopt},
        IxmlCase{"NotWellFormed", "<BWFXML><TIMESTAMP_SAMPLE_RATE>44100</BWFXML>", std::nullopt},
        IxmlCase{"NotUtf8", "<BWFXML><NOTE>\xE9t\xE9</NOTE><TIMESTAMP_SAMPLE_RATE>44100</TIMESTAMP_SAMPLE_RATE></BWFXML>",
                 std::nullopt}),
    [](const testing::TestParamInfo<IxmlCase>& info) { return info.param.name; });

// Every marker kind at the edges: a position at 0, on an edit, on the last
// frame and past the end, through the chunk-rule table's layouts.
struct RecordCase {
  friend std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.name; }
  const char* name;
  std::int32_t n;                       // on 10 frames at 1000 Hz: edits on 2, 5 and 9
  std::vector<std::uint32_t> cueFrames;  // 0, an edit (5), the last frame (9), past the end (12)
  std::uint32_t loopStart, loopEnd;      // of the loop 3-9
};

class RecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, MarkersLandOnTheirFrames) {
  const RecordCase& c = GetParam();
  const wave::TEditFrames edits(PlanCorrection(Counts(1000, 2, 10), c.n));
  const wave::TChunkInfo cueChunk{wave::kCueTag, 0, 0, {}};
  const wave::TRecordLayout& cue = *wave::RuleFor(cueChunk).Layout;
  const std::uint32_t positions[] = {0, 5, 9, 12};
  for (std::size_t i = 0; i < 4; ++i) {
    Bytes point = U32s({1, positions[i], 0x61746164, 0, 0, positions[i]});
    wave::MoveRecord(point.data(), cue, edits, wave::TByteOrder::Little);
    EXPECT_EQ(U32At(point, 4), c.cueFrames[i]) << positions[i];
    EXPECT_EQ(U32At(point, 20), c.cueFrames[i]) << positions[i];
  }
  const wave::TRecordLayout& smpl = *wave::RuleFor({wave::kSmplTag, 0, 0, {}}).Layout;
  Bytes loop = U32s({0, 0, 3, 9, 0, 0});
  wave::MoveRecord(loop.data(), smpl, edits, wave::TByteOrder::Little);
  EXPECT_EQ(U32At(loop, 8), c.loopStart);
  EXPECT_EQ(U32At(loop, 12), c.loopEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordTest,
    testing::Values(
        // Frame 5 is written twice (at 6 and 7), the last frame at 11 and 12.
        RecordCase{"Lengthen", 3, {0, 6, 11, 15}, 4, 12},
        // Frame 5 goes: its point lands on frame 6 (at 4); the last frame
        // goes with nothing after it: its point lands on the copy's last (6).
        RecordCase{"Shorten", -3, {0, 4, 6, 9}, 2, 6}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A sampler's whole-file loop and a loop ending on an edit, read back by
// libsndfile: the loops hold the same frames, their repeats included, and
// no frame from outside.
TEST(LoopReadBackTest, LibsndfileFindsTheLoopsOnTheirFrames) {
  QTemporaryDir dir;
  TWaveFixture w = MonoAt1000Hz(10, 2);
  // Two loops: 0-9 (the whole file) and 3-5 (ending on edit frame 5).
  w.AfterData = {{"smpl", Cat({U32s({0, 0, 1000000, 60, 0, 0, 0, 2, 0}), U32s({0, 0, 0, 9, 0, 0}),
                               U32s({1, 0, 3, 5, 0, 0})})}};
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  testing_support::WriteFile(source, w.Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  if (!testing_support::SndfileLoops(source)) return;  // the test has failed: no libsndfile
  ASSERT_EQ(*testing_support::SndfileLoops(source),
            (std::vector<testing_support::TLoop>{{0, 10}, {3, 6}}))
      << "libsndfile reads a loop's end as the frame after it";
  // 10 frames, edits on 2, 5 and 9.
  const struct {
    std::int32_t n;
    std::vector<testing_support::TLoop> loops;
  } cases[] = {
      // Frames 2, 5 and 9 twice: the whole loop is the whole copy (13
      // frames); 3-5 is at 4-7, frame 5's both copies.
      {3, {{0, 13}, {4, 8}}},
      // Frames 2, 5 and 9 left out: the whole copy (7 frames); 3-5 keeps 3
      // and 4 (at 2-3).
      {-3, {{0, 7}, {2, 4}}},
  };
  for (const auto& c : cases) {
    const QString output = dir.filePath(QStringLiteral("out%1.wav").arg(c.n));
    wave::WriteCorrectedWave(info, source, output, c.n);
    EXPECT_EQ(*testing_support::SndfileLoops(output), c.loops) << c.n;
  }
}

}  // namespace

namespace {

// One row for each rule of the chunk table, read back from a copy: a chunk
// after the data of 1000 frames (16-bit mono at 1000 Hz), corrected by
// +10 ms (frames 99, 199 ... 999 repeated).
struct RuleCase {
  friend std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }
  const char* name;
  std::string id;
  Bytes body;
  std::optional<Bytes> copied;  // the body in the copy; none: dropped
};

class ChunkRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(ChunkRuleTest, CopyHoldsWhatTheRuleSays) {
  const RuleCase& c = GetParam();
  QTemporaryDir dir;
  TWaveFixture w = MonoAt1000Hz(1000, 2);
  w.AfterData = {{c.id, c.body}};
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  testing_support::WriteFile(source, w.Build());
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, output, 10);
  const Bytes out = ReadFile(output);
  const auto chunks = ListChunks(out);
  const auto found = std::find_if(chunks.begin(), chunks.end(), [&](const auto& chunk) { return chunk.Tag == c.id; });
  if (!c.copied) {
    EXPECT_EQ(found, chunks.end()) << c.id << " should be dropped";
    return;
  }
  ASSERT_NE(found, chunks.end()) << c.id << " should be in the copy";
  const Bytes body(out.begin() + static_cast<std::ptrdiff_t>(found->Offset + 8),
                   out.begin() + static_cast<std::ptrdiff_t>(found->Offset + 8 + found->Size));
  EXPECT_EQ(body, *c.copied);
}

Bytes WithHistory(Bytes bext, const std::string& line) {
  bext.insert(bext.end(), line.begin(), line.end());
  return bext;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkRuleTest,
    testing::Values(
        RuleCase{"Junk", "JUNK", Bytes(8, 0), std::nullopt}, RuleCase{"LowerJunk", "junk", Bytes(8, 0), std::nullopt},
        RuleCase{"Pad", "PAD ", Bytes(8, 0), std::nullopt}, RuleCase{"LowerPad", "pad ", Bytes(8, 0), std::nullopt},
        RuleCase{"Filler", "FLLR", Bytes(8, 0), std::nullopt}, RuleCase{"LowerFiller", "filr", Bytes(8, 0), std::nullopt},
        RuleCase{"Md5", "MD5 ", Bytes(16, 1), std::nullopt}, RuleCase{"Levels", "levl", Bytes(8, 2), std::nullopt},
        RuleCase{"Regions", "regn", Bytes(8, 3), std::nullopt}, RuleCase{"Ds64", "ds64", Bytes(28, 0), std::nullopt},
        // A point at 250 (2 edits before it) and at 999 (an edit, repeated: its first copy at 1008).
        RuleCase{"Cue", "cue ", Cat({U32s({2}), U32s({1, 250, 0x61746164, 0, 0, 250}), U32s({2, 999, 0x61746164, 0, 0, 999})}),
                 Cat({U32s({2}), U32s({1, 252, 0x61746164, 0, 0, 252}), U32s({2, 1008, 0x61746164, 0, 0, 1008})})},
        // A loop 0-999: the whole copy, 1010 frames, ends on 1009.
        RuleCase{"Sampler", "smpl", Cat({U32s({0, 0, 1000000, 60, 0, 0, 0, 1, 0}), U32s({0, 0, 0, 999, 0, 0})}),
                 Cat({U32s({0, 0, 1000000, 60, 0, 0, 0, 1, 0}), U32s({0, 0, 0, 1009, 0, 0})})},
        RuleCase{"Peak", "PEAK", Cat({U32s({1, 0}), U32s({0x3F000000, 500})}), Cat({U32s({1, 0}), U32s({0x3F000000, 505})})},
        RuleCase{"Fact", "fact", U32s({1000}), U32s({1010})},
        // A labelled text whose cue point the file lacks: nothing to count
        // from, so its length stays (with the point, BroadcastTest moves it).
        RuleCase{"LabelledTexts", "LIST", Cat({Text("adtl"), SubChunk("ltxt", Cat({U32s({1, 100}), Text("rgn "), Bytes(8, 0)}))}),
                 Cat({Text("adtl"), SubChunk("ltxt", Cat({U32s({1, 100}), Text("rgn "), Bytes(8, 0)}))})},
        RuleCase{"Broadcast", "bext", Bytes(602, 0),
                 WithHistory(Bytes(602, 0), "A=PCM,F=1000,W=16,M=mono,T=varnelo +10 ms: 10 frames repeated\r\n")},
        RuleCase{"Unknown", "zzzz", Text("odd"), Text("odd")}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

}  // namespace
