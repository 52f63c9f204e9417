/*
 * Owns the event list that active_ points into; Stop clears that pointer before it moves the
 * events out and frees the list.
 */
#include "platform/db/StatementTrace.h"

#include <memory>

namespace keltrix {
namespace {
std::unique_ptr<std::vector<TTraceEvent>> gEvents;
}

void TStatementTrace::Start() {
  gEvents = std::make_unique<std::vector<TTraceEvent>>();
  active_ = gEvents.get();
}

std::vector<TTraceEvent> TStatementTrace::Stop() {
  active_ = nullptr;
  std::vector<TTraceEvent> events = gEvents ? std::move(*gEvents) : std::vector<TTraceEvent>{};
  gEvents.reset();
  return events;
}

}  // namespace keltrix
