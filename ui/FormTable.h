// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The correction's forms as the panel of every form lists them: each its
// caption, the form of the correction library it stands for, and whether
// its value is a file (chosen by 参照 or dropped on the panel).

#include "wave/correct/CopyRequest.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>

struct TFormRow {
  wave::TFormKind Kind;
  const char* Caption;   // a source text of the "Unit1" context, or a name that is the same in every language
  bool Translated;
  bool TakesFile;
};

// In the order the panel lists them (TForm1::TCorrection's).
inline constexpr TFormRow kFormRows[] = {
    {wave::TFormKind::Milliseconds, QT_TRANSLATE_NOOP("Unit1", "ミリ秒"), true, false},
    {wave::TFormKind::To, QT_TRANSLATE_NOOP("Unit1", "目標の長さ"), true, false},
    {wave::TFormKind::Like, QT_TRANSLATE_NOOP("Unit1", "別のファイルと同じ長さ"), true, true},
    {wave::TFormKind::Frames, QT_TRANSLATE_NOOP("Unit1", "フレーム数"), true, false},
    {wave::TFormKind::Ratio, QT_TRANSLATE_NOOP("Unit1", "比率"), true, false},
    {wave::TFormKind::Ppm, "ppm", false, false},
    {wave::TFormKind::Sync, QT_TRANSLATE_NOOP("Unit1", "2点で合わせる"), true, false},
    {wave::TFormKind::Align, QT_TRANSLATE_NOOP("Unit1", "映像の音に合わせる"), true, true},
};
inline constexpr std::size_t kFormCount = sizeof kFormRows / sizeof kFormRows[0];

// The row's caption in the current language.
QString FormCaption(const TFormRow& row);
