/*
 * Supplies the module locking shared by class factories and the general factory, which makes each
 * object through a stored creator function. Create must set module and creator before handing the
 * factory out.
 */
#include "platform/com/classfactory.h"

namespace platform {

HRESULT ClassFactoryBase::LockServer(BOOL fLock) {
  if (!module_) return E_UNEXPECTED;
  if (fLock) {
    module_->Lock();
  } else {
    module_->Unlock();
  }
  return S_OK;
}

}  // namespace platform

HRESULT CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // The creator decides on aggregation: CComCreator refuses an outer object.
  return creator_(pUnkOuter, riid, ppvObject);
}

HRESULT CComClassFactory::Create(::CAtlModule* module, platform::CreatorFunction creator,
                                 REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CComObjectNoLock<CComClassFactory>* factory = nullptr;
  HRESULT hr = CComObjectNoLock<CComClassFactory>::CreateInstance(&factory);
  if (FAILED(hr)) return hr;
  factory->SetModule(module);
  factory->creator_ = creator;
  factory->AddRef();
  hr = factory->QueryInterface(riid, ppv);
  // Drops the local reference: after a successful query the count goes from 2 to 1, after a failed
  // one from 1 to 0, which deletes the factory.
  factory->Release();
  return hr;
}
