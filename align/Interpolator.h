// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reference brought onto the take's sample grid.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace align {

// Band-limited interpolation of the reference at evenly spaced positions,
// by a polyphase table: one row of 2 x half taps for each of kSincPhases + 1
// fractional positions, so that each output is one contiguous dot product.
class TInterpolator {
public:
  // `step`: reference samples per output sample.
  explicit TInterpolator(double step);
  int Half() const { return half_; }

  // out[j] = reference at position start + j x step, from samples s whose
  // first is at position `first`; samples outside s count as 0.
  void Run(const std::vector<float>& s, std::int64_t first, double start, double step, std::vector<float>& out) const;

private:
  static constexpr std::size_t kLanes = 8;
  int half_;
  std::size_t taps_;
  std::vector<float> table_;
};

}  // namespace align
