// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mono samples brought to the coarse search's rate: by a whole factor
// first, where the rate allows it, then by FFmpeg's resampler; both keep
// the first output sample at the first input sample's time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace align {

class TDownsampler {
public:
  // `expected`: about how many samples will come, so that the output is
  // allocated once rather than grown to twice its size. Raises
  // EResamplerError where FFmpeg cannot resample from `rate`.
  explicit TDownsampler(std::uint32_t rate, std::uint64_t expected = 0);
  ~TDownsampler();
  TDownsampler(const TDownsampler&) = delete;
  TDownsampler& operator=(const TDownsampler&) = delete;

  void Push(const float* samples, std::size_t count);
  // The samples at the coarse rate, the resampler's tail included.
  std::vector<float> Finish();

private:
  struct TContext;
  class TDecimator;
  void Convert(const float* samples, int count);

  std::unique_ptr<TContext> swr_;
  std::unique_ptr<TDecimator> decimator_;
  std::vector<float> lowered_;  // the decimator's output, on its way to the resampler
  std::uint32_t rate_;
  std::vector<float> out_;
};

// `samples` at `rate` brought to the coarse rate.
std::vector<float> Downsample(const std::vector<float>& samples, std::uint32_t rate);

}  // namespace align
