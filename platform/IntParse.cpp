// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IntParse.h"

#include "platform/Errors.h"

namespace platform {
namespace {

// Letters map to 10 through 15 whatever the base, and the closing comparison drops digits the base
// lacks: 'a' is 10 in base 16 but -1 in base 10. Any other character keeps v at -1, which passes
// that comparison unchanged.
int DigitValue(char16_t c, int base) {
  int v = -1;
  if (c >= u'0' && c <= u'9') v = c - u'0';
  else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
  return v < base ? v : -1;
}

[[noreturn]] void RaiseNotInteger(const QString& text) {
  throw EConvertError(text);
}

}  // namespace

std::int32_t StrToInt(const QString& text) {
  const QStringView view(text);
  const std::u16string_view s(view.utf16(), static_cast<std::size_t>(view.size()));
  std::size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;

  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }

  int base = 10;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }

  // A bare sign or prefix such as "-" or "0x" ends here; the loop below would otherwise run zero
  // times and yield 0.
  if (i == s.size()) RaiseNotInteger(text);

  // Accumulate the magnitude in 64 bits and stop as soon as it leaves the
  // range, so arbitrarily long digit strings cannot overflow.
  constexpr std::int64_t kMaxMagnitude = std::int64_t{1} << 31;  // |INT32_MIN|
  std::int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i], base);
    if (d < 0) RaiseNotInteger(text);
    magnitude = magnitude * base + d;
    if (magnitude > kMaxMagnitude) RaiseNotInteger(text);
  }
  // 2^31 fits only as a negative: "-2147483648" passes, "2147483648" raises. "$FFFFFFFF" raises
  // too, in the loop, instead of wrapping to -1.
  if (!negative && magnitude == kMaxMagnitude) RaiseNotInteger(text);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace platform
