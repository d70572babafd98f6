// Waiting in the front-end tests: on the condition itself, never on a fixed
// sleep, so that the tests pass on a busy machine.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace dt {

// Processes events until `done` holds; the limit only ends a failing test.
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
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

}  // namespace dt
