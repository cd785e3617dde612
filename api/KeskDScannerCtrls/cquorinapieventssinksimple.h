// cQuorinApiEventsSinkSimple: the API root object's event sink of a line-scanner page. It
// handles only the connection state change, and only by posting it to the page's window (the
// state in wParam), so that the page reacts on its own thread whatever thread the event came
// on. Every other event is accepted and dropped.
#pragma once

#include <atomic>

#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/winuser.h"

inline constexpr UINT kConnectionStateMessage = 0x0857;

template <class Page>
class cQuorinApiEventsSinkSimple
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<cQuorinApiEventsSinkSimple<Page>, _IQuorinApiEvents> {
 public:
  BEGIN_COM_MAP(cQuorinApiEventsSinkSimple)
    COM_INTERFACE_ENTRY(_IQuorinApiEvents)
    COM_INTERFACE_ENTRY2(IDispatch, _IQuorinApiEvents)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(cQuorinApiEventsSinkSimple, _IQuorinApiEvents)
    DISP_METHOD(DISPID_QuorinApi_OnConnectionStateChange, u"OnConnectionStateChange",
                OnConnectionStateChange)
  END_DISPATCH_MAP()

  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    if (dispid != DISPID_QuorinApi_OnConnectionStateChange) return S_OK;
    return IDispatchImpl<cQuorinApiEventsSinkSimple<Page>, _IQuorinApiEvents>::Invoke(
        dispid, riid, lcid, flags, params, result, exception, argumentError);
  }

  // The window the events go to; null drops them (the page has no window, or is gone).
  void SetTarget(HWND page) { m_target.store(page); }

  HRESULT OnConnectionStateChange(LONG state) {
    if (HWND page = m_target.load()) PostMessage(page, kConnectionStateMessage, static_cast<WPARAM>(state), 0);
    return S_OK;
  }

 private:
  std::atomic<HWND> m_target{nullptr};
};
