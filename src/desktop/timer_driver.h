// Runs a core timer on the Qt event loop: a single-shot Qt timer armed for
// the core timer's next tick, and an application-wide event filter through
// which every event that reaches the program wakes a sleeping timer.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <utility>

#include "runtime/controls.h"

namespace desktop {

class TimerDriver final : public QObject {
 public:
  using Clock = std::function<rt::Timer::Millis()>;

  // `tick` runs one tick: raises the timer's event, renders what it changed
  // and reports it through Ticked.
  TimerDriver(rt::Timer& timer, std::function<void()> tick, QObject* parent = nullptr);
  ~TimerDriver() override;

  // What runs a tick from now on.
  void OnTick(std::function<void()> tick) { tick_ = std::move(tick); }
  // Starts the timer's phase on the clock's now.
  void Start();
  // The tick the front end just ran; `changed`: whether it changed a control.
  void Ticked(bool changed);
  // Runs the tick if the clock says it is due, and arms for the next one.
  void RunDue();
  // A clock to run by instead of the monotonic clock (tests); restarts.
  void UseClock(Clock clock);

  rt::Timer& Timer() { return timer_; }
  bool Asleep() const { return timer_.Asleep(); }
  // Whether the Qt timer is armed: false exactly while nothing is due.
  bool Armed() const { return qtimer_.isActive(); }

  // The monotonic clock in milliseconds.
  static rt::Timer::Millis SteadyNow();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Arm();

  rt::Timer& timer_;
  std::function<void()> tick_;
  Clock clock_;
  QTimer qtimer_;
};

}  // namespace desktop
