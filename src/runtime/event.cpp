#include "runtime/event.h"

namespace rt {

EventSink*& CurrentEventSink() {
  static EventSink* sink = nullptr;
  return sink;
}

void ReportHandlerFailure(const std::exception& error) {
  if (EventSink* sink = CurrentEventSink()) sink->HandlerFailed(error);
}

}  // namespace rt
