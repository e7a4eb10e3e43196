// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a measurement against a reference fails, with the values each
// failure carries. Each text is in the current language.

#include "platform/Errors.h"

#include <QString>

namespace align {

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

// A take, a reference or their overlap too short to measure: under
// `leastSeconds`, the least the search needs.
class ETooShortToAlign : public platform::Exception {
public:
  enum class TWhat { Take, Reference, Overlap };
  ETooShortToAlign(TWhat what, double seconds, double leastSeconds);
  TWhat What() const noexcept { return what_; }
  double Seconds() const noexcept { return seconds_; }

private:
  TWhat what_;
  double seconds_;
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

// The analysis resampler could not be set up for a reference's rate, or
// failed on its sound (`detail`: FFmpeg's reason).
class EResamplerError : public platform::Exception {
public:
  explicit EResamplerError(unsigned rate);
  EResamplerError(unsigned rate, const QString& detail);
};

}  // namespace align
