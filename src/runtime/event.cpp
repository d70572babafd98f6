/*
 * Reads the sink from Platform here, where its full definition is included.
 */
#include "runtime/event.h"

#include "runtime/platform.h"

namespace rt {

void ReportHandlerFailure(const Platform* platform, const std::exception& error) {
  if (platform && platform->eventSink) platform->eventSink->HandlerFailed(error);
}

}  // namespace rt
