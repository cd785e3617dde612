/*
 * Maps ids to measurement contexts under one mutex, which each of the three functions holds while
 * it touches the map. The pointers are not owned: FindApiContext returns one after unlocking, so
 * the context must be kept alive elsewhere.
 */
#include "api/QuorinApi/root/apicontextregistry.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<LONG, IMeasurementContext*> contexts;
  LONG lastId = 0;
};

Registry& GetApiContextRegistry() {
  static Registry* registry = new Registry;  // lives until the process ends
  return *registry;
}

}  // namespace

LONG InsertApiContext(IMeasurementContext* context) {
  Registry& registry = GetApiContextRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // An id still in the map is passed over, since storing under it would replace that context's
  // entry.
  do {
    if (++registry.lastId <= 0) registry.lastId = 1;
  } while (registry.contexts.count(registry.lastId));
  registry.contexts[registry.lastId] = context;
  return registry.lastId;
}

void EraseApiContext(LONG id) {
  Registry& registry = GetApiContextRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.contexts.erase(id);
}

IMeasurementContext* FindApiContext(LONG id) {
  Registry& registry = GetApiContextRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.contexts.find(id);
  return found == registry.contexts.end() ? nullptr : found->second;
}
