// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timeline's sound as a user hears it: melt renders one track alone, sox
// reads the result, and a correlation says how far two renders lie apart.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace testing_support {

// The samples of `file` as 16-bit or 24-bit signed integers, as sox reads
// them (an independent reader); empty where it cannot.
QByteArray RawSamples(const QString& file, int bits);

// The sound of one playlist of an MLT timeline, every other track hidden,
// as melt renders it (mono, 48 kHz), written beside `path`.
std::vector<double> RenderTrack(const QByteArray& mlt, const QString& playlist, const QString& path);

// The lag of `b` against `a` around sample `at` (within +/-48 samples, 1 ms
// at 48 kHz) where their correlation peaks, and the peak's normalized
// height.
std::pair<int, double> LagAround(const std::vector<double>& a, const std::vector<double>& b, std::size_t at);

}  // namespace testing_support
