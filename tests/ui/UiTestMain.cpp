// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests run on Qt's offscreen platform unless told otherwise.

#include "ui/Startup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window's own texts are checked in Japanese, the language they are
  // written in; the tests of the English window switch to it themselves.
  qputenv("LANGUAGE", "ja");
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  PrepareApplication();
  return RUN_ALL_TESTS();
}
