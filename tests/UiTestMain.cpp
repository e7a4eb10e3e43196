// The window tests run on Qt's offscreen platform unless told otherwise.

#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  platform::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
