// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave logic's texts for the user, all in one place: the playing time
// and attribute texts shown for a loaded file, and the messages of the
// wave logic's errors. Each is in the current language (UseLanguage).

#include "platform/Errors.h"
#include "wave/WaveHeader.h"
#include "wave/WaveReader.h"

#include <QString>

#include <cstdint>

namespace wave {

// A playing time split into whole hours, minutes, seconds and the frames
// beyond the last whole second.
struct TPlayingTime {
  std::uint64_t Hours = 0;
  std::uint32_t Minutes = 0;   // 0 to 59
  std::uint32_t Seconds = 0;   // 0 to 59
  std::uint32_t Leftover = 0;  // 0 to sampleRate - 1
};

// Raises EDivByZero when sampleRate is 0.
TPlayingTime SplitFrames(std::uint64_t frames, std::uint32_t sampleRate);

// The playing time of `dataSize` bytes of whole frames; a partial frame at
// the end is ignored. Raises EDivByZero when blockAlign or sampleRate is 0.
TPlayingTime SplitPlayingTime(std::uint64_t dataSize, std::uint16_t blockAlign,
                              std::uint32_t sampleRate);

// The fixed-width time code "HHMMSSFFFFF" ("%.2d%.2d%.2d%.5d"): one hour,
// two minutes, five seconds and 24300 frames give "01020524300". A field
// with more digits than its width is written in full.
QString MakeTimeCode(std::uint64_t dataSize, std::uint16_t blockAlign, std::uint32_t sampleRate);

// "演奏時間:62分5秒" ("Playing time: 62 min 5 s"): whole minutes and seconds, leftover frames not shown.
// The frames are those the file plays (PlayingFrames).
QString MakePlayingTimeText(const TWaveInfo& info);

// "WAV属性:stereo/16bit/44100Hz"; a count other than 1 or 2 channels shows
// as its number and "ch" ("WAV属性:6ch/24bit/48000Hz").
QString MakeAttributeText(const TWaveHeader& header);

// What a correction can be refused for, and the values it carries.

// The divisors that may be zero, as EDivByZero names them.
QString ZeroBlockAlignText();   // 1 frame's size
QString ZeroByteRateText();     // bytes per second
QString ZeroSampleRateText();
// A correction of `n` ms is no frame at `sampleRate`: n is 0, no file is
// loaded (rate 0), or the rate is under 1000 Hz.
QString ZeroCorrectionText(std::int32_t n, std::uint32_t sampleRate);
QString ZeroFramesText();

// A correction as it was asked, for messages: "-250 ミリ秒（12000 フレーム）"
// (milliseconds with the frames they make), "-2400 フレーム".
QString MillisecondsAskedText(std::int32_t n, std::uint64_t frames);
QString FramesAskedText(std::int64_t k);

// A correction the source cannot take: lengthening by more frames than it
// holds (each frame is repeated once at most), or shortening by all of them.
class ECorrectionBeyondSource : public platform::ERangeError {
public:
  ECorrectionBeyondSource(QString asked, bool lengthen, std::uint64_t frames, std::uint64_t sourceFrames);
  const QString& Asked() const noexcept { return asked_; }
  bool Lengthen() const noexcept { return lengthen_; }
  std::uint64_t Frames() const noexcept { return frames_; }
  std::uint64_t SourceFrames() const noexcept { return sourceFrames_; }

private:
  QString asked_;
  bool lengthen_;
  std::uint64_t frames_;
  std::uint64_t sourceFrames_;
};

// A coding that packs many samples into each block (ADPCM and the like).
class EFramePackedCoding : public platform::ERangeError {
public:
  explicit EFramePackedCoding(QString coding);
  const QString& Coding() const noexcept { return coding_; }

private:
  QString coding_;
};

// A change of more frames than 64 bits hold, as its decimal digits.
class ETooManyFrames : public platform::ERangeError {
public:
  explicit ETooManyFrames(QString frames);
  const QString& Frames() const noexcept { return frames_; }

private:
  QString frames_;
};

// A big-endian copy whose data would pass RIFX's 4 GiB limit.
class ETooLargeForRifx : public platform::ERangeError {
public:
  explicit ETooLargeForRifx(std::uint64_t dataSize);
  std::uint64_t DataSize() const noexcept { return dataSize_; }

private:
  std::uint64_t dataSize_;
};

// A reference recording (--align-to) that cannot be used: it does not
// open, has no such audio stream, or does not decode. `detail` is FFmpeg's
// own reason, or empty.
class EReferenceError : public platform::Exception {
public:
  enum class TWhat { Open, NoAudio, NotAudio, Decode };
  EReferenceError(TWhat what, QString reference, QString detail);
  TWhat What() const noexcept { return what_; }
  const QString& Reference() const noexcept { return reference_; }
  const QString& Detail() const noexcept { return detail_; }

private:
  TWhat what_;
  QString reference_;
  QString detail_;
};

// A take and a reference with too little sound in common to align them:
// the best correlation peak found, as a multiple of the correlation's noise.
class ENoCommonSound : public platform::Exception {
public:
  explicit ENoCommonSound(double bestScore);
  double BestScore() const noexcept { return bestScore_; }

private:
  double bestScore_;
};

// A drift measured beyond what the alignment looks for: its windows may
// have been smeared, so the line is not trusted.
class EDriftBeyondRange : public platform::Exception {
public:
  EDriftBeyondRange(double ppm, double limitPpm);
  double Ppm() const noexcept { return ppm_; }

private:
  double ppm_;
};

// The refusals of the correction forms (ratios, ppm, sync points).
[[noreturn]] void RaiseNotANumber(const QString& text);
[[noreturn]] void RaiseZeroDenominator(const QString& ratio);
[[noreturn]] void RaiseRatioNotPositive(const QString& ratio);
[[noreturn]] void RaisePpmTooSmall(const QString& ppm);
[[noreturn]] void RaiseSyncTimesEqual();
[[noreturn]] void RaiseSyncReversed();

}  // namespace wave
