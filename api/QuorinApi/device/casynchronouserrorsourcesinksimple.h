// cAsynchronousErrorSourceSinkSimple: the subscription of a line-scanner connection to the
// scanner module's spontaneous errors (_DIAsynchronousErrorSource). A reference-counted
// dispatch sink: DISPID 1 (OnSpontaneousError) rebuilds the exception chain from its document
// and hands it to the scanner event handler; any other DISPID returns S_OK. The owner advises
// it while acquiring and detaches it before it goes, after which no error reaches the handler.
#pragma once

#include <memory>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/msinkguard.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/keskdscanner.h"

class cAsynchronousErrorSourceSinkSimple : public CComObjectRootEx<CComMultiThreadModel>,
                                           public _DIAsynchronousErrorSource {
 public:
  BEGIN_COM_MAP(cAsynchronousErrorSourceSinkSimple)
    COM_INTERFACE_ENTRY(_DIAsynchronousErrorSource)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

  // handler is not owned.
  static CComPtr<cAsynchronousErrorSourceSinkSimple> Create(IScannerEventHandler* handler);

  // Subscribes to source's connection point; nothing for a null source or when advised.
  // Raises (cAsynchronousErrorSourceSinkSimple, Advise, DispEventAdvise) over the COM error.
  void Advise(IUnknown* source);
  // Unsubscribes (result ignored) when advised.
  void Unadvise();
  bool IsAdvised() const { return m_cookie != kNotAdvised; }
  // No error reaches the handler once this returns.
  void Detach() { m_guard->Detach(); }

  HRESULT GetTypeInfoCount(UINT*) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

  // A chain document that cannot be read is traced and dropped.
  HRESULT OnSpontaneousError(BSTR serialisedException);

 private:
  std::unique_ptr<MSinkGuard<IScannerEventHandler>> m_guard;
  DWORD m_cookie = kNotAdvised;
  CComPtr<IConnectionPoint> m_point;
};
