// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a correction can be refused for, with the values each refusal
// carries, and the texts that name a correction in a message. Each text is
// in the current language.

#include "platform/Errors.h"

#include <QString>

#include <cstdint>

namespace wave {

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

// A packed coding (PackedCodingName: ADPCM and the like), whose blocks
// hold many samples each.
class EPackedCoding : public platform::ERangeError {
public:
  explicit EPackedCoding(QString coding);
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

// A copy of a big-endian source whose data would pass 4 GiB: RIFX has no
// 64-bit form, so no file could hold it.
class ETooLargeForRifx : public platform::ERangeError {
public:
  explicit ETooLargeForRifx(std::uint64_t dataSize);
  std::uint64_t DataSize() const noexcept { return dataSize_; }

private:
  std::uint64_t dataSize_;
};

// The refusals of the correction forms (ratios, ppm, sync points).
[[noreturn]] void RaiseNotANumber(const QString& text);
[[noreturn]] void RaiseZeroDenominator(const QString& ratio);
[[noreturn]] void RaiseRatioNotPositive(const QString& ratio);
[[noreturn]] void RaisePpmTooSmall(const QString& ppm);
[[noreturn]] void RaiseSyncTimesEqual();
[[noreturn]] void RaiseNotSyncPoints(const QString& text);  // "A=B,C=D" expected
[[noreturn]] void RaiseSyncReversed();

}  // namespace wave
