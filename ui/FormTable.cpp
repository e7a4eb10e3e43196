// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FormTable.h"

// Translated rows go through the "Unit1" context; others, like "ppm", are decoded as UTF-8.
QString FormCaption(const TFormRow& row) {
  return row.Translated ? QCoreApplication::translate("Unit1", row.Caption) : QString::fromUtf8(row.Caption);
}
