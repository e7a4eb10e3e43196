// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Downsampler.h"

#include "align/AlignErrors.h"
#include "align/AlignTuning.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>

namespace align {

// The factor a rate is first divided by: the largest whole one that
// divides it and leaves at least kPreRate; 1 below twice that.
std::uint32_t PreFactor(std::uint32_t rate) {
  for (std::uint32_t d = rate / kPreRate; d >= 2; --d)
    if (rate % d == 0) return d;
  return 1;
}

// The modified Bessel function I0 by its power series, which for the
// Kaiser window's arguments (under 10) is exact to the double within some
// thirty terms. libstdc++'s std::cyl_bessel_i is not safe to call from
// several threads at once, as the clips' decoders do.
double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    const double half = x / (2 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

// A rate divided by a whole factor D: output j is input j x D through a
// low-pass centred on it (a Kaiser-windowed sinc of cut-off 1 / 2D), so the
// first output keeps the first input's time, as the resampler after it
// does. The filter is as long as it must be to keep kPreBandHz flat and
// stop, kPreStopDb down, all that would fold into it at the lowered rate.
class TDownsampler::TDecimator {
public:
  TDecimator(std::uint32_t rate, std::uint32_t factor) : factor_(factor) {
    const double lowered = static_cast<double>(rate) / factor;
    // Kaiser's estimates of the length and the window's shape for that
    // attenuation over a transition from the band to its fold.
    const double transition = 2 * std::numbers::pi * (lowered - 2 * kPreBandHz) / rate;
    half_ = static_cast<std::size_t>(std::ceil((kPreStopDb - 8) / (2.285 * transition) / 2));
    const double beta = 0.1102 * (kPreStopDb - 8.7);
    const std::size_t n = 2 * half_ + 1;
    taps_.resize(n);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double m = static_cast<double>(k) - static_cast<double>(half_);
      const double x = std::numbers::pi * m / factor;
      const double sinc = m == 0 ? 1.0 : std::sin(x) / x;
      const double r = m / static_cast<double>(half_);
      const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(beta);
      taps_[k] = static_cast<float>(sinc * w);
      sum += taps_[k];
    }
    for (float& t : taps_) t = static_cast<float>(t / sum);
    taps_.resize((n + 15) / 16 * 16, 0.0f);
    pending_.assign(half_, 0.0f);  // the silence before the first sample
  }

  void Push(const float* samples, std::size_t count, std::vector<float>& out) {
    pending_.insert(pending_.end(), samples, samples + count);
    pushed_ += count;
    Drain(out, UINT64_MAX);
  }

  void Finish(std::vector<float>& out) {
    pending_.resize(pending_.size() + half_ + (taps_.size() - (2 * half_ + 1)), 0.0f);  // and after the last
    Drain(out, (pushed_ + factor_ - 1) / factor_);
  }

private:
  void Drain(std::vector<float>& out, std::uint64_t wanted) {
    std::size_t at = 0;
    for (; at + taps_.size() <= pending_.size() && produced_ < wanted; at += factor_, ++produced_)
      out.push_back(Filtered(pending_.data() + at));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(at, pending_.size())));
  }

  // Sixteen sums side by side, which the compiler keeps in four vector
  // registers, so that each add waits on no other: the taps are padded
  // with zeros to a multiple of sixteen.
  float Filtered(const float* x) const {
    float s[16] = {};
    for (std::size_t k = 0; k < taps_.size(); k += 16)
      for (std::size_t i = 0; i < 16; ++i) s[i] += x[k + i] * taps_[k + i];
    float sum = 0;
    for (const float v : s) sum += v;
    return sum;
  }

  std::uint32_t factor_;
  std::size_t half_;
  std::vector<float> taps_;
  std::vector<float> pending_;  // the input from the next output's first tap on
  std::uint64_t pushed_ = 0, produced_ = 0;
};

struct TDownsampler::TContext {
  SwrContext* Swr = nullptr;
  ~TContext() { swr_free(&Swr); }
};

TDownsampler::TDownsampler(std::uint32_t rate, std::uint64_t expected)
    : swr_(std::make_unique<TContext>()), rate_(rate) {
  const std::uint32_t factor = rate > 0 ? PreFactor(rate) : 1;
  if (factor > 1) decimator_ = std::make_unique<TDecimator>(rate, factor);
  out_.reserve(static_cast<std::size_t>(expected * kCoarseRate / std::max<std::uint32_t>(rate, 1) + kCoarseRate));
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&swr_->Swr, &mono, AV_SAMPLE_FMT_FLT, kCoarseRate, &mono, AV_SAMPLE_FMT_FLT,
                          static_cast<int>(rate / factor), 0, nullptr) < 0 ||
      swr_init(swr_->Swr) < 0)
    throw EResamplerError(rate);
}

TDownsampler::~TDownsampler() = default;

void TDownsampler::Push(const float* samples, std::size_t count) {
  if (!decimator_) return Convert(samples, static_cast<int>(count));
  decimator_->Push(samples, count, lowered_);
  Convert(lowered_.data(), static_cast<int>(lowered_.size()));
  lowered_.clear();
}

std::vector<float> TDownsampler::Finish() {
  if (decimator_) {
    decimator_->Finish(lowered_);
    Convert(lowered_.data(), static_cast<int>(lowered_.size()));
    lowered_.clear();
  }
  Convert(nullptr, 0);
  return std::move(out_);
}

void TDownsampler::Convert(const float* samples, int count) {
  const int room = swr_get_out_samples(swr_->Swr, count);
  const std::size_t at = out_.size();
  out_.resize(at + static_cast<std::size_t>(std::max(room, 0)));
  std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(out_.data() + at)};
  const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(samples)};
  const int n = swr_convert(swr_->Swr, out, room, samples ? in : nullptr, count);
  // A failed conversion would leave the analysis a shorter, shifted sound:
  // it is the measurement's failure.
  if (n < 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(n, reason, sizeof reason);
    throw EResamplerError(rate_, QString::fromUtf8(reason));
  }
  out_.resize(at + static_cast<std::size_t>(n));
}

std::vector<float> Downsample(const std::vector<float>& samples, std::uint32_t rate) {
  TDownsampler d(rate);
  d.Push(samples.data(), samples.size());
  return d.Finish();
}

}  // namespace align
