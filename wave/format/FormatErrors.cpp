// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/FormatErrors.h"

#include <QCoreApplication>

namespace wave {

// Builds the translated texts for unreadable files and zero divisors, looked up anew at each call.
// The base class is initialised first, so the message uses the path and tag before they are moved
// into the members.
EWaveFormatError::EWaveFormatError(platform::TPath path, QString missingTag)
    : Exception(QCoreApplication::translate("WaveFormat", "「%1」は WAV ファイルとして読めません:「%2」タグが見つかりません")
                    .arg(path.Display(), missingTag)),
      path_(std::move(path)),
      missingTag_(std::move(missingTag)) {}

QString ZeroBlockAlignText() { return QCoreApplication::translate("WaveFormat", "ブロックサイズ（1 フレームのバイト数）が 0 です"); }

QString ZeroByteRateText() { return QCoreApplication::translate("WaveFormat", "平均バイト数（1 秒あたり）が 0 です"); }

QString ZeroSampleRateText() { return QCoreApplication::translate("WaveFormat", "サンプリング周波数が 0 Hz です"); }

}  // namespace wave
