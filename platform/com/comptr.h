// Smart interface pointers: CComPtr<T> holds one reference; CComQIPtr<T> also acquires its
// interface by QueryInterface from any other pointer.
#pragma once

#include <cassert>
#include <memory>
#include <utility>

#include "platform/com/unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* p) noexcept : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() {
    if (p) p->Release();
  }

  CComPtr& operator=(T* other) noexcept {
    if (other) other->AddRef();
    Reset(other);
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) Reset(std::exchange(other.p, nullptr));
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  operator T*() const noexcept { return p; }
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  // The address for an out parameter. The pointer should be empty: debug builds assert it, and
  // release builds drop the reference it holds, so that the object is not leaked when the
  // callee overwrites the pointer.
  T** operator&() noexcept {
    assert(p == nullptr && "CComPtr: address taken of a pointer that holds a reference");
    Release();
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }

  // Drops the reference and empties the pointer.
  void Release() noexcept {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  // Takes over a reference the caller already owns.
  void Attach(T* other) noexcept { Reset(other); }
  // Gives the reference to the caller and empties the pointer.
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  // Hands out an added reference; E_POINTER for a null destination.
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
  }
  // True when both pointers reach the same object (compared by their IUnknown).
  bool IsEqualObject(IUnknown* other) const noexcept;

  T* p = nullptr;

 private:
  void Reset(T* other) noexcept {
    if (T* old = std::exchange(p, other)) old->Release();
  }
};

template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const noexcept {
  if (!p || !other) return p == nullptr && other == nullptr;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  bool same = a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same;
}

template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(IUnknown* unknown) noexcept { Query(unknown); }
  template <class Q>
  CComQIPtr(const CComPtr<Q>& other) noexcept {
    Query(other.p);
  }

  CComQIPtr& operator=(T* other) noexcept {
    CComPtr<T>::operator=(other);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(std::nullptr_t) noexcept {
    this->Release();
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unknown) noexcept {
    T* found = nullptr;
    if (unknown) unknown->QueryInterface(*piid, reinterpret_cast<void**>(&found));
    this->Attach(found);
    return *this;
  }

 private:
  template <class Q>
  void Query(Q* source) noexcept {
    if (source) source->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
};
