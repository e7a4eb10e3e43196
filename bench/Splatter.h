// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Splatter: what an edit leaves above the signal, measured on a pure tone.

#include <QString>

#include <cstdint>

namespace bench {

inline constexpr std::uint32_t kToneRate = 48000;

// 60 s of a 1 kHz sine at -6 dBFS peak, mono, 24-bit, at 48 kHz.
void MakeTone(const QString& path);
// The RMS over the file of what lies above 4 kHz, in dB re full scale:
// an 8th-order Butterworth high-pass (about 96 dB down at 1 kHz), the first
// 0.1 s left out while the filter settles.
double EnergyAbove4kHz(const QString& path);

}  // namespace bench
