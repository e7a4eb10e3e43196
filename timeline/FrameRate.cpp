// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/Media.h"

#include <cmath>
#include <numeric>

namespace timeline {

namespace {

// Products of a sample count and a rate, which may pass 64 bits.
__extension__ typedef unsigned __int128 TProduct;
__extension__ typedef __int128 TSignedProduct;

}  // namespace

// The sign moves to the numerator first, so Den stays positive for a negative divisor. Zero
// reduces to 0/1, since gcd(0, 5) is 5.
TExactSeconds TExactSeconds::Of(std::int64_t num, std::int64_t den) {
  if (den < 0) num = -num, den = -den;
  const std::int64_t common = std::gcd(num, den);
  return common > 1 ? TExactSeconds{num / common, den / common} : TExactSeconds{num, den};
}

TExactSeconds TExactSeconds::operator+(const TExactSeconds& other) const {
  // Dividing by the common divisor before multiplying keeps the products small: 1/4 + 1/6 has
  // common 2 and gives (1 x 3 + 1 x 2) / 12.
  const std::int64_t common = std::gcd(Den, other.Den);
  return Of(Num * (other.Den / common) + other.Num * (Den / common), Den / common * other.Den);
}

bool TFrameRate::SameRate(const TFrameRate& other) const {
  // Cross-multiplied in 64 bits, so 50/2 equals 25/1 without rounding or int overflow.
  return std::int64_t{num_} * other.den_ == std::int64_t{other.num_} * den_;
}

double TFrameRate::Seconds(std::int64_t frames) const { return static_cast<double>(frames) * den_ / num_; }

std::int64_t TFrameRate::NearestFrame(double seconds) const { return std::llround(seconds * num_ / den_); }

std::int64_t TFrameRate::FrameAtOrBefore(double seconds) const {
  // A plain cast would round toward zero and put half a frame before zero in frame 0 instead of
  // -1.
  return static_cast<std::int64_t>(std::floor(seconds * num_ / den_));
}

std::int64_t TFrameRate::WholeFrames(std::uint64_t samples, std::uint32_t sampleRate) const {
  const TProduct under = TProduct{sampleRate} * static_cast<unsigned>(den_);
  // A zero sample rate gives no frames instead of a division by zero.
  if (under == 0) return 0;
  return static_cast<std::int64_t>(TProduct{samples} * static_cast<unsigned>(num_) / under);
}

std::int64_t TFrameRate::WholeFramesOf(std::int64_t frames, const TFrameRate& other) const {
  if (SameRate(other)) return frames;
  const TSignedProduct over = TSignedProduct{frames} * other.den_ * num_;
  const TSignedProduct under = TSignedProduct{other.num_} * den_;
  if (under <= 0) return 0;
  TSignedProduct q = over / under;
  // Integer division drops toward zero: frame -1 of 50 in a rate of 25 is -25 / 50, which gives 0
  // and must become -1.
  if (over % under != 0 && over < 0) --q;  // toward the earlier frame
  return static_cast<std::int64_t>(q);
}

int TFrameRate::Timebase() const { return static_cast<int>(std::llround(static_cast<double>(num_) / den_)); }

QString TFrameRate::Text() const {
  if (den_ == 1) return QString::number(num_);
  QString text = QString::asprintf("%.3f", static_cast<double>(num_) / den_);
  while (text.endsWith(u'0')) text.chop(1);
  // A rate such as 50/2 prints as "25.000"; the loop stops at the point, which goes here.
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

QByteArray TFrameRate::RatioText() const { return QByteArray::number(num_) + '/' + QByteArray::number(den_); }

}  // namespace timeline
