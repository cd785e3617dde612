// The root of every COM object class: reference count, object lock, FinalConstruct and
// FinalRelease hooks, and the QueryInterface table (the COM map).
//
//   class CThing : public CComObjectRootEx<CComMultiThreadModel>, public IThing, public IOther {
//    public:
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IThing)              // answered for __uuidof(IThing)
//       COM_INTERFACE_ENTRY2(IDispatch, IThing)  // IDispatch reached through IThing
//       COM_INTERFACE_ENTRY_IID(IID_X, IOther)   // an IID other than the type's own
//     END_COM_MAP()
//   };
//
// QueryInterface walks the entries in declaration order. IUnknown is answered with the first
// entry's pointer, which is the object's identity. The class is made concrete by CComObject<T>.
#pragma once

#include <limits>

#include "platform/com/threadmodel.h"
#include "platform/com/unknown.h"

namespace platform {

struct ComMapEntry {
  const IID* iid;                   // null ends the table
  void* (*cast)(void* object);      // from the object to the interface pointer
};

// Looks riid up in `entries` for `object` and adds a reference through the found interface.
HRESULT InternalQueryInterface(void* object, const ComMapEntry* entries, REFIID riid,
                               void** ppv);

}  // namespace platform

template <class ThreadModel>
class CComObjectRootEx {
 public:
  using _ThreadModel = ThreadModel;

  LONG InternalAddRef() { return ThreadModel::Increment(m_dwRef); }
  LONG InternalRelease() { return ThreadModel::Decrement(m_dwRef); }

  // Hooks run by CComObject<T>: FinalConstruct after construction (a failure fails the
  // creation), FinalRelease before destruction.
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  // During FinalConstruct the object holds one reference, so that handing `this` out and
  // releasing it does not destroy the object half made.
  void InternalFinalConstructAddRef() { InternalAddRef(); }
  void InternalFinalConstructRelease() { InternalRelease(); }

  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

  // Holds the object lock for a scope.
  class ObjectLock {
   public:
    explicit ObjectLock(CComObjectRootEx* object) : object_(object) { object_->Lock(); }
    ~ObjectLock() { object_->Unlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

   private:
    CComObjectRootEx* object_;
  };

  // Set while the object is being destroyed so that stray AddRef/Release pairs in FinalRelease
  // cannot start the destruction again.
  void MarkDestroying() { m_dwRef = std::numeric_limits<LONG>::min() / 2; }

 protected:
  typename ThreadModel::RefCount m_dwRef{0};
  typename ThreadModel::AutoCriticalSection m_critsec;
};

#define BEGIN_COM_MAP(x)                                          \
 public:                                                          \
  using _ComMapClass = x;                                         \
  static const ::platform::ComMapEntry* _GetEntries() {           \
    static const ::platform::ComMapEntry entries[] = {

#define COM_INTERFACE_ENTRY_IID(iid, I)                                    \
  {&(iid), [](void* o) -> void* {                                          \
     return static_cast<I*>(static_cast<_ComMapClass*>(o));                \
   }},

#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(__uuidof(I), I)

// Answers __uuidof(I) with the I reached through the base I2 (for I inherited more than once).
#define COM_INTERFACE_ENTRY2(I, I2)                                        \
  {&__uuidof(I), [](void* o) -> void* {                                    \
     return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(o))); \
   }},

#define END_COM_MAP()                                                              \
  {nullptr, nullptr}                                                               \
  }                                                                                \
  ;                                                                                \
  return entries;                                                                  \
  }                                                                                \
  HRESULT _InternalQueryInterface(REFIID riid, void** ppv) {                       \
    return ::platform::InternalQueryInterface(static_cast<_ComMapClass*>(this),    \
                                              _GetEntries(), riid, ppv);           \
  }                                                                                \
  IUnknown* GetUnknown() {                                                         \
    return static_cast<IUnknown*>(_GetEntries()[0].cast(static_cast<_ComMapClass*>(this))); \
  }
