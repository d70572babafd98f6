// Runs the end-to-end tests inside one QApplication on the offscreen platform
// unless another platform was asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "desktop/application.h"
#include "desktop/runtime_folder.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  const dt::RuntimeFolder runtime;
  QApplication app(argc, argv);
  desktop::PrepareApplication(app);
  return RUN_ALL_TESTS();
}
