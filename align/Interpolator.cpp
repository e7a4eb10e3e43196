// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Interpolator.h"

#include "align/AlignTuning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace align {

TInterpolator::TInterpolator(double step)
    : half_(static_cast<int>(kLanes * std::ceil(kSincHalfTaps * std::max(1.0, step) / kLanes))),
      taps_(static_cast<std::size_t>(2 * half_)),
      table_((kSincPhases + 1) * taps_) {
  // Below the lower of the two Nyquist frequencies, with a margin for the
  // window's transition.
  const double cutoff = 0.45 * std::min(1.0, 1.0 / step);
  for (std::size_t phase = 0; phase <= kSincPhases; ++phase) {
    const double fraction = static_cast<double>(phase) / kSincPhases;
    for (std::size_t t = 0; t < taps_; ++t) {
      // Tap t weighs sample base - half + 1 + t, at distance x from the position.
      const double x = fraction + half_ - 1 - static_cast<double>(t);
      const double arg = 2 * cutoff * x;
      const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      const double w = std::abs(x) >= half_ ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * x / half_);  // Hann
      table_[phase * taps_ + t] = static_cast<float>(2 * cutoff * sinc * w);
    }
  }
}

void TInterpolator::Run(const std::vector<float>& s, std::int64_t first, double start, double step, std::vector<float>& out) const {
  const auto size = static_cast<std::int64_t>(s.size());
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double pos = start + static_cast<double>(j) * step - static_cast<double>(first);
    const double floorPos = std::floor(pos);
    const auto base = static_cast<std::int64_t>(floorPos);
    const auto phase = static_cast<std::size_t>(std::lround((pos - floorPos) * kSincPhases));
    const float* row = table_.data() + phase * taps_;
    const std::int64_t k0 = base - half_ + 1;
    float sum = 0;
    if (k0 >= 0 && k0 + static_cast<std::int64_t>(taps_) <= size) {
      // Eight partial sums, which the compiler keeps in one vector
      // register: the taps are a multiple of eight.
      const float* x = s.data() + k0;
      float part[kLanes] = {};
      for (std::size_t t = 0; t < taps_; t += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) part[l] += x[t + l] * row[t + l];
      for (const float p : part) sum += p;
    } else {
      for (std::size_t t = 0; t < taps_; ++t) {
        const std::int64_t k = k0 + static_cast<std::int64_t>(t);
        if (k >= 0 && k < size) sum += s[static_cast<std::size_t>(k)] * row[t];
      }
    }
    out[j] = sum;
  }
}

}  // namespace align
