/*
 * Expands a pattern in one pass from left to right, copying plain characters and taking the next
 * argument at each number conversion; arguments left over are ignored.
 */
#include "platform/Format.h"

#include <stdexcept>

namespace platform {

QString Decimal(std::int64_t value) { return QString::number(value); }

QString Format(const QString& pattern, std::initializer_list<std::int64_t> args) {
  QString out;
  out.reserve(pattern.size() + 16);
  auto next = args.begin();
  const auto n = pattern.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = pattern[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    if (++i >= n) throw std::invalid_argument("format pattern ends in '%'");
    if (pattern[i] == u'%') {
      out += u'%';
      continue;
    }
    // The width is built digit by digit: "%.3d" gives 3, so 7 becomes "007" and -7 becomes "-007".
    // "%.d" leaves it at 0, and a zero value still prints as "0".
    int minDigits = 1;
    if (pattern[i] == u'.') {
      minDigits = 0;
      while (++i < n && pattern[i].isDigit()) minDigits = minDigits * 10 + pattern[i].digitValue();
    }
    // The digit loop can run off the end, as in "%.3", so the bound is tested before the character
    // is read.
    if (i >= n || pattern[i] != u'd') throw std::invalid_argument("unsupported format conversion");
    if (next == args.end()) throw std::invalid_argument("too few format arguments");
    const std::int64_t value = *next++;
    // Magnitude via unsigned arithmetic so the most negative value works.
    const std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    const QString digits = QString::number(magnitude);
    if (value < 0) out += u'-';
    if (digits.size() < minDigits) out += QString(minDigits - digits.size(), u'0');
    out += digits;
  }
  return out;
}

}  // namespace platform
