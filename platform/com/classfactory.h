// IClassFactory and the class objects of the object map:
//   CComClassFactory              a new object per CreateInstance;
//   CComClassFactorySingleton<T>  the same object for every CreateInstance (made on first use).
// Class objects hold no module lock themselves; LockServer(TRUE) adds one.
#pragma once

#include <mutex>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
QUORIN_DEFINE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x46);
using LPCLASSFACTORY = IClassFactory*;

namespace platform {

// Makes a new object of a class: an outer object (or null), the interface asked, the result.
using CreatorFunction = HRESULT (*)(void* pUnkOuter, REFIID riid, void** ppv);

// Reports the locks of LockServer to the module that serves the class.
class ClassFactoryBase : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(ClassFactoryBase)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT LockServer(BOOL fLock) override;
  void SetModule(::CAtlModule* module) { module_ = module; }

 private:
  ::CAtlModule* module_ = nullptr;
};

}  // namespace platform

class CComClassFactory : public platform::ClassFactoryBase {
 public:
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  // A class object for `creator` served by `module`, answering riid.
  static HRESULT Create(::CAtlModule* module, platform::CreatorFunction creator, REFIID riid,
                        void** ppv);

 private:
  platform::CreatorFunction creator_ = nullptr;
};

template <class T>
class QUORIN_MODULE_LOCAL CComClassFactorySingleton : public platform::ClassFactoryBase {
 public:
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!object_) {
      CComObject<T>* made = nullptr;
      HRESULT hr = CComObject<T>::CreateInstance(&made);
      if (FAILED(hr)) return hr;
      object_ = made->GetUnknown();
    }
    return object_->QueryInterface(riid, ppvObject);
  }

  static HRESULT Create(::CAtlModule* module, platform::CreatorFunction, REFIID riid, void** ppv) {
    CComObjectNoLock<CComClassFactorySingleton>* factory = nullptr;
    HRESULT hr = CComObjectNoLock<CComClassFactorySingleton>::CreateInstance(&factory);
    if (FAILED(hr)) return hr;
    factory->SetModule(module);
    factory->AddRef();
    hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }

 private:
  std::mutex mutex_;
  CComPtr<IUnknown> object_;
};
