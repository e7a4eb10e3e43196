// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/Align.h"

#include "platform/FileStream.h"
#include "wave/WaveFormat.h"
#include "wave/WaveTexts.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>

namespace wave {
namespace {

// The coarse search runs on both signals at this rate: speech and most
// location sound keep their low partials, and an hour of the reference is
// 14 MB of floats, the only buffer that grows with its length.
constexpr std::uint32_t kCoarseRate = 1000;
// Segments of the take looked for in the whole reference, and how many at
// most, spread through the take. A segment is short so that a drift of
// 0.1 % smears its peak over no more than 3 ms.
constexpr double kCoarseSegmentSeconds = 3;
constexpr int kMaxCoarseSegments = 10;
// The largest drift looked for: 0.25 %, beyond the 0.1 % of NTSC pull-down.
constexpr double kMaxDrift = 2500e-6;
// A take or a reference shorter than this at the coarse rate is refused.
constexpr std::size_t kLeastCoarseSamples = 100;
// The reference is searched in blocks of at least this many samples, and
// of this many segments' length.
constexpr std::size_t kCoarseBlock = std::size_t{1} << 15;
constexpr std::size_t kCoarseBlockPerSegment = 8;
// The search stops once this many segments lie on one line.
constexpr std::size_t kCoarseAgreeing = 3;
// Segments whose lags lie this close to one line belong to it.
constexpr double kCoarseAgreementSeconds = 0.004;
// A correlation peak must stand this far above the correlation's noise (its
// RMS away from the peak) to count: the largest of some million lags of
// pure noise lies about 5 times above it.
constexpr double kMinScore = 8;
// The fine windows: their length, one per this much of the overlap, and
// their least and largest number.
constexpr double kWindowSeconds = 4;
constexpr double kWindowSpacingSeconds = 120;
constexpr int kMinWindows = 3;
constexpr int kMaxWindows = 12;
// A line is only trusted where this many windows agree on it: through two,
// any two lags fit.
constexpr std::size_t kLeastAgreeing = 3;
// The least peak a window of the first fine pass needs to count.
constexpr double kFirstPassMinScore = 5;
// Each fine window searches this far either side of the coarse line.
constexpr double kSearchSeconds = 0.05;
// The fine measurement is made again on the line the last pass fitted
// until the drift it found moves a window's ends by less than
// kSettledFrames against each other (the drift it ran on), so that no
// window is smeared by a drift the grid did not follow; kFinePasses at most.
constexpr int kFinePasses = 4;
constexpr double kSettledFrames = 0.05;
// A window farther from the line than this many times the windows' spread
// (and than kLeastOutlierFrames) is left out as an outlier.
constexpr double kOutlierSpread = 5;
constexpr double kLeastOutlierFrames = 2;
// The reference is brought onto the take's sample grid by windowed-sinc
// interpolation: this many taps either side (more when it also lowers
// the rate), and phases per sample.
constexpr int kSincHalfTaps = 32;
constexpr std::size_t kSincPhases = 1024;
// The take is read in blocks of this many frames.
constexpr std::size_t kReadFrames = std::size_t{1} << 16;
// Parts of the progress: the reference's decode, then the fine windows.
constexpr std::uint64_t kProgressParts = 1000;
constexpr std::uint64_t kDecodeParts = 900;

// The tracks of a take, read as one mono signal: the sum of each track's
// mean of channels.
class TTakeReader {
public:
  explicit TTakeReader(const std::vector<TTrackSource>& take) {
    for (const TTrackSource& track : take) {
      if (!CanDecodeSamples(*track.Info)) continue;
      tracks_.push_back({track.Info, std::make_unique<platform::TFileStream>(track.Path, platform::TFileStream::Mode::OpenRead)});
    }
    frames_ = PlayingFrames(*take.front().Info);
    rate_ = take.front().Info->Header.SampleRate;
  }

  std::uint64_t Frames() const { return frames_; }
  std::uint32_t Rate() const { return rate_; }

  // Frames [first, first + count); those outside the take are 0.
  std::vector<float> Read(std::int64_t first, std::size_t count) {
    std::vector<float> out(count, 0.0f);
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min<std::int64_t>(first + static_cast<std::int64_t>(count), static_cast<std::int64_t>(frames_));
    for (TTrack& t : tracks_) {
      const std::size_t block = t.Info->Header.BlockAlign;
      for (std::int64_t at = from; at < to;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to - at, kReadFrames));
        buffer_.resize(n * block);
        t.Stream->Seek(t.Info->DataTagOffset + 8 + at * static_cast<std::int64_t>(block));
        t.Stream->ReadBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
        AddMonoFrames(*t.Info, buffer_.data(), n, out.data() + (at - first));
        at += static_cast<std::int64_t>(n);
      }
    }
    return out;
  }

private:
  struct TTrack {
    const TWaveInfo* Info;
    std::unique_ptr<platform::TFileStream> Stream;
  };
  std::vector<TTrack> tracks_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t frames_ = 0;
  std::uint32_t rate_ = 0;
};

// Mono samples brought to kCoarseRate by FFmpeg's resampler, which keeps
// the first output sample at the first input sample's time.
class TDownsampler {
public:
  // `expected`: about how many samples will come, so that the output is
  // allocated once rather than grown to twice its size.
  TDownsampler(std::uint32_t rate, std::uint64_t expected = 0) {
    out_.reserve(static_cast<std::size_t>(expected * kCoarseRate / std::max<std::uint32_t>(rate, 1) + kCoarseRate));
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, kCoarseRate, &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(rate), 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      throw platform::Exception(QStringLiteral("resampler %1 Hz").arg(rate));
  }
  ~TDownsampler() { swr_free(&swr_); }
  TDownsampler(const TDownsampler&) = delete;
  TDownsampler& operator=(const TDownsampler&) = delete;

  void Push(const float* samples, std::size_t count) { Convert(samples, static_cast<int>(count)); }

  std::vector<float> Finish() {
    Convert(nullptr, 0);
    return std::move(out_);
  }

private:
  void Convert(const float* samples, int count) {
    const int room = swr_get_out_samples(swr_, count);
    const std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(std::max(room, 0)));
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(out_.data() + at)};
    const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(samples)};
    const int n = swr_convert(swr_, out, room, samples ? in : nullptr, count);
    out_.resize(at + static_cast<std::size_t>(std::max(n, 0)));
  }

  SwrContext* swr_ = nullptr;
  std::vector<float> out_;
};

std::vector<float> Downsample(const std::vector<float>& samples, std::uint32_t rate) {
  TDownsampler d(rate);
  d.Push(samples.data(), samples.size());
  return d.Finish();
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Whitened cross-correlation of signals zero-padded to one transform size.
class TPhat {
public:
  using TSpectrum = std::vector<std::complex<float>>;

  explicit TPhat(std::size_t size)
      : size_(size),
        real_(static_cast<float*>(fftwf_malloc(sizeof(float) * size))),
        complex_(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (size / 2 + 1)))) {
    if (!real_ || !complex_) throw std::bad_alloc();
    forward_ = fftwf_plan_dft_r2c_1d(static_cast<int>(size), real_, complex_, FFTW_ESTIMATE);
    backward_ = fftwf_plan_dft_c2r_1d(static_cast<int>(size), complex_, real_, FFTW_ESTIMATE);
  }
  ~TPhat() {
    fftwf_destroy_plan(forward_);
    fftwf_destroy_plan(backward_);
    fftwf_free(real_);
    fftwf_free(complex_);
  }
  TPhat(const TPhat&) = delete;
  TPhat& operator=(const TPhat&) = delete;

  std::size_t Size() const { return size_; }

  TSpectrum Spectrum(const float* x, std::size_t count) {
    const std::complex<float>* c = Transform(x, count);
    return TSpectrum(c, c + size_ / 2 + 1);
  }

  // c[l] for l = 0 .. size - 1 (negative lags wrap around): how well the
  // signal of spectrum b, moved l samples earlier, matches x (count
  // samples, zero-padded), every frequency weighted alike. x is transformed
  // in place, so that no second spectrum of the transform's size is kept.
  const float* Correlate(const float* x, std::size_t count, const TSpectrum& b) {
    std::complex<float>* c = Transform(x, count);
    // Magnitudes as sqrt(norm), not std::abs: hypot's care for overflow is
    // not needed here and costs several times as much.
    double sum = 0;
    for (std::size_t k = 0; k < b.size(); ++k) {
      c[k] = std::conj(c[k]) * b[k];
      sum += std::sqrt(std::norm(c[k]));
    }
    // A floor under the magnitudes, so that bins where either signal is
    // silent add nothing rather than noise blown up to unit size.
    const float floor = static_cast<float>(1e-3 * sum / static_cast<double>(b.size()));
    for (std::size_t k = 0; k < b.size(); ++k) c[k] /= std::sqrt(std::norm(c[k])) + floor;
    fftwf_execute(backward_);
    return real_;
  }

private:
  // The spectrum of x (count samples, zero-padded), in the work buffer.
  std::complex<float>* Transform(const float* x, std::size_t count) {
    std::fill(real_, real_ + size_, 0.0f);
    std::copy(x, x + std::min(count, size_), real_);
    fftwf_execute(forward_);
    return reinterpret_cast<std::complex<float>*>(complex_);
  }

  std::size_t size_;
  float* real_;
  fftwf_complex* complex_;
  fftwf_plan forward_{};
  fftwf_plan backward_{};
};

// The highest peak of c over lags [low, high], to a fraction of a lag, and
// its height over the RMS of the other lags there.
struct TPeak {
  double Lag = 0;
  double Score = 0;
};

// The peak of value `peak` at lag `at`, with its neighbours' values, among
// `others` other lags whose squares sum to `othersSquares`: its score, and
// its lag refined by a parabola through it and its neighbours.
TPeak ScoredPeak(std::int64_t at, double peak, double before, double after, double othersSquares, std::int64_t others) {
  TPeak p;
  p.Score = others > 0 && othersSquares > 0 ? peak / std::sqrt(othersSquares / static_cast<double>(others)) : 0;
  const double curve = before - 2 * peak + after;
  p.Lag = static_cast<double>(at) + (curve < 0 ? 0.5 * (before - after) / curve : 0.0);
  return p;
}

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
  constexpr std::int64_t kPeakWidth = 3;
  for (std::int64_t l = std::max(low, best - kPeakWidth); l <= std::min(high, best + kPeakWidth); ++l)
    sum -= static_cast<double>(at(l)) * at(l);
  const std::int64_t others = (high - low + 1) - (std::min(high, best + kPeakWidth) - std::max(low, best - kPeakWidth) + 1);
  return ScoredPeak(best, bestValue, at(best - 1 < -n ? best : best - 1), at(best + 1 >= n ? best : best + 1), sum, others);
}

// A straight line lag = Offset + Slope x t.
struct TLine {
  double Offset = 0;
  double Slope = 0;
  double At(double t) const { return Offset + Slope * t; }
};

TLine FitLine(const std::vector<double>& t, const std::vector<double>& lag, const std::vector<bool>& used) {
  double n = 0, st = 0, sl = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (used[i]) n += 1, st += t[i], sl += lag[i];
  if (n == 0) return {};
  const double mt = st / n, ml = sl / n;
  double stt = 0, stl = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (used[i]) stt += (t[i] - mt) * (t[i] - mt), stl += (t[i] - mt) * (lag[i] - ml);
  const double slope = stt > 0 ? stl / stt : 0;
  return {ml - slope * mt, slope};
}

// The reference decoded at kCoarseRate, whole.
std::vector<float> CoarseReference(TReferenceAudio& reference, const TAlignProgress& progress) {
  TDownsampler down(reference.Rate(), reference.ExpectedSamples());
  reference.ReadAll([&](const float* s, std::size_t n) { down.Push(s, n); },
                    [&](std::uint64_t done, std::uint64_t total) {
                      if (progress && total > 0) progress(done * kDecodeParts / total, kProgressParts);
                    });
  return down.Finish();
}

// The best match of a segment (its `spectrum` at the transform's size, of
// `length` samples) in the whole reference, over lags [low, high]: the
// reference is taken in blocks of the transform's size, each correlated
// with the segment (overlap-save), so no transform of the reference's
// whole length is held. The score is the peak over the RMS of every other
// lag of every block.
TPeak FindInReference(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length,
                      const std::vector<float>& reference, std::int64_t low, std::int64_t high) {
  const auto size = static_cast<std::int64_t>(phat.Size());
  const auto span = static_cast<std::int64_t>(length);
  // Lags 1 .. hop of a block are whole (the segment lies inside the block),
  // with a whole neighbour on each side for the parabola.
  const std::int64_t hop = size - span - 1;
  const auto refSize = static_cast<std::int64_t>(reference.size());
  std::vector<float> block(static_cast<std::size_t>(size));
  double sum = 0;
  std::int64_t count = 0;
  float best = -std::numeric_limits<float>::infinity(), before = 0, after = 0;
  std::int64_t bestLag = low;
  for (std::int64_t origin = low - 1; origin + 1 <= high; origin += hop) {
    for (std::int64_t i = 0; i < size; ++i) {
      const std::int64_t r = origin + i;
      block[static_cast<std::size_t>(i)] = r >= 0 && r < refSize ? reference[static_cast<std::size_t>(r)] : 0.0f;
    }
    // The block against the segment: lag l of the segment in the block is
    // lag -l of the block against the segment, at index size - l.
    const float* c = phat.Correlate(block.data(), block.size(), spectrum);
    const auto lagValue = [&](std::int64_t l) { return c[static_cast<std::size_t>((size - l) % size)]; };
    for (std::int64_t l = 1; l <= hop && origin + l <= high; ++l) {
      const float v = lagValue(l);
      sum += static_cast<double>(v) * v;
      ++count;
      if (v > best) best = v, bestLag = origin + l, before = lagValue(l - 1), after = lagValue(l + 1);
    }
  }
  sum -= static_cast<double>(best) * best + static_cast<double>(before) * before + static_cast<double>(after) * after;
  return ScoredPeak(bestLag, best, before, after, sum, count - 3);
}

// The coarse line, and the largest lag error still possible along it at
// take time t (wide where a single segment set it).
struct TCoarse {
  TLine Line;
  double AnchorSeconds = 0;
  bool SlopeKnown = false;
  double BestScore = 0;
  double Uncertainty(double t) const {
    return kSearchSeconds + (SlopeKnown ? 0.0 : kMaxDrift * std::abs(t - AnchorSeconds));
  }
};

TCoarse CoarseLine(TTakeReader& take, const std::vector<float>& reference) {
  const double takeSeconds = static_cast<double>(take.Frames()) / take.Rate();
  // Too short for a segment at the coarse rate: nothing to find.
  if (takeSeconds * kCoarseRate < kLeastCoarseSamples || reference.size() < kLeastCoarseSamples) throw ENoCommonSound(0);
  const double segmentSeconds = std::min(kCoarseSegmentSeconds, takeSeconds);
  const int segments = std::clamp(static_cast<int>(takeSeconds / segmentSeconds), 1, kMaxCoarseSegments);
  const auto segmentSamples = static_cast<std::int64_t>(segmentSeconds * kCoarseRate);
  TPhat phat(std::max(kCoarseBlock, PowerOfTwoAtLeast(kCoarseBlockPerSegment * static_cast<std::size_t>(segmentSamples))));

  // The segments from both ends of the take inwards, each next one in the
  // middle of the widest gap left, so that the first few that match lie far
  // apart and give the line's slope well.
  std::vector<int> order;
  if (segments > 0) order.push_back(0);
  if (segments > 1) order.push_back(segments - 1);
  std::vector<bool> taken(static_cast<std::size_t>(segments), false);
  for (int i : order) taken[static_cast<std::size_t>(i)] = true;
  while (static_cast<int>(order.size()) < segments) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    int gapFrom = 0, gap = 0;
    for (std::size_t k = 0; k + 1 < sorted.size(); ++k)
      if (sorted[k + 1] - sorted[k] > gap) gap = sorted[k + 1] - sorted[k], gapFrom = sorted[k];
    int next = gapFrom + gap / 2;
    if (taken[static_cast<std::size_t>(next)]) next = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    taken[static_cast<std::size_t>(next)] = true;
    order.push_back(next);
  }

  std::vector<double> at, lag, score;
  TCoarse coarse;
  std::vector<bool> best;
  std::size_t bestCount = 0;
  // The line through two segments that most others agree with (a lone
  // segment: a line of no drift through it, searched more widely).
  const auto agreement = [&] {
    best.assign(at.size(), false);
    best[static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin())] = true;
    bestCount = 1;
    for (std::size_t i = 0; i < at.size(); ++i) {
      for (std::size_t j = i + 1; j < at.size(); ++j) {
        const double slope = (lag[j] - lag[i]) / (at[j] - at[i]);
        if (!(std::abs(slope) <= kMaxDrift)) continue;
        std::vector<bool> agree(at.size());
        for (std::size_t k = 0; k < at.size(); ++k)
          agree[k] = std::abs(lag[i] + slope * (at[k] - at[i]) - lag[k]) <= kCoarseAgreementSeconds;
        const auto count = static_cast<std::size_t>(std::count(agree.begin(), agree.end(), true));
        if (count > bestCount) bestCount = count, best = agree;
      }
    }
  };
  for (const int i : order) {
    const double start = (takeSeconds - segmentSeconds) * (i + 0.5) / segments;
    const auto first = static_cast<std::int64_t>(std::llround(start * take.Rate()));
    const std::vector<float> segment =
        Downsample(take.Read(first, static_cast<std::size_t>(segmentSeconds * take.Rate())), take.Rate());
    // At least half the segment within the reference.
    const TPeak peak = FindInReference(phat, phat.Spectrum(segment.data(), segment.size()), segment.size(), reference,
                                       -segmentSamples / 2, static_cast<std::int64_t>(reference.size()) - segmentSamples / 2);
    coarse.BestScore = std::max(coarse.BestScore, peak.Score);
    if (peak.Score < kMinScore) continue;
    const double startSeconds = static_cast<double>(first) / take.Rate();
    at.push_back(startSeconds + segmentSeconds / 2);
    lag.push_back(peak.Lag / kCoarseRate - startSeconds);
    score.push_back(peak.Score);
    agreement();
    // Enough segments on one line: the fine windows check it all along.
    if (bestCount >= kCoarseAgreeing) break;
  }
  if (at.empty()) throw ENoCommonSound(coarse.BestScore);
  coarse.Line = FitLine(at, lag, best);
  coarse.SlopeKnown = bestCount >= 2;
  for (std::size_t i = 0; i < at.size(); ++i)
    if (best[i]) coarse.AnchorSeconds = at[i];
  return coarse;
}

// Band-limited interpolation of the reference at evenly spaced positions,
// by a polyphase table: one row of 2 x half taps for each of kSincPhases + 1
// fractional positions, so that each output is one contiguous dot product.
class TInterpolator {
public:
  // `step`: reference samples per output sample.
  explicit TInterpolator(double step)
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

  int Half() const { return half_; }

  // out[j] = reference at position start + j x step, from samples s whose
  // first is at position `first`; samples outside s count as 0.
  void Run(const std::vector<float>& s, std::int64_t first, double start, double step, std::vector<float>& out) const {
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

private:
  static constexpr std::size_t kLanes = 8;
  int half_;
  std::size_t taps_;
  std::vector<float> table_;
};

struct TFineLine {
  TLine Line;
  std::vector<TAlignWindow> Windows;
  double OverlapStart = 0, OverlapEnd = 0;
  double WindowSeconds = 0;
  double ResidualFrames = 0;
  double BestScore = 0;
  // Whether the windows the line went through would be trusted on their
  // own: enough of them, each a clear peak.
  bool Trusted() const {
    std::size_t clear = 0;
    for (const TAlignWindow& w : Windows) clear += w.Used && w.Score >= kMinScore;
    return clear >= kLeastAgreeing && 2 * clear >= Windows.size();
  }
};

// One pass of the fine windows along `coarse`.
TFineLine FineLine(TTakeReader& take, TReferenceAudio& reference, const TCoarse& coarse, const TAlignProgress& progress,
                   int pass, double minScore) {
  const double rate = take.Rate();
  const double refRate = reference.Rate();
  const double takeSeconds = static_cast<double>(take.Frames()) / rate;
  const double refSeconds = static_cast<double>(reference.Samples()) / refRate;
  const double ratio = 1 + coarse.Line.Slope;  // reference seconds per take second
  TFineLine fine;
  // The take's instants whose reference time lies within the reference.
  fine.OverlapStart = std::clamp(-coarse.Line.Offset / ratio, 0.0, takeSeconds);
  fine.OverlapEnd = std::clamp((refSeconds - coarse.Line.Offset) / ratio, 0.0, takeSeconds);
  const double overlap = fine.OverlapEnd - fine.OverlapStart;
  if (overlap * rate < 2) throw ENoCommonSound(coarse.BestScore);
  const int windows = std::clamp(static_cast<int>(std::ceil(overlap / kWindowSpacingSeconds)) + 1, kMinWindows, kMaxWindows);
  const double windowSeconds = std::min(kWindowSeconds, overlap / windows);
  fine.WindowSeconds = windowSeconds;
  const auto frames = static_cast<std::size_t>(std::max(1.0, std::floor(windowSeconds * rate)));
  const double step = ratio * refRate / rate;  // reference samples per take frame
  const TInterpolator interpolator(step);

  std::vector<double> at, lag;
  std::unique_ptr<TPhat> phat;  // one transform size for all windows but where the margins differ
  for (int w = 0; w < windows; ++w) {
    const double start = fine.OverlapStart + (overlap - windowSeconds) * w / std::max(1, windows - 1);
    const auto first = static_cast<std::int64_t>(std::floor(start * rate));
    const double middle = (static_cast<double>(first) + frames / 2.0) / rate;
    const auto margin = static_cast<std::int64_t>(std::ceil(coarse.Uncertainty(middle) * rate));
    const std::vector<float> x = take.Read(first, frames);
    // The reference on the take's grid along the line, from `margin`
    // frames before the window to `margin` after it.
    const double gridStart = coarse.Line.At(static_cast<double>(first - margin) / rate) +
                             static_cast<double>(first - margin) / rate;  // reference seconds
    std::vector<float> y(frames + 2 * static_cast<std::size_t>(margin));
    const double startPos = gridStart * refRate;
    const auto readFirst = static_cast<std::int64_t>(std::floor(startPos)) - interpolator.Half() - 1;
    const auto readCount = static_cast<std::size_t>(std::ceil(static_cast<double>(y.size()) * step)) +
                           2 * static_cast<std::size_t>(interpolator.Half()) + 3;
    interpolator.Run(reference.ReadRange(readFirst, readCount), readFirst, startPos, step, y);

    if (!phat || phat->Size() != PowerOfTwoAtLeast(y.size() + 1))
      phat = std::make_unique<TPhat>(PowerOfTwoAtLeast(y.size() + 1));
    const float* c = phat->Correlate(x.data(), x.size(), phat->Spectrum(y.data(), y.size()));
    const TPeak peak = FindPeak(c, phat->Size(), 0, 2 * margin);
    // Take frame `first` lies at grid position peak.Lag.
    TAlignWindow window;
    window.At = middle;
    window.LagSeconds = gridStart + (peak.Lag + frames / 2.0) * step / refRate - middle;
    window.Score = peak.Score;
    window.Used = peak.Score >= minScore;
    fine.Windows.push_back(window);
    at.push_back(window.At);
    lag.push_back(window.LagSeconds);
    if (progress)
      progress(kDecodeParts + (kProgressParts - kDecodeParts) * static_cast<std::uint64_t>(pass * windows + w + 1) /
                                  static_cast<std::uint64_t>(kFinePasses * windows),
               kProgressParts);
  }

  // Fit, then leave out the window farthest from the line while it lies
  // well beyond the others' spread.
  std::vector<bool> used;
  for (const TAlignWindow& w : fine.Windows) used.push_back(w.Used);
  const auto usedCount = [&] { return static_cast<std::size_t>(std::count(used.begin(), used.end(), true)); };
  double& best = fine.BestScore;
  for (const TAlignWindow& w : fine.Windows) best = std::max(best, w.Score);
  while (true) {
    if (usedCount() < kLeastAgreeing || 2 * usedCount() < fine.Windows.size()) throw ENoCommonSound(best);
    fine.Line = FitLine(at, lag, used);
    std::vector<double> residuals;
    std::size_t worst = 0;
    double worstResidual = -1;
    for (std::size_t i = 0; i < at.size(); ++i) {
      if (!used[i]) continue;
      const double r = std::abs(lag[i] - fine.Line.At(at[i]));
      residuals.push_back(r);
      if (r > worstResidual) worstResidual = r, worst = i;
    }
    std::nth_element(residuals.begin(), residuals.begin() + residuals.size() / 2, residuals.end());
    const double spread = 1.4826 * residuals[residuals.size() / 2];
    const double limit = std::max(kOutlierSpread * spread, kLeastOutlierFrames / rate);
    fine.ResidualFrames = worstResidual * rate;
    if (worstResidual <= limit) break;
    used[worst] = false;
  }
  for (std::size_t i = 0; i < used.size(); ++i) fine.Windows[i].Used = used[i];
  return fine;
}

TTimeValue Nanoseconds(double seconds) {
  TTimeValue t;
  t.Seconds.Num = static_cast<long>(std::llround(seconds * 1e9));
  t.Seconds.Den = 1000000000L;
  return t;
}

}  // namespace

const std::vector<float>& TAlignReference::Coarse(const TAlignProgress& progress) {
  if (!coarse_) coarse_ = CoarseReference(audio_, progress);
  return *coarse_;
}

TAlignment MeasureAlignment(const std::vector<TTrackSource>& take, TAlignReference& reference,
                            const TAlignProgress& progress) {
  TTakeReader reader(take);
  if (reader.Rate() == 0) throw platform::EDivByZero(ZeroSampleRateText());
  TCoarse line = CoarseLine(reader, reference.Coarse(progress));
  TFineLine fine;
  for (int pass = 0; pass < kFinePasses; ++pass) {
    // The first pass runs on the coarse line, whose drift may smear the
    // windows' peaks: it takes weaker ones to fit a better line. Only a
    // pass whose line runs through clear peaks is kept.
    fine = FineLine(reader, reference.Audio(), line, progress, pass, pass == 0 ? kFirstPassMinScore : kMinScore);
    const double moved = std::abs(fine.Line.Slope - line.Line.Slope) * fine.WindowSeconds * reader.Rate();
    line.Line = fine.Line;
    line.SlopeKnown = true;
    if (moved < kSettledFrames && fine.Trusted()) break;
  }
  if (!fine.Trusted()) throw ENoCommonSound(fine.BestScore);
  if (std::abs(fine.Line.Slope) > kMaxDrift) throw EDriftBeyondRange(fine.Line.Slope * 1e6, kMaxDrift * 1e6);
  TAlignment a;
  a.OffsetSeconds = fine.Line.Offset;
  a.DriftPpm = fine.Line.Slope * 1e6;
  a.ResidualFrames = fine.ResidualFrames;
  a.Windows = fine.Windows;
  const auto refTime = [&](double t) { return t + fine.Line.At(t); };
  a.Sync = {Nanoseconds(fine.OverlapStart), Nanoseconds(refTime(fine.OverlapStart)), Nanoseconds(fine.OverlapEnd),
            Nanoseconds(refTime(fine.OverlapEnd))};
  return a;
}

}  // namespace wave
