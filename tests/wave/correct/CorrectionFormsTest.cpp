// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "tests/QStringPrinter.h"
#include "wave/correct/CorrectionForms.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using wave::TRational;
using TWide = TRational::TWide;

// Checks the arithmetic behind a requested correction: text is read into exact numbers, and these
// give a signed change in frames. A time becomes either a fraction of a second or a frame count; a
// target length, a ratio, a ppm figure or four matching times then yield the change. The wrappers
// below turn plain strings into those calls, so a table row holds just inputs and an expected
// count. Separate tests cover values past 64 bits, the sync offset, the refusals and the fraction
// texts.
wave::TTimeValue Time(const char* text) { return wave::ParseTime(QString::fromLatin1(text)); }

struct TimeCase {
  friend std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.name; }
  const char* name;
  const char* text;
  std::int64_t num, den;  // seconds; den 0: a frame count `num`
};

class TimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeTest, ReadsTheFields) {
  const TimeCase& c = GetParam();
  const wave::TTimeValue t = Time(c.text);
  if (c.den == 0) {
    // This has to stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(t.Frames.has_value());
    EXPECT_EQ(*t.Frames, c.num);
  } else {
    EXPECT_FALSE(t.Frames.has_value());
    // Numerator and denominator are compared separately, so the fraction must come out in lowest
    // terms: 45.5 has to be 91/2, and 455/10 would fail.
    EXPECT_TRUE(t.Seconds.Num == c.num && t.Seconds.Den == c.den)
        << t.Seconds.Num.get_str() << "/" << t.Seconds.Den.get_str();
  }
}

// The first field has no upper limit, so 4000 seconds and 75 minutes are accepted as written.
// Fields after a colon are held below 60, as the refused "0:60" and "1:60:00" in the next table
// show.
INSTANTIATE_TEST_SUITE_P(Table, TimeTest,
                         testing::Values(TimeCase{"HoursMinutesSeconds", "1:02:03.480", 93087, 25},  // 3723.48
                                         TimeCase{"Seconds", "45.5", 91, 2},
                                         TimeCase{"MinutesSeconds", "0:07", 7, 1},
                                         TimeCase{"ManySeconds", "4000", 4000, 1},
                                         TimeCase{"ManyMinutes", "75:00", 4500, 1},
                                         TimeCase{"Frames", "2877123f", 2877123, 0}),
                         [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

class BadTimeTest : public testing::TestWithParam<const char*> {};

TEST_P(BadTimeTest, IsRefused) { EXPECT_THROW(Time(GetParam()), platform::EConvertError) << GetParam(); }

// Beyond out-of-range fields, these rows pin down the grammar: no sign, no decimal comma, no empty
// field, at most three fields, and a frame count must be a whole number with at least one digit.
INSTANTIATE_TEST_SUITE_P(Table, BadTimeTest,
                         testing::Values("", "abc", "1:60:00", "1:02:60", "0:60", "1:02:03:04", "-5", "1.2.3", "1,5",
                                         "1.5f", "f", ":07", "1::07"));

// The frame change of each form, against values worked out by hand.
struct ChangeCase {
  friend std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }
  const char* name;
  // Called inside the test body, not while the table is built, so an exception from the
  // calculation counts against its own row.
  std::function<TWide()> change;
  std::int64_t expected;
};

class ChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTest, GivesTheExactFrameChange) {
  const TWide change = GetParam().change();
  // get_si gives a meaningful value just when the number fits a signed long, so the fit is checked
  // first and a misfit ends the test.
  ASSERT_TRUE(change.fits_slong_p()) << change.get_str();
  EXPECT_EQ(change.get_si(), GetParam().expected);
}

// The change is the target length minus the present one: 178727040 - 178725120 = 1920 frames to
// add. The rate matters for times in seconds; a target such as "2877123f" is already a frame
// count.
TWide ToLength(std::uint64_t frames, const char* time, std::uint32_t rate) {
  return wave::ChangeToLength(frames, wave::FramesAt(Time(time), rate));
}
// The ratio is new length over old. The new length is rounded first and the old one then taken
// off: 96000 x 24/23.976 = 96096.096, rounded to 96096, gives 96.
TWide ByRatio(std::uint64_t frames, const char* ratio) {
  return wave::ChangeByRatio(frames, wave::ParseRatio(QString::fromLatin1(ratio)));
}
// A ppm figure p stands for the ratio 1 + p/1000000, so -38 shortens: 172800000 frames become
// 172793433.6, rounded to 172793434, a change of -6566.
TWide ByPpm(std::uint64_t frames, const char* ppm) {
  return wave::ChangeByRatio(frames, wave::PpmRatio(QString::fromLatin1(ppm)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeTest,
    testing::Values(
        // The picture's length: 3723.48 s is 178 727 040 frames at 48 kHz and 164 205 468 at 44.1 kHz.
        ChangeCase{"ToVideoLength48k", [] { return ToLength(178725120, "1:02:03.480", 48000); }, 1920},
        ChangeCase{"ToVideoLength44k1", [] { return ToLength(164205468 + 44, "1:02:03.480", 44100); }, -44},
        ChangeCase{"ToFrames", [] { return ToLength(2877000, "2877123f", 48000); }, 123},
        // 10 microseconds: 0.5 frames at 50 kHz rounds away from zero, 0.441 at 44.1 kHz to 0.
        ChangeCase{"ToHalfFrameRoundsUp", [] { return ToLength(0, "0.00001", 50000); }, 1},
        ChangeCase{"ToUnderHalfFrame", [] { return ToLength(0, "0.00001", 44100); }, 0},
        // What resampling by 1.001 cannot hit: 2 880 000 / 1.001 = 2 877 122.88 frames.
        ChangeCase{"RatioFraction", [] { return ByRatio(2880000, "1000/1001"); }, -2877},
        ChangeCase{"Ratio23976To24", [] { return ByRatio(2877123, "24000/23976"); }, 2880},
        ChangeCase{"RatioQuotientOfDecimals", [] { return ByRatio(96000, "24/23.976"); }, 96},
        ChangeCase{"Ratio2997To30", [] { return ByRatio(1798200, "30/29.97"); }, 1800},
        ChangeCase{"RatioDecimal", [] { return ByRatio(1000000, "1.001"); }, 1000},
        ChangeCase{"RatioHalfUp", [] { return ByRatio(1, "3/2"); }, 1},      // 1.5 -> 2
        ChangeCase{"RatioHalfDown", [] { return ByRatio(3, "1/2"); }, -1},  // 1.5 -> 2
        // 38 ppm on an hour at 48 kHz: 6566.4 frames.
        ChangeCase{"Ppm", [] { return ByPpm(172800000, "38"); }, 6566},
        ChangeCase{"NegativePpm", [] { return ByPpm(172800000, "-38"); }, -6566},
        ChangeCase{"Sync",
                   [] {
                     // The ratio is the span between the second and fourth times over the span
                     // between the first and third: 3600.137 s / 3600 s. On 172800000 frames that
                     // adds 48000 x 0.137 = 6576.
                     const wave::TSync s = wave::SyncAt(Time("0:05"), Time("0:05"), Time("1:00:05"), Time("1:00:05.137"), 48000);
                     return wave::ChangeByRatio(172800000, s.Ratio);
                   },
                   6576},
        ChangeCase{"SyncInFrames",
                   [] {
                     // Frame counts work as sync points too: 48048/48000 is 1.001, and 480000
                     // frames grow by 480.
                     const wave::TSync s = wave::SyncAt(Time("0f"), Time("0f"), Time("48000f"), Time("48048f"), 48000);
                     return wave::ChangeByRatio(480000, s.Ratio);
                   },
                   480}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// Values whose products overflow 128 bits: the change stays exact.
TEST(ChangeTest, LongDecimalsStayExact) {
  // 480 001 x (1 + 114845059574281334.999441014506108217 / 10^6), worked out
  // with Python's fractions: 55 125 743 440 714 615 frames more.
  EXPECT_EQ(ByPpm(480001, "114845059574281334.999441014506108217").get_str(), "55125743440714615");
  // This result has 24 digits and fits no 64-bit integer, so it is compared as decimal text.
  EXPECT_EQ(ByRatio(480001, "379981184767579685.576675443558300423").get_str(), "182391348669623016176489");
  // The largest signed 64-bit value; the negative one two lines down lies beyond that range and
  // must still be read exactly.
  EXPECT_EQ(wave::ParseFrames(QStringLiteral("9223372036854775807")).get_str(), "9223372036854775807");
  EXPECT_EQ(wave::ParseFrames(QStringLiteral("+7")).get_str(), "7");
  EXPECT_EQ(wave::ParseFrames(QStringLiteral("-99999999999999999999")).get_str(), "-99999999999999999999");
}

TEST(ChangeTest, SyncLeavesAnOffsetAtA) {
  const wave::TSync s = wave::SyncAt(Time("0:05"), Time("0:05"), Time("1:00:05"), Time("1:00:05.137"), 48000);
  EXPECT_EQ(wave::SignedDecimal(s.OffsetSeconds, 6), QStringLiteral("-0.000190"));  // 5 - 5 x 3600.137/3600
  // Both spans are 10 s, so the ratio is 1 and the whole 1 s difference remains as the offset.
  const wave::TSync later = wave::SyncAt(Time("0:00"), Time("0:01"), Time("0:10"), Time("0:11"), 48000);
  EXPECT_EQ(wave::SignedDecimal(later.OffsetSeconds, 6), QStringLiteral("+1.000000"));
}

TEST(ChangeTest, RefusesRatiosThatAreNotAboveZero) {
  EXPECT_THROW(wave::ParseRatio(QStringLiteral("0")), platform::ERangeError);
  EXPECT_THROW(wave::ParseRatio(QStringLiteral("1/0")), platform::ERangeError);
  // A minus sign makes the text unreadable as a ratio, hence the conversion error; "0" and "1/0"
  // are readable and fail on their value.
  EXPECT_THROW(wave::ParseRatio(QStringLiteral("-1")), platform::EConvertError);
  EXPECT_THROW(wave::ParseRatio(QStringLiteral("1/2/3")), platform::EConvertError);
  // -1000000 ppm is a ratio of exactly 0. The next line, half a ppm higher, leaves 0.0000005,
  // which is still above zero and so accepted.
  EXPECT_THROW(wave::PpmRatio(QStringLiteral("-1000000")), platform::ERangeError);
  EXPECT_NO_THROW(wave::PpmRatio(QStringLiteral("-999999.5")));
  // Equal first and third times leave a span of zero to divide by.
  EXPECT_THROW(wave::SyncAt(Time("1"), Time("1"), Time("1"), Time("2"), 48000), platform::ERangeError);
  EXPECT_THROW(wave::SyncAt(Time("1"), Time("1"), Time("48000f"), Time("2"), 48000), platform::ERangeError)
      << "A = C once frames are seconds";
}

TEST(ChangeTest, FractionsInLowestTerms) {
  EXPECT_EQ(wave::FractionText(2400, 48000), QStringLiteral("1/20"));
  // A denominator of 1 is dropped, and the sign stands before the whole fraction.
  EXPECT_EQ(wave::FractionText(-96000, 48000), QStringLiteral("-2"));
  EXPECT_EQ(wave::FractionText(0, 44100), QStringLiteral("0"));
  EXPECT_EQ(wave::FractionText(-1, 44100), QStringLiteral("-1/44100"));
}

}  // namespace
