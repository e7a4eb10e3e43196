// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Phat.h"

#include "align/AlignTuning.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <new>
#include <type_traits>

namespace align {
namespace {

// FFTW's planner is not thread-safe: plans are made and destroyed under one lock.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

struct TFftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
struct TPlanDestroy {
  void operator()(fftwf_plan p) const {
    const std::lock_guard<std::mutex> guard(PlannerLock());
    fftwf_destroy_plan(p);
  }
};
using TPlan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, TPlanDestroy>;

}  // namespace

struct TPhat::TPlans {
  std::unique_ptr<float, TFftwFree> Real;
  std::unique_ptr<fftwf_complex, TFftwFree> Complex;
  TPlan Forward;
  TPlan Backward;
};

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

TPhat::TPhat(std::size_t size) : size_(size), plans_(std::make_unique<TPlans>()) {
  plans_->Real.reset(static_cast<float*>(fftwf_malloc(sizeof(float) * size)));
  plans_->Complex.reset(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (size / 2 + 1))));
  if (!plans_->Real || !plans_->Complex) throw std::bad_alloc();
  const std::lock_guard<std::mutex> guard(PlannerLock());
  plans_->Forward.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(size), plans_->Real.get(), plans_->Complex.get(), FFTW_ESTIMATE));
  plans_->Backward.reset(fftwf_plan_dft_c2r_1d(static_cast<int>(size), plans_->Complex.get(), plans_->Real.get(), FFTW_ESTIMATE));
  if (!plans_->Forward || !plans_->Backward) throw std::bad_alloc();
}

TPhat::~TPhat() = default;

TPhat::TSpectrum TPhat::Spectrum(const float* x, std::size_t count) {
  TSpectrum s;
  Spectrum(x, count, s);
  return s;
}

void TPhat::Spectrum(const float* x, std::size_t count, TSpectrum& into) {
  const std::complex<float>* c = Transform(x, count);
  into.assign(c, c + size_ / 2 + 1);
}

const float* TPhat::Correlate(const float* x, std::size_t count, const TSpectrum& b) {
  return Whitened(Transform(x, count), b);
}

const float* TPhat::Correlate(const TSpectrum& a, const TSpectrum& b) {
  auto* c = reinterpret_cast<std::complex<float>*>(plans_->Complex.get());
  std::copy(a.begin(), a.end(), c);
  return Whitened(c, b);
}

const float* TPhat::Whitened(std::complex<float>* c, const TSpectrum& b) {
  // On the floats side by side rather than std::complex, whose product
  // checks every bin for infinities, so that the loops run in vector
  // registers: the cross spectrum conj(c) x b and each bin's magnitude.
  auto* x = reinterpret_cast<float*>(c);
  const auto* y = reinterpret_cast<const float*>(b.data());
  const std::size_t n = b.size();
  magnitudes_.resize(n);
  float* m = magnitudes_.data();
  for (std::size_t k = 0; k < n; ++k) {
    const float re = x[2 * k] * y[2 * k] + x[2 * k + 1] * y[2 * k + 1];
    const float im = x[2 * k] * y[2 * k + 1] - x[2 * k + 1] * y[2 * k];
    x[2 * k] = re, x[2 * k + 1] = im;
    m[k] = std::sqrt(re * re + im * im);
  }
  float sums[8] = {};
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8)
    for (std::size_t i = 0; i < 8; ++i) sums[i] += m[k + i];
  for (; k < n; ++k) sums[0] += m[k];
  const double sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
  // A floor under the magnitudes, so that bins where either signal is
  // silent add nothing rather than noise blown up to unit size.
  const float floor = static_cast<float>(1e-3 * sum / static_cast<double>(n));
  for (std::size_t j = 0; j < n; ++j) {
    const float scale = 1.0f / (m[j] + floor);
    x[2 * j] *= scale, x[2 * j + 1] *= scale;
  }
  fftwf_execute(plans_->Backward.get());
  return plans_->Real.get();
}

std::complex<float>* TPhat::Transform(const float* x, std::size_t count) {
  float* real = plans_->Real.get();
  std::fill(real, real + size_, 0.0f);
  std::copy(x, x + std::min(count, size_), real);
  fftwf_execute(plans_->Forward.get());
  return reinterpret_cast<std::complex<float>*>(plans_->Complex.get());
}

TPeak ScoredPeak(std::int64_t at, double peak, double before, double after, double othersSquares, std::int64_t others) {
  TPeak p;
  p.Score = others > 0 && othersSquares > 0 ? peak / std::sqrt(othersSquares / static_cast<double>(others)) : 0;
  const double curve = before - 2 * peak + after;
  p.Lag = static_cast<double>(at) + (curve < 0 ? 0.5 * (before - after) / curve : 0.0);
  return p;
}

namespace {

// The correlation between its lags: band-limited as the signals are, heard
// through a Blackman-windowed sinc of kTopHalfTaps lags either side of
// lag `at` (negative lags wrapped to its end), u lags from it.
constexpr std::int64_t kTopHalfTaps = 16;

double Between(const float* c, std::int64_t size, std::int64_t at, double u) {
  double sum = 0;
  for (std::int64_t j = -kTopHalfTaps; j <= kTopHalfTaps; ++j) {
    const double d = u - static_cast<double>(j);
    if (std::abs(d) >= kTopHalfTaps + 1) continue;
    const double x = std::numbers::pi * d;
    const double sinc = d == 0 ? 1.0 : std::sin(x) / x;
    const double w = 0.42 + 0.5 * std::cos(x / (kTopHalfTaps + 1)) + 0.08 * std::cos(2 * x / (kTopHalfTaps + 1));
    sum += c[static_cast<std::size_t>(((at + j) % size + size) % size)] * sinc * w;
  }
  return sum;
}

// The top of the band-limited correlation within a lag of lag `at`, the
// highest sample: a parabola through three samples is pulled towards the
// nearest lag where the peak is as narrow as the sound's band allows (a
// take against itself), by up to a tenth of a lag.
double BandLimitedTop(const float* c, std::int64_t size, std::int64_t at) {
  constexpr double kGolden = 0.6180339887498949;
  double a = -1, b = 1;
  double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
  double f1 = Between(c, size, at, x1), f2 = Between(c, size, at, x2);
  // To a millionth of a lag: some twenty picoseconds at 48 kHz.
  while (b - a > 1e-6) {
    if (f1 < f2) {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + kGolden * (b - a);
      f2 = Between(c, size, at, x2);
    } else {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - kGolden * (b - a);
      f1 = Between(c, size, at, x1);
    }
  }
  return static_cast<double>(at) + (a + b) / 2;
}

}  // namespace

TPeak FindPeak(const float* c, std::size_t size, std::int64_t low, std::int64_t high) {
  const auto n = static_cast<std::int64_t>(size);
  const auto at = [&](std::int64_t l) { return c[static_cast<std::size_t>(l < 0 ? l + n : l)]; };
  // The lags as at most two runs of the buffer: the negative ones wrap to its end.
  struct TSpan {
    std::int64_t From, To;  // lags, inclusive
  };
  std::vector<TSpan> spans;
  if (low < 0) spans.push_back({low, std::min<std::int64_t>(high, -1)});
  if (high >= 0) spans.push_back({std::max<std::int64_t>(low, 0), high});
  std::int64_t best = low;
  float bestValue = at(low);
  double sum = 0;
  for (const TSpan& span : spans) {
    const float* p = c + (span.From < 0 ? span.From + n : span.From);
    const std::int64_t count = span.To - span.From + 1;
    for (std::int64_t i = 0; i < count; ++i) {
      sum += static_cast<double>(p[i]) * p[i];
      if (p[i] > bestValue) bestValue = p[i], best = span.From + i;
    }
  }
  const std::int64_t nearFrom = std::max(low, best - kPeakWidth), nearTo = std::min(high, best + kPeakWidth);
  for (std::int64_t l = nearFrom; l <= nearTo; ++l) sum -= static_cast<double>(at(l)) * at(l);
  const std::int64_t others = (high - low + 1) - (nearTo - nearFrom + 1);
  TPeak peak = ScoredPeak(best, bestValue, at(best - 1 < -n ? best : best - 1), at(best + 1 >= n ? best : best + 1), sum, others);
  peak.Lag = std::clamp(BandLimitedTop(c, n, best), static_cast<double>(low), static_cast<double>(high));
  return peak;
}

}  // namespace align
