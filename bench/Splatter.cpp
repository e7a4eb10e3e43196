// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/Splatter.h"

#include "bench/Sources.h"

#include <QByteArray>
#include <QFile>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// One section of a high-pass filter (the audio EQ cookbook's form).
class THighPass {
public:
  // Dividing every coefficient by a0 here spares the filter a division per sample. The cutoff must
  // lie below rate / 2; 4000 Hz at 48000 gives w = pi / 6.
  THighPass(double cutoff, double rate, double q) {
    const double w = 2 * std::numbers::pi * cutoff / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    b0_ = (1 + std::cos(w)) / 2 / a0;
    b1_ = -(1 + std::cos(w)) / a0;
    b2_ = b0_;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  // Each result depends on the two inputs and outputs before it, so one object serves one stream,
  // fed in sample order.
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace

void MakeTone(const QString& path) {
  const std::uint64_t frames = std::uint64_t{kToneRate} * 60;
  // Zero-filled, so the one-byte stores below leave the high bytes of their little-endian fields
  // at 0.
  std::vector<char> head(44, 0);
  std::memcpy(head.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 + 2880000 * 3 = 8640036.
  PutU32(head, 4, static_cast<std::uint32_t>(36 + frames * 3));
  std::memcpy(head.data() + 8, "WAVEfmt ", 8);
  PutU32(head, 16, 16);
  head[20] = 1;
  head[22] = 1;
  PutU32(head, 24, kToneRate);
  PutU32(head, 28, kToneRate * 3);
  head[32] = 3;
  head[34] = 24;
  std::memcpy(head.data() + 36, "data", 4);
  PutU32(head, 40, static_cast<std::uint32_t>(frames * 3));
  std::vector<char> data(frames * 3);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int32_t>(
        std::lround(0.5 * 8388607 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kToneRate)));
    // Low byte first; -2 becomes FE FF FF.
    for (int b = 0; b < 3; ++b) data[i * 3 + b] = static_cast<char>(v >> (8 * b));
  }
  const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die("create " + path.toStdString());
  WriteAll(fd, head);
  WriteAll(fd, data);
  ::close(fd);
}

double EnergyAbove4kHz(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Die("open " + path.toStdString());
  const QByteArray bytes = f.readAll();
  std::vector<THighPass> sections;
  // The Q values of the four second-order sections that in series make the 8th-order Butterworth.
  for (const double q : {0.50980, 0.60134, 0.89998, 2.56292}) sections.emplace_back(4000.0, kToneRate, q);
  double sum = 0;
  std::uint64_t counted = 0;
  // Samples must start at byte 44, as MakeTone lays them out; an incomplete last sample is
  // dropped.
  for (qsizetype at = 44, i = 0; at + 3 <= bytes.size(); at += 3, ++i) {
    const std::uint32_t raw = static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8) |
                              (static_cast<std::uint8_t>(bytes[at + 2]) << 16);
    // The shift brings the 24-bit sign to bit 31: 0x400000 becomes 0x40000000, which is 0.5.
    double y = static_cast<std::int32_t>(raw << 8) / 2147483648.0;
    for (THighPass& s : sections) y = s(y);
    // Skipped only after filtering, so the first 4800 samples still settle the sections.
    if (i < kToneRate / 10) continue;
    sum += y * y;
    ++counted;
  }
  // 10 and not 20, since the mean is of squares; needs more than 4800 frames.
  return 10 * std::log10(sum / static_cast<double>(counted));
}

}  // namespace bench
