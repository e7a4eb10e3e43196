// SPDX-License-Identifier: GPL-3.0-or-later
// One row per kind of malformed file that wave readers meet, each with what
// loading, describing and copying it must do.

#include "platform/Errors.h"
#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"
#include "wave/format/FormatErrors.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::TChunk;
using testing_support::TWaveFixture;

// Runs small WAV images, most of them damaged in one chosen way, through the three steps a user's
// file meets: loading, describing and copying with 1 ms added. Each row names the outcome of every
// step, and exceptions are turned into outcomes so that one test body handles success and refusal
// alike. The info filled in by loading feeds the other two steps, so a refused load ends the test.
// A finished copy is checked for a consistent chunk structure, a refused one for leaving nothing
// behind.
enum class Outcome { Ok, FormatError, DivByZero, RangeError };

std::ostream& operator<<(std::ostream& os, Outcome o) {
  // Indexed by the enumerator's value, so the names must stay in the order of the enum.
  constexpr const char* names[] = {"Ok", "FormatError", "DivByZero", "RangeError"};
  return os << names[static_cast<int>(o)];
}

// Maps the three expected error types to an Outcome. An exception of another type passes through
// and GoogleTest reports it as a failure, so a new kind of refusal can't be mistaken for an
// expected one.
template <typename F>
Outcome OutcomeOf(F&& f) {
  try {
    f();
    return Outcome::Ok;
  } catch (const wave::EWaveFormatError&) {
    return Outcome::FormatError;
  } catch (const platform::EDivByZero&) {
    return Outcome::DivByZero;
  } catch (const platform::ERangeError&) {
    return Outcome::RangeError;
  }
}

// 8 kHz 16-bit stereo, 800 frames, unless a row changes it.
TWaveFixture Base() {
  TWaveFixture w;
  w.SampleRate = 8000;
  // 8000 frames a second x 4 bytes; a row that changes the sample rate leaves this as it is.
  w.ByteRate = 32000;
  w.Data = testing_support::NumberedFrames(800, 4);
  return w;
}

// Wraps a change to the base file in a function that builds the bytes when the test runs. Each
// call starts from a fresh Base(), so rows can't affect one another, and the change is captured by
// value because the function outlives this call.
template <typename Change>
std::function<Bytes()> With(Change change) {
  return [change] {
    TWaveFixture w = Base();
    change(w);
    return w.Build();
  };
}

struct MalformedCase {
  friend std::ostream& operator<<(std::ostream& os, const MalformedCase& c) { return os << c.name; }
  const char* name;
  std::function<Bytes()> file;
  Outcome load;
  // The defaults let a row with a refused load stop there; its later outcomes are not looked at.
  Outcome texts = Outcome::Ok;
  Outcome copy = Outcome::Ok;            // a copy lengthened by 1 ms
  std::optional<std::uint32_t> newSize = std::nullopt;  // its data size, when it is made
  const char16_t* attributes = nullptr;
};

class MalformedFileTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFileTest, EndsInARefusalOrTheDefinedResult) {
  const MalformedCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("in (1ms).wav"));
  testing_support::WriteFile(source, c.file());

  wave::TWaveInfo info;
  // A mismatch must end the test, since info may not have been filled in.
  ASSERT_EQ(OutcomeOf([&] { info = wave::ReadWaveInfo(source); }), c.load);
  if (c.load != Outcome::Ok) return;
  EXPECT_EQ(OutcomeOf([&] { (void)wave::MakePlayingTimeText(info); }), c.texts);
  if (c.attributes) {
    EXPECT_EQ(wave::MakeAttributeText(info.Header), QString::fromUtf16(c.attributes));
  }

  EXPECT_EQ(OutcomeOf([&] { wave::WriteCorrectedWave(info, source, output, 1); }), c.copy);
  if (c.copy == Outcome::Ok) {
    const Bytes out = testing_support::ReadFile(output);
    // The copy's chunk list runs exactly to its end.
    const testing_support::TFoundChunk data = testing_support::FindChunk(out, "data");
    const testing_support::TFoundChunk last = testing_support::ListChunks(out).back();
    // 8 covers the chunk's id and size field, and the last term its pad byte: the PartialFrame
    // row's 3235 data bytes take 8 + 3235 + 1 = 3244.
    EXPECT_EQ(out.size(), last.Offset + 8 + last.Size + last.Size % 2);
    // The RIFF size leaves out the first eight bytes, its own tag and size field.
    EXPECT_EQ(testing_support::U32At(out, 4), out.size() - 8);
    if (c.newSize) {
      EXPECT_EQ(data.Size, *c.newSize);
    }
  } else {
    // The whole folder is listed, so a partly written file under some other name would fail as
    // well.
    EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"in.wav"}) << "a refused copy leaves no file";
  }
}

constexpr std::uint32_t kData = 3200;       // the base file's sample bytes
constexpr std::uint32_t kLonger = kData + 32;  // lengthened by 1 ms: 8 frames of 4 bytes

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedFileTest,
    testing::Values(
        MalformedCase{"WellFormed", With([](TWaveFixture&) {}), Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger,
                      u"WAV属性:stereo/16bit/8000Hz"},
        // Taken as channels x bytes per sample, as players take it.
        MalformedCase{"ZeroBlockAlign", With([](TWaveFixture& w) { w.BlockAlign = 0; }), Outcome::Ok,
                      Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"ZeroBlockAlignAndBits",
                      With([](TWaveFixture& w) {
                        // With both fields zero the fallback, channels x bytes per sample, is zero
                        // too, which leaves no frame size to divide by.
                        w.BlockAlign = 0;
                        w.BitsPerSample = 0;
                      }),
                      Outcome::Ok, Outcome::DivByZero, Outcome::DivByZero},
        MalformedCase{"ZeroChannels", With([](TWaveFixture& w) { w.Channels = 0; }), Outcome::Ok, Outcome::Ok,
                      Outcome::Ok, kLonger, u"WAV属性:0ch/16bit/8000Hz"},
        MalformedCase{"ZeroRate", With([](TWaveFixture& w) { w.SampleRate = 0; }), Outcome::Ok,
                      Outcome::DivByZero, Outcome::DivByZero},
        MalformedCase{"RateBelow1000Hz", With([](TWaveFixture& w) { w.SampleRate = 999; }), Outcome::Ok,
                      Outcome::Ok, Outcome::DivByZero},
        MalformedCase{"SizeNearFourGiB", With([](TWaveFixture& w) { w.StatedDataSize = 0xFFFFFFF0; }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"UnfinishedSize", With([](TWaveFixture& w) { w.StatedDataSize = 0xFFFFFFFF; }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"SizePastTheEnd", With([](TWaveFixture& w) { w.StatedDataSize = 100000; }), Outcome::Ok,
                      Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"SizeZero", With([](TWaveFixture& w) { w.StatedDataSize = 0; }), Outcome::Ok,
                      Outcome::Ok, Outcome::RangeError},
        MalformedCase{"PartialFrame", With([](TWaveFixture& w) { w.Data.resize(kData + 3, 0xEE); }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger + 3},
        MalformedCase{"FrameLargerThanTheData", With([](TWaveFixture& w) { w.BlockAlign = 0xFFFF; }),
                      Outcome::Ok, Outcome::Ok, Outcome::RangeError},
        // A 12-byte format block has no block align nor bits to go by.
        MalformedCase{"FormatBlockShorterThan16",
                      [] {
                        Bytes b = Base().Build();
                        // The low byte of the format chunk's size field; its 16-byte body starts
                        // at offset 20.
                        b[16] = 12;
                        // Removes the last four bytes of that body, block align and bits per
                        // sample, so the data chunk follows directly after the 12 bytes now
                        // stated.
                        b.erase(b.begin() + 32, b.begin() + 36);
                        return b;
                      },
                      Outcome::Ok, Outcome::DivByZero, Outcome::DivByZero},
        // Where the walk breaks, the data tag is searched for from there on.
        MalformedCase{"ChunkSizePastTheEnd",
                      With([](TWaveFixture& w) {
                        // The chunk holds six bytes but claims 0x7FFFFFF0, so stepping over it by
                        // its stated size would land far past the end.
                        w.BeforeData = {TChunk{"LIST", Bytes(6, 'i'), 0x7FFFFFF0}};
                      }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"ControlBytesInAChunkId",
                      With([](TWaveFixture& w) { w.BeforeData = {TChunk{std::string("\x01\x02" "ab", 4), Bytes(6, 'i')}}; }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"ExtensibleBlockCutShort",
                      [] {
                        TWaveFixture w = Base();
                        w.FormatTag = 0xFFFE;
                        w.FmtExtension = testing_support::ExtensibleExtension(1);
                        Bytes b = w.Build();
                        // Offset 50 falls inside the format body, which in the extensible layout
                        // runs from 20 to 60. No data tag is left to find, so loading itself is
                        // refused.
                        b.resize(50);
                        return b;
                      },
                      Outcome::FormatError},
        MalformedCase{"ExtensibleBlockThatLies",
                      With([](TWaveFixture& w) {
                        w.FormatTag = 0xFFFE;
                        // Fills the whole extension with nonsense while the first 16 bytes of the
                        // format stay as in Base(); the copy is expected to come out normally.
                        w.FmtExtension = Bytes(24, 0xAB);
                      }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"HugeFormatBlockSize",
                      [] {
                        Bytes b = Base().Build();
                        // The size becomes 0x00FFFFFF, 16777215 bytes in a file of 3244. The
                        // format fields are intact, and the data is still expected to be found.
                        b[16] = b[17] = b[18] = 0xFF;
                        return b;
                      },
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"OddChunkSize", With([](TWaveFixture& w) { w.BeforeData = {TChunk{"LIST", {'a', 'b', 'c'}}}; }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger},
        MalformedCase{"TwoFormatChunks",
                      With([](TWaveFixture& w) {
                        // The expected text and size are those of Base()'s own format chunk, so
                        // the values in this added one must not take over.
                        w.BeforeData = {TChunk{"fmt ", {1, 0, 6, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, 18, 0, 24, 0}}};
                      }),
                      Outcome::Ok, Outcome::Ok, Outcome::Ok, kLonger, u"WAV属性:stereo/16bit/8000Hz"},
        // Found by the fuzzer (its own check was wrong, the core right): the
        // data tag in the last four bytes, with no size after it.
        MalformedCase{"DataTagInTheLastBytes",
                      [] {
                        Bytes b = Base().Build();
                        // The data tag sits at offsets 36 to 39, so the cut falls just before its
                        // size field. The tag is enough to load the file, but with no frames the
                        // copy is refused as in the SizeZero row.
                        b.resize(40);
                        return b;
                      },
                      Outcome::Ok, Outcome::Ok, Outcome::RangeError},
        MalformedCase{"NotAWaveFile",
                      [] {
                        const std::string text = "some notes, saved with the wrong name\n";
                        return Bytes(text.begin(), text.end());
                      },
                      Outcome::FormatError},
        MalformedCase{"EmptyFile", [] { return Bytes{}; }, Outcome::FormatError}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
