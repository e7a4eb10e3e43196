// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the core run with an application object, as varnelo-cli
// does, so that a language can be installed.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
