// MEventSink: a dispatch sink that an object embeds to receive one event interface of another
// object. It lives as long as its owner (AddRef and Release do not count) and hands each Invoke
// to a handler with the event's DISPID and its arguments in natural order. Advise and Unadvise
// go through the source's connection point.
#pragma once

#include <functional>
#include <vector>

#include "platform/com/connectionpoint.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"

class MEventSink final : public IDispatch {
 public:
  using Handler = std::function<HRESULT(DISPID dispid, const std::vector<VARIANT*>& args)>;

  MEventSink(const IID& eventIid, Handler handler);
  MEventSink(const MEventSink&) = delete;
  MEventSink& operator=(const MEventSink&) = delete;

  // Connects to source's connection point of the event interface; the HRESULT of the lookup
  // or of Advise on failure.
  HRESULT Advise(IUnknown* source);
  // Disconnects when connected; S_OK when not.
  HRESULT Unadvise();
  bool IsAdvised() const { return m_cookie != 0; }

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

 private:
  const IID& m_iid;
  Handler m_handler;
  IConnectionPoint* m_point = nullptr;
  DWORD m_cookie = 0;
};

// An event argument as a value: VARIANT_BOOL (true only for VARIANT_TRUE) and LONG from any
// integer variant (by reference too), a BSTR (null when none). False when it cannot be had.
bool EventArgBool(const VARIANT* arg, VARIANT_BOOL& value);
bool EventArgLong(const VARIANT* arg, LONG& value);
BSTR EventArgBstr(const VARIANT* arg);
