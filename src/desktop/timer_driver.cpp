#include "desktop/timer_driver.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <utility>

namespace desktop {

namespace {

// Events that only draw, lay out or tidy up what is already shown, and the
// timers that objects keep for themselves (a text box's blinking cursor, a
// menu's delays, a style's animations): none of them brings news for the
// window. Every other event wakes the timer: input, drops, queued calls (a
// drop's opening), socket notifications (a folder change), timers that run
// code someone connected (a QTimer, a delayed single-shot call) and the
// window's own events alike, so that a new kind of input needs no code here.
bool OnlyRenders(const QObject* watched, const QEvent* e) {
  switch (e->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::DeferredDelete:
      return true;
    case QEvent::Timer:
      return !qobject_cast<const QTimer*>(watched) && !watched->inherits("QSingleShotTimer");
    default:
      return false;
  }
}

}  // namespace

TimerDriver::TimerDriver(rt::Timer& timer, std::function<void()> tick, QObject* parent)
    : QObject(parent), timer_(timer), tick_(std::move(tick)), clock_(&TimerDriver::SteadyNow) {
  qtimer_.setSingleShot(true);
  // Ticks keep their phase to the millisecond, as a coarse timer would not.
  qtimer_.setTimerType(Qt::PreciseTimer);
  connect(&qtimer_, &QTimer::timeout, this, &TimerDriver::RunDue);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TimerDriver::~TimerDriver() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

rt::Timer::Millis TimerDriver::SteadyNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TimerDriver::Start() {
  timer_.Start(clock_());
  Arm();
}

void TimerDriver::UseClock(Clock clock) {
  clock_ = std::move(clock);
  Start();
}

void TimerDriver::Ticked(bool changed) {
  timer_.Ticked(clock_(), changed);
  Arm();
}

void TimerDriver::RunDue() {
  const auto next = timer_.NextTick();
  if (next && clock_() >= *next) tick_();
  Arm();
}

void TimerDriver::Arm() {
  const auto next = timer_.NextTick();
  if (!next) {
    qtimer_.stop();
    return;
  }
  // The clock's milliseconds are cut, never rounded up, so the Qt timer
  // comes at the tick's time or just after it, not before.
  const rt::Timer::Millis wait = std::max<rt::Timer::Millis>(0, *next - clock_());
  qtimer_.start(static_cast<int>(std::min<rt::Timer::Millis>(wait, timer_.Interval)));
}

bool TimerDriver::eventFilter(QObject* watched, QEvent* e) {
  if (timer_.Asleep() && watched != &qtimer_ && !OnlyRenders(watched, e)) {
    timer_.EventArrived(clock_());
    Arm();
  }
  return false;
}

}  // namespace desktop
