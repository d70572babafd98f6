// The editor's real window, shown and active, for the tests that drive it
// with the real mouse and keyboard; a folder for the files a test makes.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "desktop/wait.h"
#include "window/frm_quillet.h"

namespace dt {

class ShownWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    win = std::make_unique<desktop::MainWindow>(form);
    win->show();
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
  }
  void TearDown() override {
    if (!win) return;
    for (auto* box : win->findChildren<QMessageBox*>()) box->close();
    win.reset();
  }

  const rt::Bitmap& Canvas() const { return form.Picture1.Image()->region; }
  // A Draw stroke with the real mouse over the zoom view, in canvas pixels.
  void Stroke(QPoint from, QPoint to) {
    QTest::mouseClick(win->Button(form.Command1(0)), Qt::LeftButton);
    QWidget* view = win->ZoomView();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from * 8 + QPoint(4, 4));
    QTest::mouseMove(view, to * 8 + QPoint(4, 4));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to * 8 + QPoint(4, 4));
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([w] { return w->hasFocus(); }));
  }

  QTemporaryDir dir;
  // Puts back the current directory that a drop moves when the test ends.
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  std::unique_ptr<desktop::MainWindow> win;
};

}  // namespace dt
