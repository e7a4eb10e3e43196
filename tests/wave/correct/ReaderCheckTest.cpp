// SPDX-License-Identifier: GPL-3.0-or-later
// The copies as other programs read them: sox, ffmpeg and libsndfile must
// each open every copy without a warning and see the corrected length.

#include "tests/QStringPrinter.h"
#include "tests/Readers.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testing_support::Bytes;
using testing_support::NumberedFrames;
using testing_support::TReaderView;
using testing_support::TWaveFixture;

// `frames` frames at 48 kHz of `channels` samples of `bits` bits.
TWaveFixture Source(std::uint16_t formatTag, std::uint16_t channels, std::uint16_t bits, std::uint64_t frames = 4800,
                    std::uint32_t rate = 48000) {
  TWaveFixture w;
  w.FormatTag = formatTag;
  w.Channels = channels;
  w.BitsPerSample = bits;
  // Bits round up to whole bytes before multiplying: six channels of 24 bits give 6 * 3 = 18 bytes
  // a frame.
  w.BlockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  w.SampleRate = rate;
  // This and the data's frame size come from the block align as computed here. A caller that
  // changes BlockAlign afterwards, as the ZeroBlockAlign case does, leaves both as they were:
  // 192000 bytes a second and 4-byte frames for 16-bit stereo.
  w.ByteRate = rate * w.BlockAlign;
  w.Data = NumberedFrames(frames, w.BlockAlign);
  // Only the plain float tag is caught. A float file under tag 0xFFFE still gets numbered bytes
  // and has to clear them itself, as ExtensibleFloat does.
  if (formatTag == 3) {
    // Numbered bytes would be NaNs and huge values; silence is a valid float.
    std::fill(w.Data.begin(), w.Data.end(), 0);
  }
  return w;
}

// Takes the fixture by value, so the change works on a copy of its own. It runs after Source has
// filled in every field, and nothing derived is worked out again.
template <typename Change>
TWaveFixture With(TWaveFixture w, Change change) {
  change(w);
  return w;
}

struct ReaderCase {
  // Lets gtest print a failing parameter by its name.
  friend std::ostream& operator<<(std::ostream& os, const ReaderCase& c) { return os << c.name; }
  const char* name;
  // A function rather than a finished fixture, so the sample data is built when the test runs and
  // not while the table is being set up.
  std::function<TWaveFixture()> source;
  // Milliseconds to add, or to take away when negative. At 8000 Hz, 10 ms is 80 frames, so 8001
  // frames become 8081.
  std::int32_t n;
  std::uint64_t frames;  // of the copy
  int channels;
  int rate;
  // Left empty, the layout is not compared at all.
  const char* layout = "";  // as ffprobe names the speakers, where the copy says
  const char* soxWarning = "";  // one sox gives for every such file, ffmpeg's own included
};

class ReaderCheckTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCheckTest, EveryReaderOpensTheCopy) {
  const ReaderCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  // The source must be on disk before the next line, which parses its header and then copies from
  // the same path.
  testing_support::WriteFile(source, c.source().Build());
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, output, c.n);

  // Uses EXPECT, not ASSERT, so one reader's mismatch doesn't keep the others from being checked;
  // the reader's name in the message tells them apart.
  const auto check = [&](const char* reader, const std::optional<TReaderView>& view) {
    if (!view) return;  // a missing reader has failed the test already
    EXPECT_EQ(view->Frames, c.frames) << reader;
    EXPECT_EQ(view->Channels, c.channels) << reader;
    EXPECT_EQ(view->SampleRate, c.rate) << reader;
  };
  check("sox", testing_support::SoxView(output, QString::fromLatin1(c.soxWarning)));
  // Kept in a variable because the layout is compared as well, and only ffprobe's view is asked
  // for it.
  const std::optional<TReaderView> ffprobe = testing_support::FfprobeView(output);
  check("ffprobe", ffprobe);
  if (ffprobe && *c.layout) {
    EXPECT_EQ(ffprobe->ChannelLayout, QString::fromLatin1(c.layout));
  }
  check("soundfile", testing_support::SoundfileView(output));
}

const auto kInfoComment = [] {
  // The explicit lengths matter for the size field: built from a plain literal, the string would
  // end at its first NUL. The size is little-endian, 0x10 being 16.
  const std::string list = std::string("INFOICMT", 8) + std::string("\x10\0\0\0", 4) + "edited metadata";
  return Bytes(list.begin(), list.end());
};

// 4800 frames at 48 kHz; +10 ms adds 480 of them, -10 ms takes 480 away.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderCheckTest,
    testing::Values(
        ReaderCase{"Pcm16Stereo", [] { return Source(1, 2, 16); }, 10, 5280, 2, 48000},
        ReaderCase{"Pcm16StereoShorter", [] { return Source(1, 2, 16); }, -10, 4320, 2, 48000},
        ReaderCase{"Pcm8MonoOddLength", [] { return Source(1, 1, 8, 8001, 8000); }, 10, 8081, 1, 8000},
        ReaderCase{"Pcm24Stereo", [] { return Source(1, 2, 24); }, 10, 5280, 2, 48000},
        ReaderCase{"Float32WithBasicBlock", [] { return Source(3, 2, 32); }, 10, 5280, 2, 48000},
        ReaderCase{"Extensible51",
                   [] {
                     return With(Source(0xFFFE, 6, 24), [](TWaveFixture& w) {
                       // The real coding, 1 for PCM, goes in the extension because the format tag
                       // is 0xFFFE. The speaker mask 0x3F has six bits set, one for each channel.
                       w.FmtExtension = testing_support::ExtensibleExtension(1, 24, 0x3F);
                     });
                   },
                   10, 5280, 6, 48000, "5.1"},
        ReaderCase{"Extensible71",
                   [] {
                     return With(Source(0xFFFE, 8, 16), [](TWaveFixture& w) {
                       // 0x63F adds two more speaker bits to 0x3F, making eight for the eight
                       // channels.
                       w.FmtExtension = testing_support::ExtensibleExtension(1, 16, 0x63F);
                     });
                   },
                   10, 5280, 8, 48000, "7.1"},
        ReaderCase{"ExtensibleFloat",
                   [] {
                     return With(Source(0xFFFE, 2, 32), [](TWaveFixture& w) {
                       w.FmtExtension = testing_support::ExtensibleExtension(3, 32, 0x3);
                       // Source saw tag 0xFFFE, not 3, so the numbered bytes are still here and
                       // would be read as floats.
                       std::fill(w.Data.begin(), w.Data.end(), 0);
                     });
                   },
                   10, 5280, 2, 48000, "stereo", "wave header missing extended part of fmt chunk"},
        ReaderCase{"AmbisonicBFormat",
                   [] { return With(Source(0xFFFE, 4, 16), [](TWaveFixture& w) { w.FmtExtension = testing_support::AmbisonicExtension(16); }); },
                   10, 5280, 4, 48000},
        ReaderCase{"BigEndianRifx", [] { return With(Source(1, 2, 16), [](TWaveFixture& w) { w.Form = "RIFX"; }); }, 10,
                   5280, 2, 48000},
        ReaderCase{"ZeroBlockAlign", [] { return With(Source(1, 2, 16), [](TWaveFixture& w) { w.BlockAlign = 0; }); }, 10,
                   5280, 2, 48000},
        ReaderCase{"InfoCommentBeforeData",
                   [] { return With(Source(1, 2, 16), [](TWaveFixture& w) { w.BeforeData = {{"LIST", kInfoComment()}}; }); },
                   10, 5280, 2, 48000},
        ReaderCase{"RecorderChunksBeforeFmt",
                   [] {
                     return With(Source(1, 2, 24), [](TWaveFixture& w) {
                       // The element's text is the word "data", the same four letters as the id of
                       // the chunk that holds the samples. A reader has to step over this chunk by
                       // its size, not search for the letters.
                       const std::string xml = "<BWFXML><SPEED>data</SPEED></BWFXML>";
                       // Both chunks come ahead of fmt, so fmt is not the first chunk in the file.
                       w.BeforeFmt = {{"bext", Bytes(602, 0)}, {"iXML", Bytes(xml.begin(), xml.end())}};
                     });
                   },
                   10, 5280, 2, 48000}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

}  // namespace
