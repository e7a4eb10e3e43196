// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shooting day made from known ground truth for the day window: two
// cameras of MOV clips with a picture and a start timecode, three takes
// the cameras heard, a wild take no camera heard, and a clip no take
// matches. Every take carries a TimeReference near its place on the day.

#include <QString>

namespace testing_support {

struct TDayMaterial {
  QString CameraA, CameraB;  // folders: A001..A003.mov, B001..B002.mov
  QString Takes;             // a folder: t1.wav, t2.wav, t3.wav, wild.wav
};

// Made in `folder`; false where a tool failed.
bool MakeDayMaterial(const QString& folder, TDayMaterial& day);

}  // namespace testing_support
