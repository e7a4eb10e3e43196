// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A take heard as one mono signal: the sum of each track's mean of
// channels, read from the take's files.

#include "platform/FileStream.h"
#include "wave/format/WaveInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace align {

class TTakeSignal {
public:
  // The tracks of one take (equal frames and rate); tracks whose samples
  // cannot be decoded add nothing.
  explicit TTakeSignal(const std::vector<wave::TTrackSource>& take);

  std::uint64_t Frames() const { return frames_; }
  std::uint32_t Rate() const { return rate_; }

  // Frames [first, first + count); those outside the take are 0.
  std::vector<float> Read(std::int64_t first, std::size_t count);

private:
  struct TTrack {
    const wave::TWaveInfo* Info;
    std::unique_ptr<platform::TFileStream> Stream;
  };
  std::vector<TTrack> tracks_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t frames_ = 0;
  std::uint32_t rate_ = 0;
};

}  // namespace align
