// Concrete COM objects made from a class T (derived from CComObjectRootEx and its interfaces,
// with a COM map):
//   CComObject<T>        a heap object that holds a lock on the module while it lives;
//   CComObjectNoLock<T>  the same without the module lock (class objects, helper objects);
//   CComCreator<Obj>     creation for class factories: construct, FinalConstruct, query.
//
// CComObject<T>::CreateInstance(&p) gives a new object with a reference count of 0: the caller
// AddRefs it (or queries it) before handing it out.
#pragma once

#include <new>

#include "platform/com/module.h"
#include "platform/com/objectroot.h"

template <class T, bool LockModule>
class QUORIN_MODULE_LOCAL CComObjectImpl final : public T {
 public:
  CComObjectImpl() {
    if (LockModule) platform::ThisModule().Lock();
  }
  ~CComObjectImpl() {
    this->MarkDestroying();
    this->FinalRelease();
    if (LockModule) platform::ThisModule().Unlock();
  }

  ULONG AddRef() final { return static_cast<ULONG>(this->InternalAddRef()); }
  ULONG Release() final {
    LONG count = this->InternalRelease();
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) final {
    return this->_InternalQueryInterface(riid, ppv);
  }

  // A new object with no reference yet, FinalConstruct done; on failure *pp is null, the
  // object is gone and FinalConstruct's HRESULT (or E_OUTOFMEMORY) is returned.
  static HRESULT CreateInstance(CComObjectImpl** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    CComObjectImpl* object = new (std::nothrow) CComObjectImpl();
    if (!object) return E_OUTOFMEMORY;
    object->InternalFinalConstructAddRef();
    HRESULT hr = object->FinalConstruct();
    object->InternalFinalConstructRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }
};

template <class T>
using CComObject = CComObjectImpl<T, true>;
template <class T>
using CComObjectNoLock = CComObjectImpl<T, false>;

// Creation used by class factories: a new object, FinalConstruct, then QueryInterface for riid.
// An outer object is refused (CLASS_E_NOAGGREGATION).
template <class Object>
class CComCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pv) return CLASS_E_NOAGGREGATION;
    Object* object = nullptr;
    HRESULT hr = Object::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    object->AddRef();
    hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
};
