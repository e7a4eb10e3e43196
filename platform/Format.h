#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

namespace platform {

// The plain decimal form of an integer: a leading '-' for negative values,
// no leading zeros, no digit grouping.
QString Decimal(std::int64_t value);

// Formats `pattern` with the conversions "%d" (decimal), "%.Nd" (decimal
// with at least N digits, zero-filled after any sign; a longer value is
// written in full) and "%%" (a percent sign), taking `args` in order.
// A pattern that names another conversion, or more values than `args`
// holds, is a programming error and raises std::invalid_argument.
QString Format(const QString& pattern, std::initializer_list<std::int64_t> args);

}  // namespace platform
