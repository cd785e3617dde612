// MChannelTrace: the names under which a channel template traces its methods: the class name of
// the derived channel and the name of its destructor.
#pragma once

#include <atomic>

#include "framework/core/tracing.h"

class MChannelTrace {
 public:
  MChannelTrace(const TCHAR* className, const TCHAR* destroyingText)
      : m_className(className), m_destroyingText(destroyingText) {}

  // The flow scope of channel's method (registered once, through registered).
  MFlowTraceScope Traced(const void* channel, const TCHAR* method,
                         std::atomic<bool>& registered) const {
    RegisterFlowMethod(registered, m_className, method);
    return MFlowTraceScope(0, 0, m_className, method, channel);
  }
  MFlowTraceScope TracedDestructor(const void* channel, std::atomic<bool>& registered) const {
    return Traced(channel, m_destroyingText, registered);
  }
  const TCHAR* GetClassName() const { return m_className; }

 private:
  const TCHAR* m_className;
  const TCHAR* m_destroyingText;
};
