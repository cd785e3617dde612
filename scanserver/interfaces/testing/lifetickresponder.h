// A client's lifetick responder that always answers.
#pragma once

#include "platform/com/comobject.h"
#include "platform/com/objectroot.h"
#include "scanserver/interfaces/scannerservice.h"

namespace servicetest {

class Responder : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(Responder)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override { return S_OK; }
};

}  // namespace servicetest
