#include "api/QuorinApi/facets/tests/support/facettest.h"

#include <mutex>

#include "api/QuorinApi/facets/mhandheldfacetbase.h"

namespace facettest {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_names;

IQuorinApiError* Record(const MException& chain) {
  std::lock_guard lock(g_mutex);
  g_names.push_back(chain.GetCount() > 0 ? pipelinetest::Names(chain).back() : "(empty chain)");
  return nullptr;
}

}  // namespace

ErrorObjects::ErrorObjects() {
  std::lock_guard lock(g_mutex);
  g_names.clear();
  MHandheldFacetBase::SetErrorObjectCreator(&Record);
}

ErrorObjects::~ErrorObjects() { MHandheldFacetBase::SetErrorObjectCreator(nullptr); }

std::vector<std::string> ErrorObjects::Names() {
  std::lock_guard lock(g_mutex);
  return g_names;
}

}  // namespace facettest
