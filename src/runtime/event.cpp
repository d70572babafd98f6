/*
 * Passes handler failures to a sink and stops the program on double connections.
 */
#include "runtime/event.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/platform.h"

namespace rt {

void ReportHandlerFailure(const Platform* platform, const std::exception& error) {
  if (platform && platform->eventSink) platform->eventSink->HandlerFailed(error);
}

void FailSecondHandler() {
  std::fputs(
      "Programmfehler: Ein Ereignis bekommt einen zweiten Handler, ohne dass der "
      "erste getrennt wurde.\n",
      stderr);
  // Unlike an exception, abort cannot be caught by an event's dispatch.
  std::abort();
}

}  // namespace rt
