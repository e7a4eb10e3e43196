// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CorrectionForms.h"

#include "wave/correct/CorrectionErrors.h"

#include <QStringList>

#include <limits>

namespace wave {
namespace {

using TWide = TRational::TWide;

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr long kMillion = 1000000;

[[noreturn]] void Refuse(const QString& text) { RaiseNotANumber(text); }

TWide Abs(const TWide& v) { return abs(v); }

// Euclid's algorithm on magnitudes. It gives 1 when both are 0, so Reduced never divides by 0.
TWide Gcd(TWide a, TWide b) {
  a = Abs(a);
  b = Abs(b);
  while (b != 0) {
    const TWide t = a % b;
    a = b;
    b = t;
  }
  return a == 0 ? 1 : a;
}

// Moves the sign to the numerator and divides out the common factor, so callers can test the sign
// on Num alone: 6/-4 becomes -3/2. `den` must not be 0; ParseRatio and SyncAt refuse a zero
// divisor before they call Over.
TRational Reduced(TWide num, TWide den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const TWide g = Gcd(num, den);
  return {num / g, den / g};
}

TRational Times(const TRational& a, const TRational& b) { return Reduced(a.Num * b.Num, a.Den * b.Den); }
TRational Minus(const TRational& a, const TRational& b) {
  return Reduced(a.Num * b.Den - b.Num * a.Den, a.Den * b.Den);
}
TRational Over(const TRational& a, const TRational& b) { return Reduced(a.Num * b.Den, a.Den * b.Num); }

QString WideText(const TWide& v) { return QString::fromStdString(v.get_str()); }

// [sign] digits [. digits], at least one digit in all.
TRational ParseDecimal(const QString& text, bool allowSign) {
  qsizetype i = 0;
  bool negative = false;
  if (allowSign && i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  TWide num = 0, den = 1;
  int whole = 0, fraction = 0;
  // isDigit also accepts digits of other scripts, whose code less '0' is not their value, hence
  // the limit to ASCII.
  for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++whole) num = num * 10 + (text[i].unicode() - u'0');
  if (i < text.size() && text[i] == u'.') {
    for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++fraction) {
      // Fraction digits extend the same integer while den counts the places: "12.34" gives
      // 1234/100, reduced to 617/50.
      num = num * 10 + (text[i].unicode() - u'0');
      den *= 10;
    }
  }
  // Refuses leftover characters, an empty text and a lone period; "5." and ".5" both pass.
  if (i != text.size() || whole + fraction == 0) Refuse(text);
  return Reduced(negative ? -num : num, den);
}

TRational SecondsOf(const TTimeValue& t, std::uint32_t rate) {
  return t.Frames ? Reduced(*t.Frames, rate) : t.Seconds;
}

}  // namespace

// Comparing the parts suffices for parsed times, which are in lowest terms: "1.5" and "1.50" are
// both 3/2. A time in frames never equals one in seconds.
bool TTimeValue::operator==(const TTimeValue& o) const {
  return Frames == o.Frames && Seconds.Num == o.Seconds.Num && Seconds.Den == o.Seconds.Den;
}

TWide ParseFrames(const QString& text) {
  const TRational v = ParseDecimal(text, true);
  // "7.0" also reduces to a denominator of 1, so the text itself is searched for a period.
  if (v.Den != 1 || text.contains(u'.')) Refuse(text);
  return v.Num;
}

namespace {

// A value that cannot be negative may still say it is not: "+10", "+1.001".
QString WithoutPlus(const QString& text) { return text.startsWith(u'+') ? text.mid(1) : text; }

}  // namespace

TTimeValue ParseTime(const QString& signedText) {
  const QString text = WithoutPlus(signedText);
  // Only one plus is taken off; a second is refused here, with the text quoted as typed.
  if (text.startsWith(u'+')) Refuse(signedText);
  TTimeValue t;
  if (text.endsWith(u'f')) {
    const TRational frames = ParseDecimal(text.chopped(1), false);
    if (frames.Den != 1 || text.contains(u'.')) Refuse(text);
    t.Frames = frames.Num;
    return t;
  }
  const QStringList fields = text.split(u':');
  if (fields.size() > 3) Refuse(text);
  TRational seconds = ParseDecimal(fields.back(), false);
  TWide wholeFields = 0;
  for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
    const TRational field = ParseDecimal(fields[i], false);
    if (field.Den != 1 || fields[i].contains(u'.')) Refuse(text);
    // Minutes below the hours, and seconds below the minutes, are under 60.
    if (i > 0 && field.Num >= kSecondsPerMinute) Refuse(text);
    // "1:02:03.480" gives 1, then 1 x 60 + 2 = 62 minutes; with 87/25 seconds the sum below is
    // 93087/25, or 3723.48 s.
    wholeFields = wholeFields * kSecondsPerMinute + field.Num;
  }
  // Compares without dividing. The limit holds only below a higher field: "90" is a valid time,
  // "1:90" is not.
  if (fields.size() > 1 && seconds.Num >= kSecondsPerMinute * seconds.Den) Refuse(text);
  // The fields before the seconds count minutes: hours x 60 + minutes.
  t.Seconds = Reduced(seconds.Num + wholeFields * kSecondsPerMinute * seconds.Den, seconds.Den);
  return t;
}

TRational ParseRatio(const QString& signedText) {
  const QString text = WithoutPlus(signedText);
  if (text.startsWith(u'+')) Refuse(signedText);
  const qsizetype slash = text.indexOf(u'/');
  // "24/23.976" is 24 over 2997/125, which reduces to 1000/999. A second slash is refused, as
  // ParseDecimal takes none.
  TRational r = slash < 0 ? ParseDecimal(text, false)
                          : Over(ParseDecimal(text.left(slash), false), [&] {
                              const TRational den = ParseDecimal(text.mid(slash + 1), false);
                              if (den.Num == 0) RaiseZeroDenominator(text);
                              return den;
                            }());
  // ParseDecimal has already refused a minus sign, so only a ratio of 0 ends here.
  if (r.Num <= 0) RaiseRatioNotPositive(text);
  return r;
}

TRational PpmRatio(const QString& text) {
  const TRational ppm = ParseDecimal(text, true);
  // 12.5 ppm is 25/2, giving 2000025/2000000, or 80001/80000.
  const TRational ratio = Reduced(ppm.Den * kMillion + ppm.Num, ppm.Den * kMillion);
  if (ratio.Num <= 0) RaisePpmTooSmall(text);
  return ratio;
}

// Works on the magnitude because integer division truncates towards zero, then puts the sign back:
// -5/2 gives (10 + 2) / 4 = 3, so -3. Needs a positive denominator.
TWide RoundHalfAway(const TRational& x) {
  const TWide half = (2 * Abs(x.Num) + x.Den) / (2 * x.Den);
  return x.Num < 0 ? -half : half;
}

TWide FramesAt(const TTimeValue& t, std::uint32_t rate) {
  return t.Frames ? *t.Frames : RoundHalfAway(Times(t.Seconds, {rate, 1}));
}

TWide ChangeToLength(std::uint64_t frames, TWide targetFrames) { return targetFrames - static_cast<TWide>(frames); }

// Rounds the new length, not the change: 1000 frames at 0.9995 make 999.5, rounded to 1000, so K
// is 0, where rounding -0.5 would give -1.
TWide ChangeByRatio(std::uint64_t frames, const TRational& ratio) {
  return RoundHalfAway(Times({static_cast<TWide>(frames), 1}, ratio)) - static_cast<TWide>(frames);
}

TSync SyncAt(const TTimeValue& a, const TTimeValue& b, const TTimeValue& c, const TTimeValue& d, std::uint32_t rate) {
  const TRational audio = Minus(SecondsOf(c, rate), SecondsOf(a, rate));
  const TRational picture = Minus(SecondsOf(d, rate), SecondsOf(b, rate));
  // Must come before Over, which divides by the audio span.
  if (audio.Num == 0 || picture.Num == 0) RaiseSyncTimesEqual();
  TSync s;
  s.Ratio = Over(picture, audio);
  // A negative ratio means that one pair runs forwards and the other backwards.
  if (s.Ratio.Num <= 0) RaiseSyncReversed();
  // With A = 10, B = 12, C = 110 and D = 113 the ratio is 101/100 and the offset 12 - 10.1 = 1.9
  // s.
  s.OffsetSeconds = Minus(SecondsOf(b, rate), Times(SecondsOf(a, rate), s.Ratio));
  return s;
}

QString FractionText(TWide num, TWide den) {
  const TRational r = Reduced(num, den);
  return r.Den == 1 ? WideText(r.Num) : WideText(r.Num) + u'/' + WideText(r.Den);
}

QString SignedDecimal(const TRational& x, int places) {
  TWide scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const TWide v = RoundHalfAway(Times(x, {scale, 1}));
  // Padding to places + 1 digits leaves one before the point: 137 at 6 places becomes 0000137,
  // then 0.000137.
  QString digits = WideText(Abs(v)).rightJustified(places + 1, u'0');
  if (places > 0) digits.insert(digits.size() - places, u'.');
  // The sign follows the rounded value, so a tiny negative that rounds to 0 shows a plus.
  return (v < 0 ? u'-' : u'+') + digits;
}

// The fraction is stored unreduced; Times and Minus reduce what they compute from it.
TTimeValue NanosecondsTime(std::int64_t nanoseconds) {
  TTimeValue t;
  t.Seconds.Num = static_cast<long>(nanoseconds);
  t.Seconds.Den = 1000000000L;
  return t;
}

}  // namespace wave
