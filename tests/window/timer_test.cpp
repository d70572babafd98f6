// The timer's schedule on a fake clock: ticks on the phase of the start, a
// sleeping timer after a tick that changed nothing, and the wake-up by the
// next event, never more than one interval before the following tick.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "runtime/controls.h"

namespace {

using Millis = rt::Timer::Millis;

// A timer of `interval` ms started at `start`.
struct Started : rt::Timer {
  Started(Millis start, bool sleeps, int interval = 80) : rt::Timer("Timer1") {
    Interval = interval;
    SleepsWhenIdle = sleeps;
    Start(start);
  }
};

TEST(TimerSchedule, TicksKeepThePhaseOfTheStartAndALateTickIsNotMadeUpFor) {
  Started t(1000, false);
  EXPECT_EQ(t.NextTick(), 1080);
  t.Ticked(1080, true);
  EXPECT_EQ(t.NextTick(), 1160);
  t.Ticked(1163, false);  // a few ms late: the next one is on the phase
  EXPECT_EQ(t.NextTick(), 1240);
  t.Ticked(1500, false);  // after a long handler elsewhere: 1320 to 1480 are gone
  EXPECT_EQ(t.NextTick(), 1560);
  EXPECT_FALSE(t.Asleep());  // a timer that may not sleep ticks on
}

TEST(TimerSchedule, ATickThatChangedNothingSleepsUntilTheNextEvent) {
  Started t(0, true);
  t.Ticked(80, true);
  EXPECT_EQ(t.NextTick(), 160);
  t.EventArrived(100);  // awake: nothing moves
  EXPECT_EQ(t.NextTick(), 160);
  t.Ticked(160, false);
  EXPECT_TRUE(t.Asleep());
  EXPECT_EQ(t.NextTick(), std::nullopt);

  struct Case {
    Millis event, next;
  } cases[] = {
      {161, 240},  // just after the tick that slept: the usual phase
      {239, 240},  // just before a phase point
      {240, 320},  // on a phase point: one interval later
      {10007, 10080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Started s(0, true);
    s.Ticked(160, false);
    s.EventArrived(c.event);
    EXPECT_FALSE(s.Asleep());
    EXPECT_EQ(s.NextTick(), c.next);
  }
}

TEST(TimerSchedule, WithoutIntervalOrStartNothingIsDue) {
  rt::Timer unstarted("Timer1");
  unstarted.Interval = 80;
  EXPECT_EQ(unstarted.NextTick(), std::nullopt);
  Started none(0, true, 0);
  EXPECT_EQ(none.NextTick(), std::nullopt);
}

TEST(TimerSchedule, RandomTicksAndEventsNeverLeaveAnEventMoreThanOneIntervalBeforeATick) {
  std::mt19937_64 rng(17);
  Started t(0, true);
  Millis now = 0;
  for (int i = 0; i < 20000; ++i) {
    now += static_cast<Millis>(rng() % 200);
    // The ticks due by now run first, each on its phase point; a third of
    // them change a control.
    while (const auto next = t.NextTick()) {
      if (*next > now) break;
      t.Ticked(*next, rng() % 3 == 0);
      ASSERT_TRUE(t.Asleep() || *t.NextTick() == *next + 80);
    }
    t.EventArrived(now);
    const auto next = t.NextTick();
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(*next, now);
    EXPECT_LE(*next, now + 80);
    EXPECT_EQ(*next % 80, 0);
  }
}

}  // namespace
