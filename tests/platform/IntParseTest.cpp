// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/IntParse.h"

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::StrToInt;

// The text is UTF-16, so that cases outside ASCII, such as the full-width digits, reach the parser
// unchanged.
struct ParseCase {
  friend std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }
  const char* name;
  const char16_t* text;
  std::optional<std::int32_t> value;  // nullopt: a conversion error
};

class StrToIntTest : public testing::TestWithParam<ParseCase> {};

// A case with a value must convert to exactly that value; a case without one must raise an error
// that quotes the input.
TEST_P(StrToIntTest, ParsesOrRaisesQuotingTheText) {
  const ParseCase& c = GetParam();
  const QString text = QString::fromUtf16(c.text);
  if (c.value) {
    EXPECT_EQ(StrToInt(text), *c.value);
  } else {
    try {
      StrToInt(text);
      FAIL() << "no conversion error for '" << text.toStdString() << "'";
    } catch (const platform::EConvertError& e) {
      // The brackets are part of the comparison, so the text must be quoted whole and untrimmed:
      // "5 " has to appear with its blank before the closing bracket.
      EXPECT_TRUE(e.Message().contains(QStringLiteral("「") + text + QStringLiteral("」")))
          << e.what();
    }
  }
}

// Blanks are allowed only in front, then at most one sign, then an optional $, x or 0x with at
// least one digit after it. The range applies to the signed result: $80000000 is 2147483648, one
// above the maximum, and is refused, while -$80000000 is just the minimum and passes. $FFFFFFFF is
// likewise refused and not wrapped round to -1.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    testing::Values(
        ParseCase{"Plain", u"250", 250}, ParseCase{"Negative", u"-250", -250},
        ParseCase{"ExplicitPlus", u"+100", 100}, ParseCase{"LeadingZeros", u"007", 7},
        ParseCase{"MinusZero", u"-0", 0}, ParseCase{"LeadingBlanks", u"   42", 42},
        ParseCase{"BlanksThenSign", u"  -42", -42}, ParseCase{"DollarHex", u"$FA", 250},
        ParseCase{"LowerXHex", u"x1f", 31}, ParseCase{"ZeroXHex", u"0x10", 16},
        ParseCase{"UpperZeroXHex", u"0X10", 16}, ParseCase{"NegativeHex", u"-$10", -16},
        ParseCase{"Max", u"2147483647", 2147483647},
        ParseCase{"Min", u"-2147483648", INT32_MIN},
        ParseCase{"HexMin", u"-$80000000", INT32_MIN},
        ParseCase{"Empty", u"", std::nullopt}, ParseCase{"OnlyBlanks", u"   ", std::nullopt},
        ParseCase{"OnlySign", u"-", std::nullopt}, ParseCase{"TwoSigns", u"--5", std::nullopt},
        ParseCase{"BlankAfterSign", u"- 5", std::nullopt},
        ParseCase{"TrailingBlank", u"5 ", std::nullopt},
        ParseCase{"TrailingText", u"12ms", std::nullopt},
        ParseCase{"Fraction", u"1.5", std::nullopt},
        ParseCase{"PrefixWithoutDigits", u"$", std::nullopt},
        ParseCase{"ZeroXWithoutDigits", u"0x", std::nullopt},
        ParseCase{"HexDigitInDecimal", u"1A", std::nullopt},
        ParseCase{"FullWidthDigits", u"１２", std::nullopt},
        ParseCase{"AboveMax", u"2147483648", std::nullopt},
        ParseCase{"BelowMin", u"-2147483649", std::nullopt},
        ParseCase{"HexAboveMax", u"$80000000", std::nullopt},
        ParseCase{"HexAllOnes", u"$FFFFFFFF", std::nullopt},
        ParseCase{"VeryLong", u"99999999999999999999999999", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

}  // namespace
