// The results by which a call tells that its peer (a client's object in another process) has
// gone: the service drops such a client and goes on with the others.
#pragma once

#include "platform/types/hresult.h"

inline constexpr HRESULT kRpcDisconnected = static_cast<HRESULT>(0x80010108);
inline constexpr HRESULT kRpcServerUnavailable = static_cast<HRESULT>(0x800706BA);

inline bool IsClientGone(HRESULT hr) { return hr == kRpcDisconnected || hr == kRpcServerUnavailable; }
