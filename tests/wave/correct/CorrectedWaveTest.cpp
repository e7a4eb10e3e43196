// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "tests/FileSizeLimit.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveHeader.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/QStringPrinter.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/correct/CopyNames.h"
#include "wave/correct/CorrectedHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::LoadedPcm;
using testing_support::NumberedFrames;
using testing_support::ReadFile;
using testing_support::TWaveFixture;
using testing_support::U16At;
using testing_support::U32At;
using testing_support::WriteFile;
using wave::MakeCorrectedName;
using wave::PlanCorrection;
using wave::TWaveHeader;
using wave::WriteCorrectedWave;

TWaveFixture Pcm(std::uint32_t rate, std::uint16_t blockAlign, Bytes data) {
  TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = rate;
  w.BlockAlign = blockAlign;
  w.BitsPerSample = static_cast<std::uint16_t>(8 * blockAlign);
  w.ByteRate = rate * blockAlign;
  w.Data = std::move(data);
  return w;
}

// A source in a temporary folder, loaded as the window would load it.
class CopyTest : public testing::Test {
protected:
  void Load(const TWaveFixture& w) {
    source_ = w.Build();
    WriteFile(SourcePath(), source_);
    info_ = wave::ReadWaveInfo(SourcePath());
  }
  QString SourcePath() const { return dir_.filePath(QStringLiteral("in.wav")); }
  QString OutputPath(std::int32_t n) const { return MakeCorrectedName(dir_.path() + u'/', SourcePath(), n).Display(); }
  Bytes Correct(std::int32_t n, const wave::TProgressCallback& progress = {}) {
    WriteCorrectedWave(info_, SourcePath(), OutputPath(n), n, progress);
    return ReadFile(OutputPath(n));
  }
  std::vector<std::string> Files() const { return ListFiles(dir_.path()); }

  QTemporaryDir dir_;
  Bytes source_;
  wave::TWaveInfo info_;
};

// ---- Naming ---------------------------------------------------------------

struct NameCase {
  friend std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }
  const char* name;
  const char16_t* folder;
  const char16_t* source;
  std::int32_t n;
  const char16_t* expected;
};

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, FolderPlusSourceNamePlusCorrection) {
  const NameCase& c = GetParam();
  EXPECT_EQ(MakeCorrectedName(QString::fromUtf16(c.folder), QString::fromUtf16(c.source), c.n),
            QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameTest,
    testing::Values(
        NameCase{"Shorten", u"/snd/", u"/in/take1.wav", -250, u"/snd/take1 (-250ms).wav"},
        NameCase{"OnlyLastExtensionRemoved", u"/snd/", u"/in/a.b.wav", 40, u"/snd/a.b (40ms).wav"},
        NameCase{"CapitalExtension", u"/snd/", u"/in/A.WAV", 5, u"/snd/A (5ms).wav"},
        NameCase{"NoExtension", u"/snd/", u"/in/take", 5, u"/snd/take (5ms).wav"},
        NameCase{"EmptyFolderIsRelative", u"", u"/in/take1.wav", 1, u"take1 (1ms).wav"},
        NameCase{"Root", u"/", u"/in/take1.wav", 1, u"/take1 (1ms).wav"},
        NameCase{"Japanese", u"/音声/", u"/音声/テイク.wav", -3, u"/音声/テイク (-3ms).wav"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// ---- The counts and the refusals -------------------------------------------


wave::TWaveInfo WithCoding(wave::TWaveInfo info, std::uint16_t formatTag, std::uint16_t channels,
                           std::uint16_t bits) {
  info.Header.FormatTag = formatTag;
  info.Header.Channels = channels;
  info.Header.BitsPerSample = bits;
  return info;
}

struct PlanCase {
  friend std::ostream& operator<<(std::ostream& os, const PlanCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint32_t dataSize;
  std::int32_t n;
  std::uint64_t k, s, newSize, partial;
};

class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, Counts) {
  const PlanCase& c = GetParam();
  const wave::TCorrectionPlan p = PlanCorrection(LoadedPcm(c.rate, c.blockAlign, c.dataSize), c.n);
  EXPECT_EQ(p.Lengthen, c.n >= 0);
  EXPECT_EQ(p.K, c.k);
  EXPECT_EQ(p.S, c.s);
  EXPECT_EQ(p.NewSize, c.newSize);
  EXPECT_EQ(p.Partial, c.partial);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanTest,
    testing::Values(
        PlanCase{"Mono8BitLonger", 8000, 1, 80000, 100, 800, 100, 80800, 0},
        PlanCase{"Mono8BitShorter", 8000, 1, 80000, -100, 800, 99, 79200, 0},
        PlanCase{"StereoLonger", 44100, 4, 1764000, 25, 1100, 400, 1768400, 0},
        PlanCase{"StereoShorter", 44100, 4, 1764000, -25, 1100, 399, 1759600, 0},
        // 44 frames per ms at 44.1 kHz: a second adds 44 000 frames.
        PlanCase{"OneSecondAt44100", 44100, 4, 1764000, 1000, 44000, 10, 1940000, 0},
        PlanCase{"PartialFrame", 44100, 4, 1764003, 25, 1100, 400, 1768403, 3},
        // All but one frame left out: every edit is next to the one before.
        PlanCase{"ShortenToOneFrame", 1000, 2, 11, -4, 4, 0, 3, 1}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

struct RefusalCase {
  friend std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }
  const char* name;
  wave::TWaveInfo header;
  std::int32_t n;
  std::function<void(const wave::TWaveInfo&, std::int32_t)> expectRaise;
};

template <typename Error>
std::function<void(const wave::TWaveInfo&, std::int32_t)> Raises() {
  return [](const wave::TWaveInfo& h, std::int32_t n) { EXPECT_THROW(PlanCorrection(h, n), Error); };
}

class PlanRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PlanRefusalTest, RefusesBeforeAnyFile) {
  GetParam().expectRaise(GetParam().header, GetParam().n);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanRefusalTest,
    testing::Values(
        RefusalCase{"ZeroCorrection", LoadedPcm(44100, 4, 1764000), 0, Raises<platform::EDivByZero>()},
        RefusalCase{"NoFileLoaded", wave::TWaveInfo{}, 250, Raises<platform::EDivByZero>()},
        RefusalCase{"RateBelow1000Hz", LoadedPcm(999, 1, 1000), 250, Raises<platform::EDivByZero>()},
        RefusalCase{"ZeroBlockAlign", LoadedPcm(44100, 0, 1764000), 25, Raises<platform::EDivByZero>()},
        RefusalCase{"LengthenPastAllFrames", LoadedPcm(1000, 2, 10000), 5001, Raises<wave::ECorrectionBeyondSource>()},
        RefusalCase{"ShortenPastAllFrames", LoadedPcm(1000, 2, 10000), -5001,
                    Raises<wave::ECorrectionBeyondSource>()},
        // No frame would remain: a data chunk of nothing is no copy.
        RefusalCase{"ShortenByAllFrames", LoadedPcm(1000, 2, 11), -5, Raises<wave::ECorrectionBeyondSource>()},
        RefusalCase{"MostNegativeCorrection", LoadedPcm(44100, 4, 0xFFFFFFF0), INT32_MIN,
                    Raises<platform::ERangeError>()},
        // IMA ADPCM: 1024-byte blocks of 2041 samples each; no frames to move.
        RefusalCase{"ImaAdpcmBlocks", WithCoding(LoadedPcm(44100, 1024, 1024000), 0x0011, 2, 4), 1,
                    Raises<wave::EPackedCoding>()},
        RefusalCase{"UnknownCodingWithBlocks", WithCoding(LoadedPcm(8000, 65, 65000), 0x0031, 1, 0), 1,
                    Raises<platform::ERangeError>()}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- Known copies, byte by byte -----------------------------------------------

struct Span {
  std::size_t outAt, sourceAt, length;  // out[outAt..+length) == source[sourceAt..+length)
};

struct ExampleCase {
  friend std::ostream& operator<<(std::ostream& os, const ExampleCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint32_t dataSize;
  std::int32_t n;
  std::uint32_t newSize;
  std::vector<Span> spans;
};

class KnownCopyTest : public CopyTest, public testing::WithParamInterface<ExampleCase> {};

TEST_P(KnownCopyTest, MatchesAtTheDescribedPlaces) {
  const ExampleCase& c = GetParam();
  Load(Pcm(c.rate, c.blockAlign, NumberedFrames(c.dataSize / c.blockAlign, c.blockAlign)));
  const Bytes out = Correct(c.n);
  ASSERT_EQ(out.size(), 44u + c.newSize);
  EXPECT_EQ(U32At(out, 4), c.newSize + 36);
  EXPECT_EQ(U32At(out, 40), c.newSize);
  for (const Span& s : c.spans) {
    const Bytes got(out.begin() + s.outAt, out.begin() + s.outAt + s.length);
    const Bytes want(source_.begin() + s.sourceAt, source_.begin() + s.sourceAt + s.length);
    EXPECT_EQ(got, want) << "output bytes from " << s.outAt << " should be source bytes from "
                         << s.sourceAt;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownCopyTest,
    testing::Values(
        // Copy 44-143, repeat 143, copy 144-243, repeat 243, ...; the last
        // step repeats byte 80043.
        ExampleCase{"Mono8BitLonger", 8000, 1, 80000, 100, 80800,
                    {{44, 44, 100}, {144, 143, 1}, {145, 144, 100}, {245, 243, 1},
                     {80743, 79944, 100}, {80843, 80043, 1}}},
        // Copy 44-142, skip 143, copy 144-242, skip 243, ...
        ExampleCase{"Mono8BitShorter", 8000, 1, 80000, -100, 79200,
                    {{44, 44, 99}, {143, 144, 99}, {242, 244, 99}, {79145, 79944, 99}}},
        // 1100 edits over 441 000 frames, 400.9 apart: frame 399 twice, then
        // frames 400-800 (the next edit), ...; the last run, frames
        // 440599-440999 after 1099 edits, ends with the last frame twice.
        ExampleCase{"StereoLonger", 44100, 4, 1764000, 25, 1768400,
                    {{44, 44, 1600}, {1644, 1640, 4}, {1648, 1644, 1604}, {1766836, 1762440, 1604},
                     {1768440, 1764040, 4}}},
        // Frame 399 left out, then frames 400-799; the last run, frames
        // 440599-440998, ends the copy: the last frame is left out.
        ExampleCase{"StereoShorter", 44100, 4, 1764000, -25, 1759600,
                    {{44, 44, 1596}, {1640, 1644, 1600}, {1758044, 1762440, 1600}}}),
    [](const testing::TestParamInfo<ExampleCase>& info) { return info.param.name; });

// ---- Every byte, across block boundaries ---------------------------------------

// The copy frame by frame, as its definition says: K edits spread along
// the line from the first frame to the last, frame f edited where a
// multiple of the frame count T lies in [(f + 1) K, (f + 2) K) (counted here
// with a running remainder); an edited frame written twice (lengthening) or
// left out (shortening); then the partial frame's bytes as they are.
Bytes ExpectedData(const Bytes& data, std::size_t frame, std::uint64_t k, bool lengthen) {
  const std::uint64_t total = data.size() / frame;
  Bytes out;
  auto put = [&](std::uint64_t f) {
    out.insert(out.end(), data.begin() + f * frame, data.begin() + (f + 1) * frame);
  };
  std::uint64_t remainder = k - 1;  // (f + 1) K - 1 mod T, before frame f
  for (std::uint64_t f = 0; f < total; ++f) {
    remainder += k;
    const bool edited = remainder >= total;
    if (edited) remainder -= total;
    if (!edited || lengthen) put(f);
    if (edited && lengthen) put(f);
  }
  out.insert(out.end(), data.begin() + total * frame, data.end());
  return out;
}

struct RoundCase {
  friend std::ostream& operator<<(std::ostream& os, const RoundCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint64_t frames;
  std::size_t partial;
  std::int32_t n;
};

class EveryByteTest : public CopyTest, public testing::WithParamInterface<RoundCase> {};

TEST_P(EveryByteTest, DataIsTheFrameByFrameCopy) {
  const RoundCase& c = GetParam();
  Load(Pcm(c.rate, c.blockAlign, NumberedFrames(c.frames, c.blockAlign, c.partial)));
  const Bytes out = Correct(c.n);
  const Bytes data(source_.begin() + 44, source_.begin() + 44 + info_.Header.DataSize);
  const std::uint64_t k = std::uint64_t{c.rate / 1000} * static_cast<std::uint64_t>(std::abs(c.n));
  const Bytes expected = ExpectedData(data, c.blockAlign, k, c.n > 0);
  // Data of odd length is followed by a zero pad byte, which the RIFF size counts.
  const std::size_t pad = expected.size() % 2;
  ASSERT_EQ(out.size(), 44 + expected.size() + pad);
  EXPECT_EQ(U32At(out, 40), expected.size());
  EXPECT_EQ(U32At(out, 4), 36 + expected.size() + pad);
  if (pad) {
    EXPECT_EQ(out.back(), 0);
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 44))
      << "first difference at output byte "
      << 44 + (std::mismatch(expected.begin(), expected.end(), out.begin() + 44).first - expected.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryByteTest,
    testing::Values(
        // Several MiB with frame sizes that do not divide the copy's blocks.
        RoundCase{"Stereo24BitLonger", 48000, 6, 400000, 0, 7},
        RoundCase{"Stereo24BitShorter", 48000, 6, 400000, 0, -7},
        RoundCase{"Mono24BitLongerWithPartialFrame", 44100, 3, 700001, 2, 1},
        RoundCase{"Mono24BitShorterWithPartialFrame", 44100, 3, 700001, 2, -1},
        RoundCase{"FiveChannels16BitShorter", 44100, 10, 300000, 7, -300},
        // Groups of 75 KB: runs long enough to be written straight through.
        RoundCase{"GroupsPastDirectWriteSize", 48000, 6, 600000, 0, 1},
        // Groups larger than the copy's blocks, streamed through.
        RoundCase{"GroupsOfMegabytesLonger", 1000, 2, 1500001, 1, 2},
        RoundCase{"GroupsOfMegabytesShorter", 1000, 2, 1500001, 1, -2},
        // Groups of a few frames, moved by the copy's fixed-size path.
        RoundCase{"TinyGroupsLonger", 44100, 4, 441000, 3, 1000},
        RoundCase{"TinyGroupsShorter", 1000, 4, 100001, 3, -25000},
        RoundCase{"ShortGroupsOfWideFramesLonger", 48000, 24, 200000, 5, 100},
        // One group per frame: every frame doubled.
        RoundCase{"LengthenByAllFrames", 1000, 2, 5000, 0, 5000},
        // S = 0: most edits follow one another; 1 in 1000 frames stays.
        RoundCase{"ShortenAllButOnePerThousand", 1000, 2, 100000, 0, -99900},
        // More frames left out than kept: the copy walks the kept frames,
        // wide ones (24 bytes) and through many input blocks.
        RoundCase{"ShortenMostWideFramesWithPartialFrame", 48000, 24, 200000, 5, -2500},
        RoundCase{"ShortenMostThroughManyBlocks", 1000, 4, 3000001, 3, -2000000},
        // All frames but one left out, and the partial frame kept.
        RoundCase{"ShortenToOneFrame", 1000, 2, 5000, 1, -4999}),
    [](const testing::TestParamInfo<RoundCase>& info) { return info.param.name; });

// ---- The header of the copy -------------------------------------------------

struct HeaderCase {
  friend std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.name; }
  const char* name;
  std::uint16_t formatTag;
  Bytes extension;
  std::uint32_t fmtSize;  // of the copy's format block
  bool fact;              // whether a fact chunk precedes the data
};

class HeaderTest : public CopyTest, public testing::WithParamInterface<HeaderCase> {};

// 48 000 frames of 24-bit stereo, lengthened by 10 ms: 48 480 frames.
TEST_P(HeaderTest, KeepsTheFormatBlockItsCodingNeeds) {
  const HeaderCase& c = GetParam();
  TWaveFixture w = Pcm(48000, 6, NumberedFrames(48000, 6));
  w.FormatTag = c.formatTag;
  w.Channels = 2;
  w.BitsPerSample = 24;
  w.ByteRate = 12345;  // copied as it stands, not recomputed
  w.FmtExtension = c.extension;
  w.BeforeData = {{"LIST", Bytes(10, 'i')}};
  Load(w);
  const Bytes out = Correct(10);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
  ASSERT_EQ(U32At(out, 16), c.fmtSize);
  EXPECT_EQ(U16At(out, 20), c.formatTag);
  EXPECT_EQ(U16At(out, 22), 2);
  EXPECT_EQ(U32At(out, 24), 48000u);
  EXPECT_EQ(U32At(out, 28), 12345u);
  EXPECT_EQ(U16At(out, 32), 6);
  EXPECT_EQ(U16At(out, 34), 24);
  const std::size_t fmtEnd = 20 + c.fmtSize;
  if (c.fmtSize > 16) {
    // The extension as the source had it, or an extension size of 0 where it had none.
    Bytes extension = c.extension.empty() ? Bytes{0, 0} : c.extension;
    EXPECT_EQ(Bytes(out.begin() + 36, out.begin() + static_cast<std::ptrdiff_t>(fmtEnd)), extension);
  }
  std::size_t dataAt = fmtEnd;
  if (c.fact) {
    EXPECT_EQ(std::string(out.begin() + fmtEnd, out.begin() + fmtEnd + 4), "fact");
    EXPECT_EQ(U32At(out, fmtEnd + 4), 4u);
    EXPECT_EQ(U32At(out, fmtEnd + 8), 48480u);
    dataAt += 12;
  }
  EXPECT_EQ(std::string(out.begin() + dataAt, out.begin() + dataAt + 4), "data");
  EXPECT_EQ(U32At(out, dataAt + 4), 48480u * 6);
  // The source's LIST chunk follows the data.
  const std::size_t listAt = dataAt + 8 + 48480u * 6;
  EXPECT_EQ(std::string(out.begin() + listAt, out.begin() + listAt + 4), "LIST");
  EXPECT_EQ(U32At(out, listAt + 4), 10u);
  EXPECT_EQ(out.size(), listAt + 8 + 10);
  EXPECT_EQ(U32At(out, 4), out.size() - 8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderTest,
    testing::Values(
        HeaderCase{"Pcm", 1, {}, 16, false},
        HeaderCase{"PcmWithExtensionSize", 1, {0, 0}, 16, false},
        HeaderCase{"FloatWithoutExtensionSize", 3, {}, 18, true},
        HeaderCase{"Float", 3, {0, 0}, 18, true},
        HeaderCase{"ALaw", 6, {0, 0}, 18, true},
        HeaderCase{"ExtensiblePcm51", 0xFFFE, testing_support::ExtensibleExtension(1, 24, 0x3F), 40, false},
        HeaderCase{"ExtensibleFloat", 0xFFFE, testing_support::ExtensibleExtension(3, 24), 40, true},
        HeaderCase{"AmbisonicPcm", 0xFFFE, testing_support::AmbisonicExtension(24), 40, false}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// ---- Progress -------------------------------------------------------------------

// A big-endian source gives a big-endian copy; its samples move as they are.
TEST_F(CopyTest, RifxCopyStaysBigEndian) {
  TWaveFixture w = Pcm(8000, 4, NumberedFrames(8000, 4));
  w.Form = "RIFX";
  w.Channels = 2;
  w.BitsPerSample = 16;
  w.AfterData.clear();
  Load(w);
  const Bytes out = Correct(100);
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{out.at(at)} << 24 | std::uint32_t{out.at(at + 1)} << 16 |
           std::uint32_t{out.at(at + 2)} << 8 | out.at(at + 3);
  };
  const auto be16 = [&](std::size_t at) { return static_cast<std::uint16_t>(out.at(at) << 8 | out.at(at + 1)); };
  const Bytes expected = ExpectedData(Bytes(source_.begin() + 44, source_.end()), 4, 800, true);
  ASSERT_EQ(out.size(), 44 + expected.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFX");
  EXPECT_EQ(be32(4), 36 + expected.size());
  EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(be32(16), 16u);
  EXPECT_EQ(be16(20), 1);
  EXPECT_EQ(be16(22), 2);
  EXPECT_EQ(be32(24), 8000u);
  EXPECT_EQ(be32(28), 32000u);
  EXPECT_EQ(be16(32), 4);
  EXPECT_EQ(be16(34), 16);
  EXPECT_EQ(be32(40), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 44));
}

// Where the kernel cannot copy between the two file systems (a source in
// memory, the copy on disk), long runs asked to go by the kernel's copy go
// through the copy's own buffers, as they do unasked.
TEST(KernelCopyTest, LongRunsAcrossFileSystems) {
  if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) GTEST_SKIP() << "no /dev/shm";
  QTemporaryDir memory(QStringLiteral("/dev/shm/varnelo-XXXXXX"));
  QTemporaryDir disk;
  TWaveFixture w = Pcm(8000, 4, NumberedFrames(800000, 4));  // 100 s: runs of 400 KB for +1 ms
  const Bytes source = w.Build();
  const QString in = memory.filePath(QStringLiteral("in.wav"));
  WriteFile(in, source);
  const wave::TWaveInfo info = wave::ReadWaveInfo(in);
  for (const std::int32_t n : {1, -1}) {
    for (const std::optional<bool> kernelCopy : {std::optional<bool>{}, std::optional<bool>{true}}) {
      const QString out = disk.filePath(QStringLiteral("out.wav"));
      WriteCorrectedWave(info, in, out, n, {}, {}, wave::TCopyOptions{.KernelCopy = kernelCopy});
      const Bytes expected = ExpectedData(Bytes(source.begin() + 44, source.end()), 4, 8, n > 0);
      const Bytes copy = ReadFile(out);
      ASSERT_EQ(copy.size(), 44 + expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copy.begin() + 44)) << n << (kernelCopy ? " asked" : "");
    }
  }
}

// The copy becomes RF64 exactly when its RIFF size would pass 32 bits; the
// data of odd length counts its pad byte.
// Edits moved off the even line (as a smooth placement moves them) go
// through the same copy as even ones: short runs gathered, middling ones
// from the input buffer, long ones by the kernel's copy (asked for here, as
// on a network share), into the same or another file system. The model: the source's frames in order, each edit
// frame written twice or left out, the edit frames worked out here from
// the line floor((g + 1) T / K) - 1 and the offsets.
TEST(MovedEditsTest, EveryRunLengthOnEitherFileSystem) {
  if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) GTEST_SKIP() << "no /dev/shm";
  QTemporaryDir memory(QStringLiteral("/dev/shm/varnelo-XXXXXX"));
  QTemporaryDir disk;
  const struct {
    const char* name;
    std::uint64_t frames;
    std::int64_t k;        // runs of frames / |k| frames of 4 bytes
    std::int16_t spread;   // the offsets' scale: beyond 127 frames, two bytes an edit
  } cases[] = {
      {"ShortRuns", 20000, 200, 1},        // 100 frames: 400 B, gathered
      {"MiddlingRuns", 40000, 40, 1},      // 1000 frames: 4 KB, from the input buffer
      {"WideOffsets", 40000, 40, 100},     // the same, moved by up to 300 frames
      {"LongRuns", 1200000, 3, 1},         // 400 000 frames: 1.6 MB, by the kernel's copy
  };
  for (const auto& c : cases) {
    const Bytes data = NumberedFrames(c.frames, 4);
    const QString in = memory.filePath(QStringLiteral("in.wav"));
    WriteFile(in, Pcm(1000, 4, data).Build());
    const wave::TWaveInfo info = wave::ReadWaveInfo(in);
    for (const std::int64_t k : {c.k, -c.k}) {
      const wave::TCorrectionPlan plan = wave::PlanFrames(info, k);
      const std::uint64_t count = static_cast<std::uint64_t>(k < 0 ? -k : k);
      std::vector<std::int16_t> offsets(count);
      std::vector<std::uint64_t> frames(count);
      for (std::uint64_t g = 0; g < count; ++g) {
        // -3, +2, -1, ... and the last edit, on the last frame, moved back.
        offsets[g] = static_cast<std::int16_t>(c.spread * (g + 1 == count ? -1 : g % 3 == 0 ? -3 : g % 3 == 1 ? 2 : -1));
        const std::uint64_t even = (g + 1) * c.frames / count - 1;  // no overflow at these sizes
        frames[g] = even + static_cast<std::uint64_t>(static_cast<std::int64_t>(offsets[g]));
      }
      const wave::TEditFrames moved = wave::TEditFrames::Moved(plan, offsets);
      Bytes expected;
      std::size_t next = 0;
      for (std::uint64_t p = 0; p < c.frames; ++p) {
        const bool edited = next < frames.size() && frames[next] == p;
        if (edited) ++next;
        const auto frame = data.begin() + static_cast<std::ptrdiff_t>(4 * p);
        if (!edited || k > 0) expected.insert(expected.end(), frame, frame + 4);
        if (edited && k > 0) expected.insert(expected.end(), frame, frame + 4);
      }
      for (const QTemporaryDir* where : {&memory, &disk}) {
        for (const bool onThread : {false, true}) {
          // Placed on a thread in batches of 7 that wait for one another,
          // so that the copy catches up with the placement and waits too.
          const wave::TEditFrames edits =
              !onThread ? moved : wave::TEditFrames::Placing(plan, 3 * c.spread, [&offsets](wave::TPlacementSink& sink) {
                for (std::size_t at = 0; at < offsets.size(); at += 7) {
                  std::this_thread::sleep_for(std::chrono::microseconds(50));
                  sink.Add(offsets.data() + at, std::min<std::size_t>(7, offsets.size() - at));
                }
              });
          const QString out = where->filePath(QStringLiteral("out.wav"));
          wave::WriteCorrectedWave(info, in, out, edits, "test", {}, {}, wave::TCopyOptions{.KernelCopy = true});
          const Bytes copy = ReadFile(out);
          ASSERT_EQ(copy.size(), 44 + expected.size()) << c.name << " " << k;
          EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copy.begin() + 44))
              << c.name << " " << k << (where == &memory ? " in memory" : " on disk")
              << (onThread ? ", placed on a thread" : "");
          for (std::uint64_t g = 0; g < count; ++g) ASSERT_EQ(edits.At(g), frames[g]) << c.name << " edit " << g;
        }
      }
    }
  }
}

// A placement on a thread that fails part-way fails the copy with its
// error, and no copy is left; one nobody waits for any more ends when the
// last copy of its edits is gone.
TEST(MovedEditsTest, PlacementOnAThreadFailsTheCopyOrEndsWithItsEdits) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.wav"));
  WriteFile(in, Pcm(1000, 4, NumberedFrames(20000, 4)).Build());
  const wave::TWaveInfo info = wave::ReadWaveInfo(in);
  const wave::TCorrectionPlan plan = wave::PlanFrames(info, 200);
  const platform::TPath unreadable(QStringLiteral("track.wav"));
  {
    const wave::TEditFrames edits = wave::TEditFrames::Placing(plan, 0, [&](wave::TPlacementSink& sink) {
      const std::vector<std::int16_t> zeros(100, 0);
      sink.Add(zeros.data(), zeros.size());
      throw platform::EReadError(unreadable, platform::TFileReason::EndedEarly(10, 4));
    });
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    try {
      wave::WriteCorrectedWave(info, in, out, edits, "test");
      ADD_FAILURE() << "the copy succeeded";
    } catch (const platform::EReadError& e) {
      EXPECT_EQ(e.Path().Display(), unreadable.Display());
    }
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_THROW(edits.At(150), platform::EReadError) << "every later question raises it too";
  }
  std::atomic<bool> ended = false;
  {
    const wave::TEditFrames edits = wave::TEditFrames::Placing(plan, 0, [&](wave::TPlacementSink& sink) {
      struct TEnd {
        std::atomic<bool>& Ended;
        ~TEnd() { Ended = true; }
      } end{ended};
      for (;;) sink.Add(nullptr, 0);  // until the edits are let go
    });
  }
  EXPECT_TRUE(ended);
}

TEST(CorrectedHeaderTest, Rf64OnlyPastFourGiB) {
  wave::TWaveInfo info = LoadedPcm(1000, 1, 0xFFFFFF00);
  info.Header.Channels = 1;
  info.Header.BitsPerSample = 8;
  const Bytes riff = wave::MakeCorrectedHeader(info, PlanCorrection(info, 0xDA));  // data 0xFFFFFFDA
  ASSERT_EQ(riff.size(), 44u);
  EXPECT_EQ(std::string(riff.begin(), riff.begin() + 4), "RIFF");
  EXPECT_EQ(U32At(riff, 4), 0xFFFFFFFEu);
  EXPECT_EQ(U32At(riff, 40), 0xFFFFFFDAu);

  const Bytes rf64 = wave::MakeCorrectedHeader(info, PlanCorrection(info, 0xDB));  // data 0xFFFFFFDB and a pad byte
  ASSERT_EQ(rf64.size(), 80u);
  EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
  EXPECT_EQ(U32At(rf64, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(rf64.begin() + 8, rf64.begin() + 16), "WAVEds64");
  EXPECT_EQ(U32At(rf64, 16), 28u);
  const auto u64 = [&](std::size_t at) { return std::uint64_t{U32At(rf64, at)} | std::uint64_t{U32At(rf64, at + 4)} << 32; };
  EXPECT_EQ(u64(20), 0x100000000u + 36);  // RIFF size: 2^32 as plain RIFF, and the ds64 chunk
  EXPECT_EQ(u64(28), 0xFFFFFFDBu);             // data size
  EXPECT_EQ(u64(36), 0xFFFFFFDBu);             // frames
  EXPECT_EQ(U32At(rf64, 44), 0u);              // no table
  EXPECT_EQ(std::string(rf64.begin() + 48, rf64.begin() + 52), "fmt ");
  EXPECT_EQ(U32At(rf64, 52), 16u);
  EXPECT_EQ(std::string(rf64.begin() + 72, rf64.begin() + 76), "data");
  EXPECT_EQ(U32At(rf64, 76), 0xFFFFFFFFu);

  info.Order = wave::TByteOrder::Big;
  EXPECT_THROW(wave::MakeCorrectedHeader(info, PlanCorrection(info, 0xDB)), platform::ERangeError);
}

// IMA ADPCM, 2041 samples in each 1024-byte block of stereo.
TWaveFixture ImaAdpcm(bool withFact) {
  TWaveFixture w;
  w.FormatTag = 0x0011;
  w.BitsPerSample = 4;
  w.BlockAlign = 1024;
  w.ByteRate = 44359;
  w.FmtExtension = {2, 0, 0xF9, 0x07};  // extension size, samples per block
  if (withFact) w.BeforeData = {{"fact", {0x74, 0x7C, 0x28, 0x00}}};  // 2 653 300 frames: 60.2 s
  w.Data = Bytes(1300 * 1024, 0x11);
  return w;
}

TEST_F(CopyTest, BlockCodingIsDescribedButNotCorrected) {
  // The fact chunk's frames, or else the data at its byte rate (30.0 s).
  for (const auto& [fact, time] : {std::pair{true, u"演奏時間:1分0秒"}, std::pair{false, u"演奏時間:0分30秒"}}) {
    Load(ImaAdpcm(fact));
    EXPECT_EQ(wave::MakePlayingTimeText(info_), QString::fromUtf16(time));
    EXPECT_EQ(wave::MakeAttributeText(info_.Header), QStringLiteral("WAV属性:stereo/4bit/44100Hz"));
    try {
      Correct(1);
      FAIL() << "corrected a block coding frame by frame";
    } catch (const wave::EPackedCoding& e) {
      EXPECT_TRUE(e.Coding().contains(QStringLiteral("IMA ADPCM"))) << e.what();
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"in.wav"});
  }
}

struct ProgressCase {
  friend std::ostream& operator<<(std::ostream& os, const ProgressCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t rate;
  std::int32_t n;
  std::uint64_t k;
};

class ProgressTest : public CopyTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, ReportsEachNewPercentageOnce) {
  const ProgressCase& c = GetParam();
  Load(Pcm(c.rate, 2, NumberedFrames(c.rate * 2, 2)));
  std::vector<std::pair<std::uint64_t, int>> calls;
  Correct(c.n, [&](std::uint64_t step, int percent) { calls.emplace_back(step, percent); });
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().first, 1u);
  EXPECT_EQ(calls.back(), std::make_pair(c.k, 100));
  int previous = -1;
  for (const auto& [step, percent] : calls) {
    EXPECT_EQ(percent, static_cast<int>(step * 100 / c.k)) << "step " << step;
    EXPECT_GT(percent, previous) << "step " << step;
    if (step > 1) {
      EXPECT_LT(static_cast<int>((step - 1) * 100 / c.k), percent)
          << "step " << step << " was not the first at " << percent << "%";
    }
    previous = percent;
  }
  if (c.k >= 100) {
    EXPECT_EQ(calls.size(), 101u) << "every percentage from 0 to 100";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest,
                         testing::Values(ProgressCase{"ManySteps", 44100, -25, 1100},
                                         ProgressCase{"FewSteps", 8000, 1, 8},
                                         ProgressCase{"OneStep", 1000, 1, 1}),
                         [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(CopyTest, BlockCallbackFollowsTheWritesInFewSteps) {
  // One step over a few MiB: the block callback still runs as the bytes go.
  Load(Pcm(1000, 2, NumberedFrames(3 << 20, 2)));
  std::vector<std::uint64_t> written;
  std::uint64_t total = 0;
  WriteCorrectedWave(info_, SourcePath(), OutputPath(1), 1, {},
                     [&](std::uint64_t w, std::uint64_t t) {
                       written.push_back(w);
                       total = t;
                     });
  ASSERT_GE(written.size(), 3u);
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  EXPECT_EQ(written.back(), total);
  EXPECT_EQ(total, ReadFile(OutputPath(1)).size());
}

// ---- Failures leave no file behind ----------------------------------------------

class CopyFailureTest : public CopyTest {
protected:
  void SetUp() override {
    Load(Pcm(44100, 4, NumberedFrames(441000, 4)));
    // An earlier copy of the same name, which a failed run must not damage.
    WriteFile(OutputPath(25), earlier_);
    WriteFile(OutputPath(-25), earlier_);
  }
  void ExpectNothingChanged() {
    EXPECT_EQ(Files(), (std::vector<std::string>{"in (-25ms).wav", "in (25ms).wav", "in.wav"}));
    EXPECT_EQ(ReadFile(OutputPath(25)), earlier_);
    EXPECT_EQ(ReadFile(OutputPath(-25)), earlier_);
  }
  const Bytes earlier_ = Bytes(64, 0x77);
};

TEST_F(CopyFailureTest, RefusedCorrectionCreatesNoFile) {
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), OutputPath(0), 0), platform::EDivByZero);
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), OutputPath(-10100), -10100), platform::ERangeError);
  ExpectNothingChanged();
}

TEST_F(CopyFailureTest, MissingSourceOrFolderRaisesAndLeavesNothing) {
  EXPECT_THROW(WriteCorrectedWave(info_, dir_.filePath(QStringLiteral("gone.wav")), OutputPath(25), 25),
               platform::EFOpenError);
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), dir_.filePath(QStringLiteral("no/x.wav")), 25),
               platform::EFCreateError);
  ExpectNothingChanged();
}

TEST_F(CopyFailureTest, FullDiskRaisesWriteError) {
  const int result = testing_support::RunWithFileSizeLimit(256 * 1024, [&] {
    try {
      WriteCorrectedWave(info_, SourcePath(), OutputPath(25), 25);
    } catch (const platform::EWriteError& e) {
      return e.Message().contains(OutputPath(25)) ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(result, 0) << "1: the copy passed, 2: the message lacks the output's name";
  ExpectNothingChanged();
}

// A disk without room for the whole copy fails before any byte is copied:
// the copy's room is reserved first (a tmpfs of 1 MiB for a 1.7 MB copy).
TEST_F(CopyFailureTest, DiskWithoutRoomFailsBeforeCopying) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  QTemporaryDir small;
  if (::mount("tmpfs", small.path().toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  const QString output = small.filePath(QStringLiteral("in (25ms).wav"));
  std::uint64_t blocks = 0;
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), output, 25, {},
                                  [&](std::uint64_t, std::uint64_t) { ++blocks; }),
               platform::EWriteError);
  EXPECT_EQ(blocks, 0u) << "nothing was copied before the refusal";
  EXPECT_TRUE(QDir(small.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  ::umount(small.path().toUtf8().constData());
  ExpectNothingChanged();
}

TEST_F(CopyFailureTest, SourceShrunkSinceLoadRaisesReadError) {
  ASSERT_TRUE(QFile::resize(SourcePath(), 44 + 1000000));
  try {
    WriteCorrectedWave(info_, SourcePath(), OutputPath(-25), -25);
    FAIL() << "copied a source that no longer holds its data";
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.Path(), platform::TPath(SourcePath()));
    EXPECT_EQ(e.Reason().Kind, platform::TFileReason::TKind::EndedEarly) << e.what();
    EXPECT_LT(e.Reason().Got, e.Reason().Wanted);
  }
  ExpectNothingChanged();
}

TEST_F(CopyFailureTest, CallbacksCanAbandonTheCopy) {
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), OutputPath(25), 25,
                                  [](std::uint64_t, int percent) {
                                    if (percent == 50) throw std::runtime_error("closed");
                                  }),
               std::runtime_error);
  EXPECT_THROW(WriteCorrectedWave(info_, SourcePath(), OutputPath(-25), -25, {},
                                  [](std::uint64_t written, std::uint64_t) {
                                    if (written > 0) throw std::runtime_error("interrupted");
                                  }),
               std::runtime_error);
  ExpectNothingChanged();
}

TEST_F(CopyFailureTest, SourceIsNeverChanged) {
  // The source's times set far back, so that any write to it would show.
  const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);
  {
    QFile f(SourcePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
  }
  WriteCorrectedWave(info_, SourcePath(), OutputPath(25), 25);
  WriteCorrectedWave(info_, SourcePath(), OutputPath(-25), -25);
  EXPECT_EQ(ReadFile(SourcePath()), source_);
  EXPECT_EQ(QFileInfo(SourcePath()).lastModified(), past);
  // Each earlier copy replaced by the whole new one: at 44.1 kHz a
  // millisecond is 44 frames, so 1100 of them repeated or left out.
  const Bytes data(source_.begin() + 44, source_.end());
  for (const std::int32_t n : {25, -25}) {
    const Bytes copy = ReadFile(OutputPath(n));
    ASSERT_GE(copy.size(), 44u);
    EXPECT_EQ(Bytes(copy.begin() + 44, copy.end()), ExpectedData(data, 4, 1100, n > 0)) << n;
  }
}

}  // namespace
