// An event of a control. Raising it runs the handler the window connected; a
// failure inside the handler ends it there and is reported to the event sink
// of the platform the handler was connected on, and the program goes on.
// An event has one handler: connecting a second one while the first is still
// connected is a programming error that ends the program at once, in every
// build, so that no handler is ever taken over silently.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace rt {

class Platform;

// Where failures of event handlers go. The front end shows them to the user;
// headless they are kept for tests to read.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void HandlerFailed(const std::exception& error) = 0;
};

// Hands the failure to the platform's sink in force; without a platform or a
// sink it is dropped.
void ReportHandlerFailure(const Platform* platform, const std::exception& error);

// Says on standard error that an event got a second handler, and aborts.
[[noreturn]] void FailSecondHandler();

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args&...)>;
  // The sink is looked up at each failure, so that the front end may install
  // it after the window is built. Fails where a handler is connected already:
  // whoever means to replace it disconnects it first.
  void Connect(Handler h, const Platform& platform) {
    if (handler_) FailSecondHandler();
    handler_ = std::move(h);
    platform_ = &platform;
  }
  void Disconnect() { handler_ = nullptr; }
  bool Connected() const { return static_cast<bool>(handler_); }

  // Arguments are handed to the handler by reference, as the platform does.
  void operator()(Args... args) {
    if (!handler_) return;
    try {
      handler_(args...);
    } catch (const std::exception& e) {
      ReportHandlerFailure(platform_, e);
    }
  }

 private:
  Handler handler_;
  const Platform* platform_ = nullptr;
};

}  // namespace rt
