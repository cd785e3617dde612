// Connection-point containers for event sources.
//
//   class CThing : public CComObjectRootEx<CComMultiThreadModel>,
//                  public IConnectionPointContainerImpl<CThing>,
//                  public IConnectionPointImpl<CThing, &DIID__IThingEvents>,
//                  public IConnectionPointImpl<CThing, &IID_IPropertyNotifySink>, ... {
//    public:
//     BEGIN_COM_MAP(CThing) ... COM_INTERFACE_ENTRY(IConnectionPointContainer) END_COM_MAP()
//     BEGIN_CONNECTION_POINT_MAP(CThing)
//       CONNECTION_POINT_ENTRY(DIID__IThingEvents)
//       CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
//     END_CONNECTION_POINT_MAP()
//   };
//
// Each point keeps its sinks (the interface Advise obtained by QueryInterface for the point's
// IID) with cookies counted from 1 and never reused, guarded by the owner's object lock. Firing
// goes through FireSinks (platform/com/eventfiring.h): a snapshot of the sinks taken under the
// lock, called outside it; these points keep a failing sink. An event proxy derives from
// IConnectionPointImpl and writes its Fire_ methods with FireDispatch (dispatch sinks) or
// ForEachSink (vtable sinks). The sinks are released when the owner is destroyed.
#pragma once

#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/eventfiring.h"
#include "platform/oleaut/variant.h"

namespace platform {

// One connection point, a member of its owner; AddRef and Release go to the owner.
class ConnectionPoint : public IConnectionPoint {
 public:
  explicit ConnectionPoint(const IID& iid) : iid_(iid) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  virtual ~ConnectionPoint();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  // The connected sinks at this moment, each with an added reference.
  std::vector<CComPtr<IUnknown>> Sinks();
  // The number of connections at this moment; the first `capacity` of them go to sinks (each
  // with an added reference) and cookies, without allocating.
  std::size_t CopyConnections(IUnknown** sinks, DWORD* cookies, std::size_t capacity);

 protected:
  virtual IUnknown* Owner() = 0;
  virtual void LockOwner() = 0;
  virtual void UnlockOwner() = 0;

 private:
  struct Connection {
    DWORD cookie;
    IUnknown* sink;
  };

  const IID& iid_;
  std::vector<Connection> connections_;
  DWORD nextCookie_ = 1;
};

// Calls Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on `sink` with `args`
// given in natural order (DISPPARAMS gets them reversed). A sink's EXCEPINFO becomes the
// thread's error information. Returns the sink's HRESULT; *result (if given) gets its result.
HRESULT InvokeEventSink(IDispatch* sink, DISPID dispid, std::initializer_list<VARIANT> args,
                        VARIANT* result = nullptr);

struct ConnectionPointMapEntry {
  const IID* iid;  // null ends the map
  IConnectionPoint* (*get)(void* owner);
};

HRESULT FindConnectionPointIn(void* owner, const ConnectionPointMapEntry* map, REFIID riid,
                              IConnectionPoint** ppCP);
HRESULT EnumConnectionPointsIn(void* owner, const ConnectionPointMapEntry* map,
                               IEnumConnectionPoints** ppEnum);

}  // namespace platform

template <class T, const IID* piid>
class IConnectionPointImpl {
 public:
  IConnectionPointImpl() : point_(this) {}

  IConnectionPoint* ConnectionPointInterface() { return &point_; }
  std::vector<CComPtr<IUnknown>> Sinks() { return point_.Sinks(); }

  // Fires a dispatch event to every sink of the snapshot; the result is S_OK or the last
  // failing HRESULT (a failing sink does not stop the others).
  HRESULT FireDispatch(DISPID dispid, std::initializer_list<VARIANT> args) {
    return ForEachSink<IDispatch>(
        [&](IDispatch* sink) { return platform::InvokeEventSink(sink, dispid, args); });
  }

  // Calls f(Sink*) for every sink of the snapshot (Sink is the point's interface); the result is
  // S_OK or the last failing HRESULT of f.
  template <class Sink, class F>
  HRESULT ForEachSink(F f) {
    HRESULT last = S_OK;
    platform::FireSinks(
        &point_,
        [&](IUnknown* sink) {
          const HRESULT hr = f(reinterpret_cast<Sink*>(sink));
          if (FAILED(hr)) last = hr;
          return hr;
        },
        platform::KeepsSink);
    return last;
  }

 private:
  class Point final : public platform::ConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* impl) : ConnectionPoint(*piid), impl_(impl) {}

   private:
    T* OwnerObject() { return static_cast<T*>(impl_); }
    IUnknown* Owner() override { return OwnerObject()->GetUnknown(); }
    void LockOwner() override { OwnerObject()->Lock(); }
    void UnlockOwner() override { OwnerObject()->Unlock(); }

    IConnectionPointImpl* impl_;
  };

  Point point_;
};

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    return platform::EnumConnectionPointsIn(static_cast<T*>(this), T::_GetConnMap(), ppEnum);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    return platform::FindConnectionPointIn(static_cast<T*>(this), T::_GetConnMap(), riid, ppCP);
  }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                              \
  using _CpMapClass = x;                                           \
  static const ::platform::ConnectionPointMapEntry* _GetConnMap() { \
    static const ::platform::ConnectionPointMapEntry entries[] = {

#define CONNECTION_POINT_ENTRY(iid)                                                      \
  {&(iid), [](void* owner) -> IConnectionPoint* {                                       \
     return static_cast<IConnectionPointImpl<_CpMapClass, &(iid)>*>(                    \
                static_cast<_CpMapClass*>(owner))                                        \
         ->ConnectionPointInterface();                                                   \
   }},

#define END_CONNECTION_POINT_MAP() \
  {nullptr, nullptr}               \
  }                                \
  ;                                \
  return entries;                  \
  }
