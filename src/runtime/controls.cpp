/*
 * Looks up and raises array buttons, wires controls to their form's change count, and keeps timer
 * ticks on the phase set by Start.
 */
#include "runtime/controls.h"

#include "runtime/errors.h"

namespace rt {

CommandButton& CommandButtonArray::Add(short index) {
  buttons_.push_back(std::make_unique<CommandButton>(*this, name_, index));
  CommandButton& b = *buttons_.back();
  // The pointer stays valid when buttons_ grows, since each button has its own heap allocation.
  order_.push_back(&b);
  return b;
}

CommandButton& CommandButtonArray::operator()(short index) {
  for (CommandButton* b : order_)
    if (b->Index == index) return *b;
  throw RuntimeError("Ungültiger Index des Steuerelementfelds " + name_ + ".");
}

void CommandButton::RaiseClick() {
  array_.RaiseClick(Index);
}

void Form::CountChangesOfControls() {
  CountChangesIn(&allChanges_);
  for (Control* c : Controls()) c->CountChangesIn(&allChanges_);
}

void Timer::Start(Millis now) {
  started_ = true;
  asleep_ = false;
  start_ = now;
  next_ = now + Interval;
}

std::optional<Timer::Millis> Timer::NextTick() const {
  if (!started_ || asleep_ || Interval <= 0) return std::nullopt;
  return next_;
}

Timer::Millis Timer::FirstPhaseAfter(Millis now) const {
  if (Interval <= 0 || now < start_) return start_ + Interval;
  // Whole intervals passed plus one, so the result lies strictly after now: with start 100 and
  // interval 50, now 220 gives 250 and now 250 gives 300.
  return start_ + ((now - start_) / Interval + 1) * Interval;
}

void Timer::Ticked(Millis now, bool changed) {
  if (!started_) return;
  next_ = FirstPhaseAfter(now);
  asleep_ = SleepsWhenIdle && !changed;
}

void Timer::EventArrived(Millis now) {
  if (!asleep_) return;
  asleep_ = false;
  next_ = FirstPhaseAfter(now);
}

}  // namespace rt
