// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

namespace platform {

// Parses a signed 32-bit integer: any number of leading blanks, at most one
// '+' or '-', then decimal digits, or hexadecimal digits after "$", "x" or
// "0x" (either case). Nothing may follow the digits, not even a blank.
// Raises EConvertError, quoting the text, for anything else, the empty text
// and values outside the signed 32-bit range included.
std::int32_t StrToInt(const QString& text);

}  // namespace platform
