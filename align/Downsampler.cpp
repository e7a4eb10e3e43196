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

namespace align {

struct TDownsampler::TContext {
  SwrContext* Swr = nullptr;
  ~TContext() { swr_free(&Swr); }
};

TDownsampler::TDownsampler(std::uint32_t rate, std::uint64_t expected)
    : swr_(std::make_unique<TContext>()), rate_(rate) {
  out_.reserve(static_cast<std::size_t>(expected * kCoarseRate / std::max<std::uint32_t>(rate, 1) + kCoarseRate));
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&swr_->Swr, &mono, AV_SAMPLE_FMT_FLT, kCoarseRate, &mono, AV_SAMPLE_FMT_FLT,
                          static_cast<int>(rate), 0, nullptr) < 0 ||
      swr_init(swr_->Swr) < 0)
    throw EResamplerError(rate);
}

TDownsampler::~TDownsampler() = default;

void TDownsampler::Push(const float* samples, std::size_t count) { Convert(samples, static_cast<int>(count)); }

std::vector<float> TDownsampler::Finish() {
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
