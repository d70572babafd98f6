// Waiting in the front-end tests: on the condition itself, never on a fixed
// sleep, so that the tests pass on a busy machine; and acting on a modal
// dialog once it shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace dt {

// Processes events until `done` holds; the limit only ends a failing test
// (longer where what is waited for takes seconds when all is well).
inline bool WaitFor(const std::function<bool()>& done, qint64 limitMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// Delivers everything the event loop has queued (calls queued for after a
// handler, such as a drop's opening), so that what did not happen can be
// checked.
inline void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Runs `step` on the modal dialog as soon as the event loop shows it. The
// step must close the dialog: one left open is a failure, and is rejected so
// that the test goes on.
inline void OnDialog(std::function<void(QDialog*)> step) {
  QTimer::singleShot(0, [step] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      OnDialog(step);
      return;
    }
    step(dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
}

}  // namespace dt
