// The Global Interface Table: one per process.
#include "platform/com/git.h"

#include <map>
#include <mutex>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/gitobject.h"

namespace {

// Maps cookies to held interfaces. QueryInterface and the final Release of a registered object run
// outside mutex_, since they may call back into the table and the mutex is not recursive.
class GlobalInterfaceTable : public CComObjectRootEx<CComMultiThreadModel>,
                             public IGlobalInterfaceTable {
 public:
  BEGIN_COM_MAP(GlobalInterfaceTable)
    COM_INTERFACE_ENTRY(IGlobalInterfaceTable)
  END_COM_MAP()

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    CComPtr<IUnknown> held;
    HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&held));
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    DWORD cookie = nextCookie_++;
    // When the counter wraps from 0xFFFFFFFF to 0 it moves on to 1, because 0 is what a failed
    // registration leaves in *pdwCookie.
    if (nextCookie_ == 0) nextCookie_ = 1;
    entries_.emplace(cookie, std::move(held));
    *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    // Declared before the lock so that it is destroyed after it: the table's reference is dropped
    // once the mutex is free.
    CComPtr<IUnknown> released;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(dwCookie);
    if (it == entries_.end()) return E_INVALIDARG;
    released = std::move(it->second);
    entries_.erase(it);
    return S_OK;
  }

  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    CComPtr<IUnknown> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // This copy keeps the object alive if another thread revokes the cookie before the query
      // below.
      held = it->second;
    }
    // Querying again lets the caller ask for a different interface from the one registered.
    return held->QueryInterface(riid, ppv);
  }

 private:
  std::mutex mutex_;
  std::map<DWORD, CComPtr<IUnknown>> entries_;
  DWORD nextCookie_ = 0x100;
};

}  // namespace

namespace platform::com_detail {

// The static is set up once, even when first calls race, and a failed creation stays null for
// good. The pointer is borrowed: its reference belongs to the static, not to the caller.
IUnknown* ProcessGlobalInterfaceTable() {
  // Lives until the process ends; never released.
  static IUnknown* table = [] {
    CComObjectNoLock<GlobalInterfaceTable>* object = nullptr;
    if (FAILED(CComObjectNoLock<GlobalInterfaceTable>::CreateInstance(&object))) {
      return static_cast<IUnknown*>(nullptr);
    }
    object->AddRef();
    return object->GetUnknown();
  }();
  return table;
}

}  // namespace platform::com_detail
