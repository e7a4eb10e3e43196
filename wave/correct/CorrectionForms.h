// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ways a user states a correction besides milliseconds: a frame count,
// a target length, another file's length, a ratio or drift, two sync
// points. Each gives, for one file, the exact frame change K. All
// arithmetic is on integers and fractions of any size (GMP): no floating
// point decides a frame, no value overflows, and halves round away from zero.

#include "platform/Errors.h"

#include <QString>

#include <gmpxx.h>

#include <cstdint>
#include <optional>

namespace wave {

// An exact fraction; the denominator is positive.
struct TRational {
  using TWide = mpz_class;  // an integer of any size
  TWide Num = 0;
  TWide Den = 1;
};

// A time as the user wrote it: seconds, or frames at each file's own rate.
struct TTimeValue {
  TRational Seconds;
  std::optional<TRational::TWide> Frames;  // "2877123f"
  bool operator==(const TTimeValue& o) const;
};

// "[[H:]MM:]SS[.fraction]" (the fields under the highest one below 60, a
// period as the decimal point: "1:02:03.480", "45.5", "0:07") or "Nf",
// either with a leading "+" or without.
// Raises EConvertError for anything else.
TTimeValue ParseTime(const QString& text);

// A positive ratio: a decimal ("1.001", "+1.001"), a fraction ("1001/1000")
// or a quotient of decimals ("24/23.976"). Raises EConvertError otherwise,
// ERangeError for a ratio that is not above 0.
TRational ParseRatio(const QString& text);

// 1 + P / 1 000 000 for a decimal P; raises EConvertError for a text that is
// no decimal and ERangeError for P <= -1 000 000.
TRational PpmRatio(const QString& text);

// A signed decimal frame count, of any size ("+7", "-9223372036854775808");
// raises EConvertError otherwise.
TRational::TWide ParseFrames(const QString& text);

// x rounded to a whole number, halves away from zero.
TRational::TWide RoundHalfAway(const TRational& x);

// The frames of `t` at `rate`, rounded (frames given as such stay as they are).
TRational::TWide FramesAt(const TTimeValue& t, std::uint32_t rate);

// K for a copy `targetFrames` long of a file `frames` long.
TRational::TWide ChangeToLength(std::uint64_t frames, TRational::TWide targetFrames);

// K for a copy whose length is frames x ratio, rounded.
TRational::TWide ChangeByRatio(std::uint64_t frames, const TRational& ratio);

// Two sync points: audio time A belongs at B, C at D. The ratio
// (D - B) / (C - A) in frames at `rate`, and the offset that remains at A,
// B - A x ratio, in seconds. Raises ERangeError when A = C or B = D at this
// rate, or when the ratio is not above 0.
struct TSync {
  TRational Ratio;
  TRational OffsetSeconds;
};
TSync SyncAt(const TTimeValue& a, const TTimeValue& b, const TTimeValue& c, const TTimeValue& d, std::uint32_t rate);

// `nanoseconds` / 10^9 seconds, exactly: a measured time as a sync point.
TTimeValue NanosecondsTime(std::int64_t nanoseconds);

// "1/20", "-3/2", "2": a fraction in lowest terms.
QString FractionText(TRational::TWide num, TRational::TWide den);

// A fraction as a decimal with `places` places, rounded half away from zero,
// sign always shown: "+0.000137".
QString SignedDecimal(const TRational& x, int places);

}  // namespace wave
