// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "wave/format/WaveTexts.h"

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using wave::MakeAttributeText;
using wave::MakePlayingTimeText;
using wave::MakeTimeCode;
using wave::TWaveHeader;

// A loaded PCM file of these values.
wave::TWaveInfo Info(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                     std::uint16_t blockAlign, std::uint64_t dataSize) {
  // The data size goes into the info and not into the header, whose own DataSize keeps its
  // default. The playing time has to come from the info's field.
  wave::TWaveInfo info;
  TWaveHeader& h = info.Header;
  h.FormatTag = wave::kFormatPcm;
  h.Channels = channels;
  h.BitsPerSample = bits;
  h.SampleRate = rate;
  h.BlockAlign = blockAlign;
  info.DataSize = dataSize;
  return info;
}

struct TimeCase {
  friend std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.name; }
  const char* name;
  // Together with blockAlign and rate it gives the time: whole frames are dataSize / blockAlign,
  // whole seconds are frames / rate, and the rest are frames left over.
  std::uint32_t dataSize;
  std::uint16_t blockAlign;
  std::uint32_t rate;
  // Hours, minutes and seconds in at least two digits each, then the left-over frames in at least
  // five, with no separators.
  const char16_t* code;
  const char16_t* playingTime;
};

class PlayingTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(PlayingTimeTest, CodeAndText) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(MakeTimeCode(c.dataSize, c.blockAlign, c.rate), QString::fromUtf16(c.code));
  // Stereo and 16 bits are fixed for all cases, even where blockAlign is 1 or 6, so the expected
  // times hold only if frames are counted by BlockAlign and not by channels and bits.
  EXPECT_EQ(MakePlayingTimeText(Info(2, 16, c.rate, c.blockAlign, c.dataSize)),
            QString::fromUtf16(c.playingTime));
}

// OverAnHour in full: 657187200 / 4 = 164296800 frames, which at 44100 is 3725 s and 24300 frames,
// hence 01 02 05 24300. The text has no hours and shows 62 minutes. In the last case 150000 frames
// are left over, and the field grows to six digits and is not cut.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayingTimeTest,
    testing::Values(
        TimeCase{"OneMinute", 10584000, 4, 44100, u"00010000000", u"演奏時間:1分0秒"},
        TimeCase{"OverAnHour", 657187200, 4, 44100, u"01020524300", u"演奏時間:62分5秒"},
        TimeCase{"UnderOneSecond", 4 * 44099, 4, 44100, u"00000044099", u"演奏時間:0分0秒"},
        TimeCase{"PartialFrameIgnored", 10584000 + 3, 4, 44100, u"00010000000",
                 u"演奏時間:1分0秒"},
        TimeCase{"Empty", 0, 4, 44100, u"00000000000", u"演奏時間:0分0秒"},
        // 400 000 s: the hour field takes three digits and the minutes are
        // still counted from the real hours.
        TimeCase{"HundredsOfHours", 400000000, 1, 1000, u"111064000000", u"演奏時間:6666分40秒"},
        TimeCase{"LeftoverWiderThanFiveDigits", 6 * (192000 * 3 + 150000), 6, 192000,
                 u"000003150000", u"演奏時間:0分3秒"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

// Either divisor being zero must end in the exception and not in a time of zero.
TEST(PlayingTimeTest, ZeroBlockAlignOrRateRaisesDivisionError) {
  EXPECT_THROW(MakeTimeCode(1000, 0, 44100), platform::EDivByZero);
  EXPECT_THROW(MakeTimeCode(1000, 4, 0), platform::EDivByZero);
  EXPECT_THROW(MakePlayingTimeText(wave::TWaveInfo{}), platform::EDivByZero);
}

struct AttributeCase {
  friend std::ostream& operator<<(std::ostream& os, const AttributeCase& c) { return os << c.name; }
  const char* name;
  std::uint16_t channels;
  std::uint16_t bits;
  std::uint32_t rate;
  const char16_t* text;
};

class AttributeTextTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeTextTest, ShowsChannelsBitsAndRate) {
  const AttributeCase& c = GetParam();
  // The 4 and the 0 fill the block alignment and data size, which do not appear in the text.
  EXPECT_EQ(MakeAttributeText(Info(c.channels, c.bits, c.rate, 4, 0).Header), QString::fromUtf16(c.text));
}

// One and two channels have words of their own; other counts are written as a number with "ch",
// zero included, so an empty header gives a text and no error.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributeTextTest,
    testing::Values(AttributeCase{"Stereo", 2, 16, 44100, u"WAV属性:stereo/16bit/44100Hz"},
                    AttributeCase{"Mono", 1, 8, 8000, u"WAV属性:mono/8bit/8000Hz"},
                    AttributeCase{"SixChannels", 6, 24, 48000, u"WAV属性:6ch/24bit/48000Hz"},
                    AttributeCase{"NoChannels", 0, 0, 0, u"WAV属性:0ch/0bit/0Hz"}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

}  // namespace
