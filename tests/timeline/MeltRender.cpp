// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/timeline/MeltRender.h"

#include "tests/Shell.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace testing_support {

// The samples of `file` as 16-bit or 24-bit signed integers, as sox reads
// them (an independent reader).
QByteArray RawSamples(const QString& file, int bits) {
  const QString raw = file + QStringLiteral(".raw");
  if (!RunShell(QStringLiteral("sox '%1' -t raw -e signed -b %2 '%3'").arg(file).arg(bits).arg(raw)))
    return {};
  QFile f(raw);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lag of `b` against `a` around sample `at` (within +/-48 samples, 1 ms
// at 48 kHz) where their correlation peaks, and the peak's normalized
// height.
std::pair<int, double> LagAround(const std::vector<double>& a, const std::vector<double>& b, std::size_t at) {
  constexpr int kReach = 48;
  constexpr std::size_t kWindow = 4800;
  std::pair<int, double> best{0, -1};
  for (int lag = -kReach; lag <= kReach; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) {
      const double x = a.at(i), y = b.at(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + lag));
      ab += x * y, aa += x * x, bb += y * y;
    }
    const double r = ab / std::sqrt(aa * bb + 1e-30);
    if (r > best.second) best = {lag, r};
  }
  return best;
}

// The sound of one track of an MLT timeline, every other track hidden, as
// melt renders it (mono, 48 kHz).
std::vector<double> RenderTrack(const QByteArray& mlt, const QString& playlist, const QString& path) {
  QDomDocument doc;
  EXPECT_TRUE(doc.setContent(mlt));
  const QDomNodeList tracks = doc.elementsByTagName(QStringLiteral("track"));
  for (int i = 0; i < tracks.size(); ++i) {
    QDomElement track = tracks.at(i).toElement();
    if (track.attribute(QStringLiteral("producer")) != playlist) track.setAttribute(QStringLiteral("hide"), QStringLiteral("both"));
  }
  QFile f(path + QStringLiteral(".mlt"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(doc.toByteArray()) > 0);
  f.close();
  EXPECT_TRUE(RunShell(
      QStringLiteral("melt '%1.mlt' -consumer avformat:'%1.wav' frequency=48000 channels=1 vn=1 > /dev/null 2>&1").arg(path)));
  const QByteArray raw = RawSamples(path + QStringLiteral(".wav"), 16);
  std::vector<double> samples(static_cast<std::size_t>(raw.size()) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) | static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
  return samples;
}

}  // namespace testing_support
