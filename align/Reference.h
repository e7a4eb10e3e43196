// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reference recording for --align-to: the audio of any file FFmpeg's
// libraries read (WAV, MOV, MP4, MXF, MKV, M4A, MP3...), decoded for
// analysis only and mixed to mono at its own rate. The file is never
// written. Sample i of the reference is the i-th sample of its audio
// stream from the stream's first decoded sample.

#include "platform/Path.h"
#include "platform/Progress.h"
#include "timeline/Media.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace align {

using timeline::TMedia;
using timeline::TPicture;
using timeline::TStartTimecode;

class TReferenceAudio {
public:
  // Opens `path`'s first audio stream, or the stream of index `stream` (as
  // ffprobe numbers them), which must be audio. Raises EReferenceError.
  TReferenceAudio(const platform::TPath& path, std::optional<int> stream);
  ~TReferenceAudio();
  TReferenceAudio(const TReferenceAudio&) = delete;
  TReferenceAudio& operator=(const TReferenceAudio&) = delete;

  std::uint32_t Rate() const noexcept;
  // The file's start timecode, where it has one FFmpeg's libraries can read
  // at a known picture rate.
  const std::optional<TStartTimecode>& StartTimecode() const noexcept;
  // `seconds` since midnight as a timecode of the start timecode's rate
  // and kind, wrapped to the day, with the rest of a frame after the frames
  // ("01:02:05:16.46"); empty without a start timecode.
  QString TimecodeAt(double seconds) const;
  const TMedia& Media() const noexcept;
  // The stream's length as its container states it, or 0 where it does not.
  std::uint64_t ExpectedSamples() const noexcept;

  // Decodes the whole stream from its start, handing on its mono samples in
  // order, in pieces, with progress in samples of the reference's rate (the
  // total 0 where the container does not say). Afterwards Samples() is the
  // stream's length.
  void ReadAll(const std::function<void(const float* samples, std::size_t count)>& sink,
               const platform::TProgress& progress = {});
  std::uint64_t Samples() const noexcept;

  // Mono samples [first, first + count); those outside the stream are 0.
  // Calls in increasing order of `first` are cheapest: the decoder seeks
  // ahead where the container allows it and decodes on where not.
  std::vector<float> ReadRange(std::int64_t first, std::size_t count);

private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace align
