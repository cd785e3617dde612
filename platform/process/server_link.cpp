#include "platform/process/server_link.h"

#include <map>
#include <mutex>

namespace {

// The attached links by identity. A cut through CoDisconnectObject runs under the table's
// lock, so that Detach (taking the same lock) cannot let the object go during the cut. The lock
// is recursive: releasing what onCut drops may end other objects, which detach their links.
struct LinkTable {
  std::recursive_mutex mutex;
  std::map<IUnknown*, platform::ServerLink*> links;
};

LinkTable& Table() {
  static auto* table = new LinkTable;  // never destroyed: threads may outlive main
  return *table;
}

}  // namespace

namespace platform {

ServerLink::~ServerLink() { Detach(); }

void ServerLink::Attach(IUnknown* identity, std::function<void()> onCut) {
  LinkTable& table = Table();
  std::lock_guard lock(table.mutex);
  identity_ = identity;
  onCut_ = std::move(onCut);
  table.links[identity] = this;
}

void ServerLink::Detach() {
  LinkTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (identity_ == nullptr) return;
  auto it = table.links.find(identity_);
  if (it != table.links.end() && it->second == this) table.links.erase(it);
  identity_ = nullptr;
}

HRESULT ServerLink::Check() const { return result_.load(std::memory_order_acquire); }

void ServerLink::Disconnect() { Cut(RPC_E_DISCONNECTED); }

void ServerLink::ServerGone() { Cut(kServerUnavailable); }

void ServerLink::Cut(HRESULT result) {
  HRESULT expected = S_OK;
  if (!result_.compare_exchange_strong(expected, result, std::memory_order_acq_rel)) return;
  if (onCut_) onCut_();
}

}  // namespace platform

HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD) {
  if (pUnk == nullptr) return E_INVALIDARG;
  LinkTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.links.find(pUnk);
  if (it != table.links.end()) it->second->Disconnect();
  return S_OK;
}
