// Timer1 in the real window on a fake clock: the readout follows the tool
// code at the next tick, a tick that changed nothing puts the timer to sleep
// (no Qt timer armed, so the idle process is not woken), and the user's next
// event wakes it so that the readout is never stale for more than one
// interval.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <random>
#include <string>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

namespace {

using Millis = rt::Timer::Millis;

class TimerRule : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<desktop::MainWindow>(form);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    win->Timer().UseClock([this] { return now; });
  }

  // Moves the fake clock on by `ms`, a millisecond at a time, and runs each
  // tick when it falls due, as the event loop would.
  void Advance(Millis ms) {
    for (Millis end = now + ms; now < end;) {
      ++now;
      win->Timer().RunDue();
      AfterStep();
    }
  }
  virtual void AfterStep() {}

  QString Readout() const { return win->TextBox(form.Text4)->text(); }
  QString ToolCode() const { return QString::number(form.State.ToolCode); }

  Millis now = 5000;
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  std::unique_ptr<desktop::MainWindow> win;
};

TEST_F(TimerRule, ATickThatChangedNothingSleepsAndAnEventWakesItForTheNextPhase) {
  Advance(80);  // the first tick after the start shows the code
  EXPECT_EQ(Readout(), "10");
  EXPECT_FALSE(win->Timer().Asleep());
  Advance(80);  // writes "10" again: no control changed
  EXPECT_TRUE(win->Timer().Asleep());
  EXPECT_FALSE(win->Timer().Armed());
  Advance(4990);  // to 30 ms past a phase point
  EXPECT_FALSE(win->Timer().Armed());

  // A click on "Rect": the next tick comes at the following phase point,
  // 50 ms later, and shows the new code.
  QTest::mouseClick(win->Button(form.Command1(1)), Qt::LeftButton);
  EXPECT_FALSE(win->Timer().Asleep());
  EXPECT_EQ(form.Timer1.NextTick(), now + 50);
  Advance(49);
  EXPECT_EQ(Readout(), "10");
  Advance(1);
  EXPECT_EQ(Readout(), "1");
  Advance(80);
  EXPECT_TRUE(win->Timer().Asleep());
}

TEST_F(TimerRule, TextTypedIntoTheReadoutIsReplacedWithinOneInterval) {
  Advance(160);
  ASSERT_TRUE(win->Timer().Asleep());
  Advance(7);
  QLineEdit* readout = win->TextBox(form.Text4);
  readout->setFocus();
  readout->end(false);
  QTest::keyClicks(readout, "x");
  ASSERT_EQ(readout->text(), "10x");
  Advance(73);
  EXPECT_EQ(readout->text(), "10");
  Advance(80);
  EXPECT_TRUE(win->Timer().Asleep());
}

TEST_F(TimerRule, NewsForTheWindowWakesItWhatOnlyDrawsDoesNot) {
  QObject plain;
  QTimer connected;
  struct Case {
    const char* name;
    std::function<void()> send;
    bool wakes;
  };
  auto send = [](QObject* to, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(to, &e);
  };
  const Case cases[] = {
      {"a repaint", [&] { win->Client()->repaint(); }, false},
      {"an update request", [&] { send(win.get(), QEvent::UpdateRequest); }, false},
      {"an object's own timer (a blinking cursor)",
       [&] {
         QTimerEvent e(4711);
         QCoreApplication::sendEvent(&plain, &e);
       },
       false},
      {"a key", [&] { QTest::keyClick(win->Button(form.Command1(2)), Qt::Key_A); }, true},
      {"a wheel turn",
       [&] {
         QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(win->ZoomView(), &e);
       },
       true},
      {"a socket's news (a folder change)", [&] { send(&plain, QEvent::SockAct); }, true},
      {"a queued call (a drop's opening)",
       [&] {
         QMetaObject::invokeMethod(
             &plain, [] {}, Qt::QueuedConnection);
         QCoreApplication::sendPostedEvents(&plain);
       },
       true},
      {"a connected timer's timeout",
       [&] {
         QTimerEvent e(4712);
         QCoreApplication::sendEvent(&connected, &e);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Advance(160);
    ASSERT_TRUE(win->Timer().Asleep());
    c.send();
    EXPECT_EQ(!win->Timer().Asleep(), c.wakes);
    EXPECT_EQ(win->Timer().Armed(), c.wakes);
  }
}

// Random clicks on the tool buttons, presses on the zoom view (which with
// "Farb-Sonde" set the code back to 10), typing into the readout and into
// the path box, and pauses of random length: after every millisecond, the
// readout differs from the tool code for less than one interval.
class TimerRuleSequence : public TimerRule {
 protected:
  void AfterStep() override {
    if (Readout() == ToolCode()) {
      staleSince = -1;
      return;
    }
    if (staleSince < 0) staleSince = now;
    ASSERT_LT(now - staleSince, 80)
        << "readout " << Readout().toStdString() << ", tool code " << ToolCode().toStdString();
  }
  Millis staleSince = -1;
};

TEST_F(TimerRuleSequence, RandomEventsNeverLeaveTheReadoutStaleForAnInterval) {
  std::mt19937_64 rng(1717);
  Advance(80);
  int sleeps = 0;
  for (int i = 0; i < 300; ++i) {
    switch (rng() % 4) {
      case 0:
        QTest::mouseClick(win->Button(form.Command1(static_cast<short>(rng() % 6))),
                          Qt::LeftButton);
        break;
      case 1:
        QTest::mouseClick(win->ZoomView(), rng() % 2 ? Qt::LeftButton : Qt::RightButton,
                          Qt::NoModifier,
                          QPoint(static_cast<int>(rng() % 560), static_cast<int>(rng() % 480)));
        break;
      case 2:
        QTest::keyClicks(win->TextBox(form.Text4), "7");
        break;
      default:
        QTest::keyClicks(win->TextBox(form.Text3), "q");
        break;
    }
    AfterStep();
    Advance(static_cast<Millis>(rng() % 250));
    if (win->Timer().Asleep()) ++sleeps;
  }
  // The pauses are often long enough for a tick that changes nothing.
  EXPECT_GT(sleeps, 50);
  Advance(160);
  EXPECT_TRUE(win->Timer().Asleep());
  EXPECT_EQ(Readout(), ToolCode());
}

}  // namespace
