// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts shown for a loaded file: its playing time, its attributes and
// what the reader mended. Each is in the current language (UseLanguage).

#include "wave/format/WaveHeader.h"
#include "wave/format/WaveInfo.h"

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

// One line that says what the reader mended (TRepair), for `varnelo-cli -i`:
// "データの大きさ 1000 はファイルの残り 812 に切り詰めました".
QString RepairText(const TRepair& repair);

}  // namespace wave
