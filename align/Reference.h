// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reference recording for --align-to: the audio of any file FFmpeg's
// libraries read (WAV, MOV, MP4, MXF, MKV, M4A, MP3...), decoded for
// analysis only and mixed to mono at its own rate. The file is never
// written. Sample i of the reference is the i-th sample of its audio
// stream from the stream's first decoded sample.

#include "platform/Path.h"
#include "platform/Progress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace align {

// A recording's start timecode (a camera's tmcd track, an MXF material
// package's), as FFmpeg's libraries give it: the tag's text, the picture
// rate it counts, and the frame it names counted from 00:00:00:00 (for
// drop-frame, the frames actually counted). Its time since midnight is
// Frame x RateDen / RateNum seconds: at 29.97 and 23.976 the timecode's
// frames are real frames of 1.001 / 30 or 1.001 / 24 s, as field recorders
// count them for the bext TimeReference.
struct TStartTimecode {
  QString Text;
  int RateNum = 0, RateDen = 1;
  bool DropFrame = false;
  std::int64_t Frame = 0;
  // Frames in a day of this timecode, where it wraps to 00:00:00:00.
  std::int64_t FramesPerDay = 0;
  double Seconds() const { return static_cast<double>(Frame) * RateDen / RateNum; }
  double DaySeconds() const { return static_cast<double>(FramesPerDay) * RateDen / RateNum; }
};

// What an editor's timeline needs of a recording: its picture (the first
// picture stream that is not a cover image: size, rate, pixel shape and
// length in its own frames) where it has one, and its sound.
struct TPicture {
  int Width = 0, Height = 0;
  int RateNum = 25, RateDen = 1;
  int AspectNum = 1, AspectDen = 1;  // the pixels' shape
  std::int64_t Frames = 0;
};
struct TMedia {
  std::optional<TPicture> Picture;
  int AudioChannels = 0;
  std::uint32_t AudioRate = 0;
  int AudioBits = 16;  // as editors show it: 16 where the coding does not say
  double Seconds = 0;  // the recording's length
};

class TReferenceAudio {
public:
  // Opens `path`'s first audio stream, or the stream of index `stream` (as
  // ffprobe numbers them), which must be audio. With `soundless`, a file
  // of no audio stream that has a start timecode opens too, for its
  // timecode and picture: its Rate() is 0, and reading it raises. Raises
  // EReferenceError.
  TReferenceAudio(const platform::TPath& path, std::optional<int> stream, bool soundless = false);
  ~TReferenceAudio();
  TReferenceAudio(const TReferenceAudio&) = delete;
  TReferenceAudio& operator=(const TReferenceAudio&) = delete;

  std::uint32_t Rate() const noexcept;
  bool HasSound() const noexcept { return Rate() > 0; }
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
  // The stream's length: Samples() where it was read to its end, else as
  // its container states it (ExpectedSamples).
  std::uint64_t Length() const noexcept;

  // Mono samples [first, first + count); those outside the stream are 0.
  // Calls in increasing order of `first` are cheapest: the decoder seeks
  // ahead where the container allows it and decodes on where not.
  std::vector<float> ReadRange(std::int64_t first, std::size_t count);

private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace align
