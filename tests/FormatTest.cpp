/*
 * Checks how integers become decimal text, alone through Decimal and inside patterns through
 * Format. Single-argument conversions run from a table, while argument order and rejected patterns
 * have tests of their own.
 */
#include "platform/Format.h"

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::Decimal;
using platform::Format;

TEST(DecimalTest, PlainFormWithSign) {
  EXPECT_EQ(Decimal(0), QStringLiteral("0"));
  EXPECT_EQ(Decimal(-250), QStringLiteral("-250"));
  EXPECT_EQ(Decimal(1234567), QStringLiteral("1234567"));
  // The magnitude of INT64_MIN does not fit in int64_t, so a conversion that negates first would
  // overflow here.
  EXPECT_EQ(Decimal(INT64_MIN), QStringLiteral("-9223372036854775808"));
}

struct FormatCase {
  friend std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }
  const char* name;
  const char16_t* pattern;
  std::int64_t arg;
  const char16_t* expected;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Converts) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Format(QString::fromUtf16(c.pattern), {c.arg}), QString::fromUtf16(c.expected));
}

// The number after the dot is a minimum count of digits without the sign: -42 with %.5d becomes
// -00042, six characters, and 123 with %.2d keeps its three digits.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatTest,
    testing::Values(FormatCase{"Plain", u"%d", 37, u"37"},
                    FormatCase{"PercentSign", u"処理中 %d%%", 37, u"処理中 37%"},
                    FormatCase{"ZeroFilled", u"%.2d", 5, u"05"},
                    FormatCase{"WiderThanField", u"%.2d", 123, u"123"},
                    FormatCase{"FiveDigits", u"%.5d", 42, u"00042"},
                    FormatCase{"NegativeZeroFilled", u"%.5d", -42, u"-00042"},
                    FormatCase{"MostNegative", u"%d", INT64_MIN, u"-9223372036854775808"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(FormatTest, TakesArgumentsInOrder) {
  EXPECT_EQ(Format(QStringLiteral("%.2d%.2d%.2d%.5d"), {1, 2, 5, 24300}), QStringLiteral("01020524300"));
}

TEST(FormatTest, RejectsPatternsItCannotFill) {
  // In turn: an unsupported conversion, more conversions than arguments, and a percent sign with
  // nothing after it.
  EXPECT_THROW(Format(QStringLiteral("%s"), {1}), std::invalid_argument);
  EXPECT_THROW(Format(QStringLiteral("%d %d"), {1}), std::invalid_argument);
  EXPECT_THROW(Format(QStringLiteral("50%"), {}), std::invalid_argument);
}

}  // namespace
