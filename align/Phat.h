// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whitened cross-correlation (GCC-PHAT) on FFTW, and its peak.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace align {

// The least power of two not below n.
std::size_t PowerOfTwoAtLeast(std::size_t n);

// Whitened cross-correlation of signals zero-padded to one transform size.
class TPhat {
public:
  using TSpectrum = std::vector<std::complex<float>>;

  explicit TPhat(std::size_t size);
  ~TPhat();
  TPhat(const TPhat&) = delete;
  TPhat& operator=(const TPhat&) = delete;

  std::size_t Size() const { return size_; }

  // The spectrum of x (count samples, zero-padded).
  TSpectrum Spectrum(const float* x, std::size_t count);
  // The same into `into`, whose room is used again.
  void Spectrum(const float* x, std::size_t count, TSpectrum& into);

  // c[l] for l = 0 .. size - 1 (negative lags wrap around): how well the
  // signal of spectrum b, moved l samples earlier, matches x (count
  // samples, zero-padded), every frequency weighted alike. x is transformed
  // in place, so that no second spectrum of the transform's size is kept.
  // Valid until the next call.
  const float* Correlate(const float* x, std::size_t count, const TSpectrum& b);
  // The same for x given by its spectrum `a` (Spectrum at this size).
  const float* Correlate(const TSpectrum& a, const TSpectrum& b);

private:
  struct TPlans;
  // The spectrum of x (count samples, zero-padded), in the work buffer.
  std::complex<float>* Transform(const float* x, std::size_t count);
  // The whitened correlation of the spectrum in the work buffer `c` with b.
  const float* Whitened(std::complex<float>* c, const TSpectrum& b);

  std::size_t size_;
  std::unique_ptr<TPlans> plans_;
  std::vector<float> magnitudes_;  // Whitened's, kept for the next call
};

// A correlation's highest peak, to a fraction of a lag, and its score: its
// height over the RMS of the other lags searched, all but those within
// kPeakWidth of it.
struct TPeak {
  double Lag = 0;
  double Score = 0;
};

// The peak of value `peak` at lag `at`, with its neighbours' values, among
// `others` other lags whose squares sum to `othersSquares`: its score, and
// its lag refined by a parabola through it and its neighbours.
TPeak ScoredPeak(std::int64_t at, double peak, double before, double after, double othersSquares, std::int64_t others);

// The peak of c (a correlation of `size` lags, negative ones wrapped to
// its end) over lags [low, high], its lag that of the band-limited
// correlation's top between the lags.
TPeak FindPeak(const float* c, std::size_t size, std::int64_t low, std::int64_t high);

}  // namespace align
