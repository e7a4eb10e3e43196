// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every part of the benchmark measures with.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The blocks plain reads take: as the copy's own.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

inline double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reads a whole file in kBufferSize blocks, doing nothing with its bytes.
inline void ReadAll(const QString& path) {
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
  std::vector<char> b(kBufferSize);
  while (::read(fd, b.data(), b.size()) > 0) {
  }
  ::close(fd);
}

}  // namespace bench
