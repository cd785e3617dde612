#include "api/QuorinApi/facets/imeasurementcontext.h"

MApiContextRegistry& MApiContextRegistry::Instance() {
  static MApiContextRegistry registry;
  return registry;
}

DWORD MApiContextRegistry::Register(IMeasurementContext* context) {
  MApiContextRegistry& registry = Instance();
  MMutexLock lock(registry.m_lock);
  do {
    ++registry.m_lastId;
  } while (registry.m_lastId == 0 || registry.m_contexts.count(registry.m_lastId) > 0);
  registry.m_contexts[registry.m_lastId] = context;
  return registry.m_lastId;
}

void MApiContextRegistry::Unregister(DWORD contextId) {
  MApiContextRegistry& registry = Instance();
  MMutexLock lock(registry.m_lock);
  registry.m_contexts.erase(contextId);
}

IMeasurementContext* MApiContextRegistry::Find(DWORD contextId) {
  MApiContextRegistry& registry = Instance();
  MMutexLock lock(registry.m_lock);
  const auto found = registry.m_contexts.find(contextId);
  return found == registry.m_contexts.end() ? nullptr : found->second;
}
