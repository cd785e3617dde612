// What every pipeline thread that calls COM does first: it names itself in the flow log and
// enters the multithreaded apartment, which it leaves when its thread function ends, also by an
// error.
#pragma once

#include "platform/chars/tchar.h"

class MPipelineThreadScope {
 public:
  // Raises ("MPipelineThreadScope", "MPipelineThreadScope", "CoInitialize") when the apartment
  // cannot be entered.
  explicit MPipelineThreadScope(const TCHAR* threadName);
  ~MPipelineThreadScope();
  MPipelineThreadScope(const MPipelineThreadScope&) = delete;
  MPipelineThreadScope& operator=(const MPipelineThreadScope&) = delete;
};
