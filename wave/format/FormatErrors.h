// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors of reading a wave file, and the names of the format's values
// that a division may find zero. Each text is in the current language.

#include "platform/Errors.h"
#include "platform/Path.h"

#include <QString>

namespace wave {

// A file that lacks a tag the reader needs: it is no wave file.
class EWaveFormatError : public platform::Exception {
public:
  EWaveFormatError(platform::TPath path, QString missingTag);
  const platform::TPath& Path() const noexcept { return path_; }
  const QString& MissingTag() const noexcept { return missingTag_; }  // "fmt " or "data"

private:
  platform::TPath path_;
  QString missingTag_;
};

// The divisors that may be zero, as EDivByZero names them.
QString ZeroBlockAlignText();   // 1 frame's size
QString ZeroByteRateText();     // bytes per second
QString ZeroSampleRateText();

}  // namespace wave
