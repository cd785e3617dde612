/*
 * Keeps the sinks connected to one event interface and delivers calls to them. Advise stores the
 * interface queried from the sink with a cookie, Unadvise removes the entry by that cookie, and
 * the other list methods copy entries out so that callers work without the lock. Outside
 * destruction, the list and cookie counter are touched only under the owner's lock. The free
 * functions invoke a single dispatch sink and look up an owner's points in its static map.
 */
#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/com/cpimpl.h"
#include "platform/com/enumerators.h"
#include "platform/com/errorinfo.h"

namespace platform {

// Each entry still holds the reference Advise obtained. No lock is taken: LockOwner is pure
// virtual here, and the derived part implementing it is already destroyed.
ConnectionPoint::~ConnectionPoint() {
  for (auto& connection : connections_) connection.sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

// Counting on the owner means that a client holding only this point keeps the whole owner alive.
ULONG ConnectionPoint::AddRef() { return Owner()->AddRef(); }
ULONG ConnectionPoint::Release() { return Owner()->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = nullptr;
  return Owner()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  void* sink = nullptr;
  // The stored pointer must be the iid_ interface itself, because ForEachSink casts it straight
  // back to that type. The list owns the reference this query adds.
  if (FAILED(pUnkSink->QueryInterface(iid_, &sink)) || !sink) return CONNECT_E_CANNOTCONNECT;
  LockOwner();
  DWORD cookie = nextCookie_++;
  connections_.push_back({cookie, static_cast<IUnknown*>(sink)});
  UnlockOwner();
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  IUnknown* sink = nullptr;
  LockOwner();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->cookie == dwCookie) {
      sink = it->sink;
      connections_.erase(it);
      break;
    }
  }
  UnlockOwner();
  if (!sink) return CONNECT_E_NOCONNECTION;
  // Released after unlocking, since the last Release can run the sink's destructor and with it
  // arbitrary code.
  sink->Release();
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<com_detail::Connection> items;
  LockOwner();
  for (const auto& connection : connections_) items.push_back({connection.sink, connection.cookie});
  UnlockOwner();
  return com_detail::MakeConnectionsEnumerator(std::move(items), ppEnum);
}

std::vector<CComPtr<IUnknown>> ConnectionPoint::Sinks() {
  std::vector<CComPtr<IUnknown>> sinks;
  LockOwner();
  sinks.reserve(connections_.size());
  // The reference is added under the lock, so a concurrent Unadvise cannot destroy the sink first.
  for (const auto& connection : connections_) sinks.emplace_back(connection.sink);
  UnlockOwner();
  return sinks;
}

std::size_t ConnectionPoint::CopyConnections(IUnknown** sinks, DWORD* cookies,
                                             std::size_t capacity) {
  LockOwner();
  const std::size_t count = connections_.size();
  for (std::size_t i = 0; i < count && i < capacity; ++i) {
    sinks[i] = connections_[i].sink;
    sinks[i]->AddRef();
    cookies[i] = connections_[i].cookie;
  }
  UnlockOwner();
  // This can exceed what was copied: with 10 connections and a capacity of 8, eight entries are
  // filled and 10 is returned.
  return count;
}

HRESULT InvokeEventSink(IDispatch* sink, DISPID dispid, std::initializer_list<VARIANT> args,
                        VARIANT* result) {
  if (!sink) return E_POINTER;
  // The arguments reversed: on the stack for the few an event has.
  VARIANT few[8];
  std::vector<VARIANT> many;
  VARIANT* reversed = few;
  if (args.size() > std::size(few)) {
    many.resize(args.size());
    reversed = many.data();
  }
  // These are shallow copies, so the caller still owns the arguments and nothing here clears them.
  // Arguments a, b, c become rgvarg c, b, a.
  std::reverse_copy(args.begin(), args.end(), reversed);
  DISPPARAMS params{args.size() == 0 ? nullptr : reversed, nullptr,
                    static_cast<UINT>(args.size()), 0};
  VARIANT scratch;
  VariantInit(&scratch);
  EXCEPINFO excep{};
  UINT argErr = 0;
  HRESULT hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                            result ? result : &scratch, &excep, &argErr);
  VariantClear(&scratch);
  if (hr == DISP_E_EXCEPTION) {
    // A sink may postpone filling in the texts, so this must run before they are read.
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    CComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetSource(excep.bstrSource);
      create->SetDescription(excep.bstrDescription);
      create->SetHelpFile(excep.bstrHelpFile);
      create->SetHelpContext(excep.dwHelpContext);
      CComQIPtr<IErrorInfo> info(create.p);
      SetErrorInfo(0, info);
    }
  }
  // The strings are this function's to free whatever hr is; SysFreeString ignores null.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

HRESULT FindConnectionPointIn(void* owner, const ConnectionPointMapEntry* map, REFIID riid,
                              IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (const ConnectionPointMapEntry* e = map; e->iid; ++e) {
    // The map's getter adds no reference, so one is added for the caller on a match.
    if (*e->iid == riid) {
      *ppCP = e->get(owner);
      (*ppCP)->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPointsIn(void* owner, const ConnectionPointMapEntry* map,
                               IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<CComPtr<IConnectionPoint>> points;
  for (const ConnectionPointMapEntry* e = map; e->iid; ++e) points.emplace_back(e->get(owner));
  return com_detail::MakeConnectionPointsEnumerator(std::move(points), ppEnum);
}

}  // namespace platform
