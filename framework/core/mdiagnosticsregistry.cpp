/*
 * Creates one shared registry handle on demand and passes name registrations on to the
 * implementation that MKLoggerAdapter supplies. The constructor asks for that implementation once;
 * while it is null, the Register methods do nothing. Keys are wrapped in FlowNameId on the way,
 * but RegisterMethodName passes its className on as plain text.
 */
#include "framework/core/mdiagnosticsregistry.h"

#include <atomic>
#include <new>

namespace {
// Constant-initialized, so GetInstance already works when static initializers of other files call
// it.
std::atomic<MDiagnosticsRegistry*> g_registry{nullptr};
}  // namespace

MDiagnosticsRegistry::MDiagnosticsRegistry()
    : m_implementation(MKLoggerAdapter::GetDiagnosticsRegistryImplementation()) {}

MDiagnosticsRegistry* MDiagnosticsRegistry::GetInstance() {
  MDiagnosticsRegistry* registry = g_registry.load(std::memory_order_acquire);
  if (registry) return registry;
  MDiagnosticsRegistry* created = new (std::nothrow) MDiagnosticsRegistry;
  if (!created) return nullptr;
  // Threads that race here may each build a handle, but only the first is published. A loser
  // deletes its own and returns the winner's, which the failed exchange has loaded into registry.
  if (!g_registry.compare_exchange_strong(registry, created, std::memory_order_acq_rel)) {
    delete created;
    return registry;
  }
  return created;
}

void MDiagnosticsRegistry::RegisterClassName(const TCHAR* classKey, const TCHAR* className) {
  if (m_implementation) m_implementation->RegisterClassName(FlowNameId(classKey), className);
}

void MDiagnosticsRegistry::RegisterMethodName(const TCHAR* className, const TCHAR* methodKey,
                                              const TCHAR* methodName) {
  if (m_implementation) {
    m_implementation->RegisterMethodName(className, FlowNameId(methodKey), methodName);
  }
}

void MDiagnosticsRegistry::RegisterObjectName(const void* object, const TCHAR* name) {
  if (m_implementation) m_implementation->RegisterObjectName(object, name);
}

void MDiagnosticsRegistry::RegisterThreadName(const TCHAR* name) {
  if (m_implementation) m_implementation->RegisterThreadName(name);
}

void MDiagnosticsRegistry::RegisterStateName(const TCHAR* classKey, int state, const TCHAR* name) {
  if (m_implementation) m_implementation->RegisterStateName(FlowNameId(classKey), state, name);
}

void MDiagnosticsRegistry::RegisterErrorName(const TCHAR* errorKey, const TCHAR* errorName) {
  if (m_implementation) m_implementation->RegisterErrorName(FlowNameId(errorKey), errorName);
}
