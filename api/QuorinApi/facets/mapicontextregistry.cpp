/*
 * Counts the lookups held on each root object, so that none goes while an operation still uses it.
 * Find raises an entry's count and Lookup::Release lowers it; Unregister marks the entry as going,
 * which makes Find refuse it, and sleeps until the count is 0. The map and its counts are touched
 * only under m_lock.
 */
#include "api/QuorinApi/facets/imeasurementcontext.h"

// The source is emptied, so one counted lookup is given back only once.
MApiContextRegistry::Lookup::Lookup(Lookup&& other) noexcept
    : m_contextId(std::exchange(other.m_contextId, 0)),
      m_context(std::exchange(other.m_context, nullptr)) {}

MApiContextRegistry::Lookup& MApiContextRegistry::Lookup::operator=(Lookup&& other) noexcept {
  if (this != &other) {
    Release();
    m_contextId = std::exchange(other.m_contextId, 0);
    m_context = std::exchange(other.m_context, nullptr);
  }
  return *this;
}

MApiContextRegistry::Lookup::~Lookup() { Release(); }

void MApiContextRegistry::Lookup::Release() {
  if (m_context == nullptr) return;
  MApiContextRegistry& registry = Instance();
  {
    std::lock_guard lock(registry.m_lock);
    const auto found = registry.m_contexts.find(m_contextId);
    if (found != registry.m_contexts.end()) --found->second.lookups;
  }
  // Wakes every waiter, because Unregister calls for different ids share this one condition.
  registry.m_released.notify_all();
  m_context = nullptr;
  m_contextId = 0;
}

MApiContextRegistry& MApiContextRegistry::Instance() {
  static MApiContextRegistry registry;
  return registry;
}

DWORD MApiContextRegistry::Register(IMeasurementContext* context) {
  MApiContextRegistry& registry = Instance();
  std::lock_guard lock(registry.m_lock);
  // After 4294967295 the counter wraps to 0, which stands for no root object and is skipped, as
  // are ids still in the map.
  do {
    ++registry.m_lastId;
  } while (registry.m_lastId == 0 || registry.m_contexts.count(registry.m_lastId) > 0);
  registry.m_contexts[registry.m_lastId] = Entry{context, 0, false};
  return registry.m_lastId;
}

void MApiContextRegistry::Unregister(DWORD contextId) {
  MApiContextRegistry& registry = Instance();
  std::unique_lock lock(registry.m_lock);
  const auto found = registry.m_contexts.find(contextId);
  if (found == registry.m_contexts.end()) return;
  found->second.going = true;
  // The wait frees m_lock so that Release can lower the count. A thread that itself holds a lookup
  // of this id would wait here for ever.
  registry.m_released.wait(lock, [&] { return found->second.lookups == 0; });
  registry.m_contexts.erase(found);
}

MApiContextRegistry::Lookup MApiContextRegistry::Find(DWORD contextId) {
  MApiContextRegistry& registry = Instance();
  std::lock_guard lock(registry.m_lock);
  const auto found = registry.m_contexts.find(contextId);
  if (found == registry.m_contexts.end() || found->second.going) return Lookup();
  ++found->second.lookups;
  return Lookup(contextId, found->second.context);
}
