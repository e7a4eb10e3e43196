// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/TakeSignal.h"

#include "align/AlignTuning.h"
#include "wave/format/Coding.h"
#include "wave/format/SampleDecoding.h"

#include <algorithm>

namespace align {

// Sums a take's decodable tracks into one mono signal, read by frame range. The constructor opens
// a stream for each such track and takes length and rate from the first entry, so `take` must not
// be empty; the track infos are kept as pointers and must outlive the object. Read adds track
// after track into one zeroed output, through the shared buffer.
TTakeSignal::TTakeSignal(const std::vector<wave::TTrackSource>& take) {
  for (const wave::TTrackSource& track : take) {
    if (!wave::CanDecodeSamples(*track.Info)) continue;
    tracks_.push_back({track.Info, std::make_unique<platform::TFileStream>(track.Path, platform::TFileStream::Mode::OpenRead)});
  }
  frames_ = wave::PlayingFrames(*take.front().Info);
  rate_ = take.front().Info->Header.SampleRate;
}

std::vector<float> TTakeSignal::Read(std::int64_t first, std::size_t count) {
  std::vector<float> out(count, 0.0f);
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  // With 1000 frames, first -10 and count 50, frames 0 to 39 are read into out[10] onwards.
  const std::int64_t to = std::min<std::int64_t>(first + static_cast<std::int64_t>(count), static_cast<std::int64_t>(frames_));
  for (TTrack& t : tracks_) {
    const std::size_t block = t.Info->Header.BlockAlign;
    for (std::int64_t at = from; at < to;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(to - at, kReadFrames));
      buffer_.resize(n * block);
      t.Stream->Seek(t.Info->DataStart() + at * static_cast<std::int64_t>(block));
      t.Stream->ReadBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
      wave::AddMonoFrames(*t.Info, buffer_.data(), n, out.data() + (at - first));
      at += static_cast<std::int64_t>(n);
    }
  }
  return out;
}

}  // namespace align
