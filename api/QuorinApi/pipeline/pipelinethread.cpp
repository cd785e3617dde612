/*
 * Ties a thread's name and COM apartment to one scope object, which must be created and destroyed
 * on the same thread.
 */
#include "api/QuorinApi/pipeline/pipelinethread.h"

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MPipelineThreadScope);

MPipelineThreadScope::MPipelineThreadScope(const TCHAR* threadName) {
  FLOW_METHOD(MPipelineThreadScope, "MPipelineThreadScope");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(threadName);
  }
  // S_FALSE, for an apartment already entered, counts as success and still needs its
  // CoUninitialize. A throw here skips the destructor, so a failed entry is not undone.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) FLOW_THROW_ERROR("CoInitialize");
}

MPipelineThreadScope::~MPipelineThreadScope() { CoUninitialize(); }
