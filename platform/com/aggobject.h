// Aggregation: an object of class T made as the inner object of an outer one.
//   CComContainedObject<T>  T whose IUnknown delegates to the outer object (the controlling
//                           unknown): every interface handed out counts on the outer object;
//   CComAggObject<T>        the inner object's own, non-delegating IUnknown, which the outer
//                           object holds and alone releases; it owns the contained T;
//   DECLARE_AGGREGATABLE(T) in T's class body: its class factory (and CreateInstance) makes a
//                           CComObject<T> without an outer object, a CComAggObject<T> with one.
// As COM requires, an outer object may ask only for IUnknown (CLASS_E_NOAGGREGATION
// otherwise), and the outer object's reference is never counted by the inner one.
#pragma once

#include <new>

#include "platform/com/comobject.h"

template <class T>
class QUORIN_MODULE_LOCAL CComContainedObject final : public T {
 public:
  explicit CComContainedObject(IUnknown* outer) : m_outer(outer) {}

  ULONG AddRef() final { return m_outer->AddRef(); }
  ULONG Release() final { return m_outer->Release(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) final {
    return m_outer->QueryInterface(riid, ppv);
  }
  IUnknown* GetControllingUnknown() const { return m_outer; }

 private:
  // Borrowed: the outer object owns the inner one, never the other way round.
  IUnknown* m_outer;
};

template <class T>
class QUORIN_MODULE_LOCAL CComAggObject final : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* outer) : m_contained(outer) { platform::ThisModule().Lock(); }
  ~CComAggObject() {
    m_contained.MarkDestroying();
    m_contained.FinalRelease();
    platform::ThisModule().Unlock();
  }

  ULONG AddRef() override { return static_cast<ULONG>(m_contained.InternalAddRef()); }
  ULONG Release() override {
    LONG count = m_contained.InternalRelease();
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  // IUnknown is this object itself; every other interface is the contained object's, whose
  // references count on the outer object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(riid, ppv);
  }

  // A new inner object with no reference yet, FinalConstruct done; on failure *pp is null and
  // FinalConstruct's HRESULT (or E_OUTOFMEMORY) is returned.
  static HRESULT CreateInstance(IUnknown* outer, CComAggObject** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!outer) return E_INVALIDARG;
    CComAggObject* object = new (std::nothrow) CComAggObject(outer);
    if (!object) return E_OUTOFMEMORY;
    object->m_contained.InternalFinalConstructAddRef();
    HRESULT hr = object->m_contained.FinalConstruct();
    object->m_contained.InternalFinalConstructRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }

 private:
  CComContainedObject<T> m_contained;
};

// Creation by class factories of a class that may be aggregated.
template <class T>
class CComAggregatableCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
    if (!pv) return CComCreator<CComObject<T>>::CreateInstance(nullptr, riid, ppv);
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    CComAggObject<T>* object = nullptr;
    HRESULT hr = CComAggObject<T>::CreateInstance(static_cast<IUnknown*>(pv), &object);
    if (FAILED(hr)) return hr;
    object->AddRef();
    hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
};

#define DECLARE_AGGREGATABLE(x) using _CreatorClass = CComAggregatableCreator<x>;
