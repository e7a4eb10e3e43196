// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plain descriptions of a day's recordings that a timeline is placed
// from, and the one type in which their picture rates are counted. Every
// conversion between frames, samples and seconds at a picture rate goes
// through TFrameRate, so that no two places can round one instant apart.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace timeline {

// An exact number of seconds, Num / Den in lowest terms (Den > 0), as
// FCPXML writes its times ("1001/30000s").
struct TExactSeconds {
  std::int64_t Num = 0, Den = 1;
  static TExactSeconds Of(std::int64_t num, std::int64_t den);  // reduced
  TExactSeconds operator+(const TExactSeconds& other) const;
};

// An exact picture rate, Num / Den frames a second (30000/1001 for 29.97),
// and whether its timecode drops frame numbers to keep to the clock.
class TFrameRate {
public:
  constexpr TFrameRate() = default;
  constexpr TFrameRate(int num, int den, bool dropFrame = false) : num_(num), den_(den), dropFrame_(dropFrame) {}

  constexpr int Num() const { return num_; }
  constexpr int Den() const { return den_; }
  constexpr bool DropFrame() const { return dropFrame_; }
  // The same frames a second, however the timecode counts them.
  bool SameRate(const TFrameRate& other) const;

  // `frames` of this rate, in seconds; exactly.
  double Seconds(std::int64_t frames) const;
  TExactSeconds ExactSeconds(std::int64_t frames) const { return TExactSeconds::Of(frames * den_, num_); }
  // The frame nearest `seconds`, and the frame at or before it.
  std::int64_t NearestFrame(double seconds) const;
  std::int64_t FrameAtOrBefore(double seconds) const;
  // The whole frames that `samples` at `sampleRate` fill (exact integers:
  // the fraction of a frame after the last whole one is not counted).
  std::int64_t WholeFrames(std::uint64_t samples, std::uint32_t sampleRate) const;
  // `frames` of `other`, in frames of this rate: themselves where the two
  // rates are one, else the whole frames of this rate they fill.
  std::int64_t WholeFramesOf(std::int64_t frames, const TFrameRate& other) const;

  // The whole frames in a second, as timecodes count them (30 at 29.97).
  int Timebase() const;
  // The 1000/1001 rates of NTSC picture.
  bool Ntsc() const { return den_ == 1001; }
  // As editors write it: "25", "29.97", "23.976"; and as a ratio: "30000/1001".
  QString Text() const;
  QByteArray RatioText() const;

private:
  int num_ = 25, den_ = 1;
  bool dropFrame_ = false;
};

// A recording's start timecode (a camera's tmcd track, an MXF material
// package's): the tag's text, the rate it counts (with its drop-frame kind)
// and the frame it names counted from 00:00:00:00 (for drop-frame, the
// frames actually counted, so its time since midnight is Rate.Seconds(Frame):
// at 29.97 and 23.976 the timecode's frames are real frames of 1.001 / 30 or
// 1.001 / 24 s, as field recorders count them for the bext TimeReference).
struct TStartTimecode {
  QString Text;
  TFrameRate Rate{0, 1};
  std::int64_t Frame = 0;
  // Frames in a day of this timecode, where it wraps to 00:00:00:00.
  std::int64_t FramesPerDay = 0;
  double Seconds() const { return Rate.Seconds(Frame); }
  double DaySeconds() const { return Rate.Seconds(FramesPerDay); }
};

// A recording's picture: the first picture stream that is not a cover image.
struct TPicture {
  int Width = 0, Height = 0;
  TFrameRate Rate;
  int AspectNum = 1, AspectDen = 1;  // the pixels' shape
  std::int64_t Frames = 0;           // its length in its own frames
};

// What an editor's timeline needs of a recording: its picture where it has
// one, and its sound.
struct TMedia {
  std::optional<TPicture> Picture;
  int AudioChannels = 0;
  std::uint32_t AudioRate = 0;
  int AudioBits = 16;  // as editors show it: 16 where the coding does not say
  double Seconds = 0;  // the recording's length
};

}  // namespace timeline
