// An event has one handler: a second Connect ends the program at once unless
// the first handler was disconnected; Disconnect then Connect replaces it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/event.h"
#include "runtime/platform.h"

namespace {

TEST(EventDeathTest, ASecondHandlerFailsAtOnceUnlessTheFirstWasDisconnected) {
  rt::Platform platform;
  rt::Event<int> event;
  std::string ran;
  event.Connect([&ran](int& n) { ran += "first " + std::to_string(n) + ";"; }, platform);
  event(1);
  EXPECT_DEATH(event.Connect([&ran](int&) { ran += "second;"; }, platform), "zweiten Handler");
  // The first handler is still the one that runs.
  event(2);
  EXPECT_EQ(ran, "first 1;first 2;");

  event.Disconnect();
  EXPECT_FALSE(event.Connected());
  event(3);
  event.Connect([&ran](int& n) { ran += "third " + std::to_string(n) + ";"; }, platform);
  EXPECT_TRUE(event.Connected());
  event(4);
  EXPECT_EQ(ran, "first 1;first 2;third 4;");
}

}  // namespace
