// An event of a control. Raising it runs the handler the window installed; a
// failure inside the handler ends it there and is reported to the event sink,
// and the program goes on.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace rt {

// Where failures of event handlers go. The front end shows them to the user;
// headless they are kept for tests to read.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void HandlerFailed(const std::exception& error) = 0;
};

// The sink in force; nullptr drops failures silently.
EventSink*& CurrentEventSink();

void ReportHandlerFailure(const std::exception& error);

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args&...)>;
  void Connect(Handler h) { handler_ = std::move(h); }
  bool Connected() const { return static_cast<bool>(handler_); }

  // Arguments are handed to the handler by reference, as the platform does.
  void operator()(Args... args) {
    if (!handler_) return;
    try {
      handler_(args...);
    } catch (const std::exception& e) {
      ReportHandlerFailure(e);
    }
  }

 private:
  Handler handler_;
};

}  // namespace rt
