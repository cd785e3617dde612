// The link between a local server's object and its clients, as COM's marshalling keeps it.
//
// Local servers are loaded into their clients' process and called directly (docs/design.md,
// 1), so the object itself answers for the link: while it is cut, every call of the object
// returns the HRESULT a broken out-of-process link gives. CoDisconnectObject cuts it with
// RPC_E_DISCONNECTED; the end of the server's process (which tests stand in for) cuts it with
// RPC_S_SERVER_UNAVAILABLE. A cut link stays cut.
//
// An object opts in by holding a ServerLink, attaching it to its identity when it is made and
// detaching it before it goes, and checking it at the start of every method:
//     if (HRESULT hr = link_.Check(); FAILED(hr)) return hr;
#pragma once

#include <atomic>
#include <functional>

#include "platform/com/unknown.h"
#include "platform/types/hresult.h"

#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif
#ifndef RPC_E_DISCONNECTED
#define RPC_E_DISCONNECTED _HRESULT_TYPEDEF_(0x80010108L)
#endif

namespace platform {

// HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE): the server's process has gone.
inline constexpr HRESULT kServerUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

class ServerLink {
 public:
  ServerLink() = default;
  // Detaches.
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  // Makes the link reachable by CoDisconnectObject (identity: the object's IUnknown). onCut
  // runs once, on the thread that cuts the link, when it is first cut; the object is alive
  // then, since Detach waits for a CoDisconnectObject under way.
  void Attach(IUnknown* identity, std::function<void()> onCut);
  // Called before the object goes: from then on CoDisconnectObject does not find it.
  void Detach();

  // S_OK while the link stands, else the HRESULT of every call.
  HRESULT Check() const;
  // Cuts the link as CoDisconnectObject does; nothing when it is cut already.
  void Disconnect();
  // Cuts the link as the end of the server's process does; nothing when it is cut already.
  void ServerGone();

 private:
  void Cut(HRESULT result);

  std::atomic<HRESULT> result_{S_OK};
  IUnknown* identity_ = nullptr;
  std::function<void()> onCut_;
};

}  // namespace platform

// Cuts every client off the object whose identity (its IUnknown) is pUnk: S_OK, also for an
// object that keeps no link (it has no remote clients). E_INVALIDARG for null. dwReserved: 0.
HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD dwReserved);
