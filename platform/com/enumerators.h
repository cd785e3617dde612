// Enumerators over snapshots of connections and connection points (internal).
#pragma once

#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"

namespace platform::com_detail {

struct Connection {
  CComPtr<IUnknown> sink;
  DWORD cookie;
};

HRESULT MakeConnectionsEnumerator(std::vector<Connection> items, IEnumConnections** ppEnum);
HRESULT MakeConnectionPointsEnumerator(std::vector<CComPtr<IConnectionPoint>> items,
                                       IEnumConnectionPoints** ppEnum);

}  // namespace platform::com_detail
