// CommonQuorinApiEventsSink: the resizable dialog base of every driver diagnostics page, joined
// to the API's events. The event sink runs on whatever thread the API fires on and only posts
// to the page's window: 0x501 (button id, button event), 0x502 (the error object, referenced
// until it has been handled) and 0x503 (the connection state). The page handles them on its
// own thread through three hooks. The sink is advised only while the page is selected and an
// API is held.
#pragma once

#include <atomic>

#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/mfc/xtpresize.h"
#include "platform/ui/winuser.h"

inline constexpr UINT kApiButtonEventMessage = WM_USER + 257;
inline constexpr UINT kApiSpontaneousErrorMessage = WM_USER + 258;
inline constexpr UINT kApiConnectionStateMessage = WM_USER + 259;

class CQuorinApiEventsPoster
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<CQuorinApiEventsPoster, _IQuorinApiEvents> {
 public:
  BEGIN_COM_MAP(CQuorinApiEventsPoster)
    COM_INTERFACE_ENTRY(_IQuorinApiEvents)
    COM_INTERFACE_ENTRY2(IDispatch, _IQuorinApiEvents)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CQuorinApiEventsPoster, _IQuorinApiEvents)
    DISP_METHOD(DISPID_QuorinApi_OnButtonEvent, u"OnButtonEvent", OnButtonEvent)
    DISP_METHOD(DISPID_QuorinApi_OnSpontaneousError, u"OnSpontaneousError", OnSpontaneousError)
    DISP_METHOD(DISPID_QuorinApi_OnConnectionStateChange, u"OnConnectionStateChange",
                OnConnectionStateChange)
  END_DISPATCH_MAP()

  // The window the events go to; null drops them.
  void SetTarget(HWND page) { m_target.store(page); }

  HRESULT OnButtonEvent(LONG button, LONG event);
  HRESULT OnSpontaneousError(IUnknown* error);
  HRESULT OnConnectionStateChange(LONG state);

 private:
  std::atomic<HWND> m_target{nullptr};
};

class CommonQuorinApiEventsSinkBase : public CXTPResizeDialog {
 public:
  explicit CommonQuorinApiEventsSinkBase(UINT templateId);
  ~CommonQuorinApiEventsSinkBase() override;

  UINT GetTemplateId() const { return m_templateId; }
  IQuorinApi* GetApi() const { return m_api; }
  bool IsSelected() const { return m_selected; }
  bool IsAdvised() const { return m_advised; }

 protected:
  virtual void OnButtonEventImpl(LONG, LONG) {}
  virtual void OnSpontaneousErrorImpl(IUnknown*) {}
  virtual void OnConnectionStateChangeImpl(ConnectionState) {}
  // While the page's window goes: the page gives back the children it subclassed.
  virtual void UnsubclassChildren() {}

  // Holds api when it differs from the one held (the old one leaves the events first).
  void HoldApi(IQuorinApi* api);
  // Marks the page selected and advises when an API is held.
  void Select();
  // Unadvises and clears the selected flag.
  void Deselect();
  // Advises when selected, an API is held and not advised yet.
  void AdviseIfSelected();
  void Unadvise();

  // Every child with an id keeps its place and size as fractions of the page.
  void ProportionalResizeChild();
  BOOL OnInitDialog() override;
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT OnButtonEventMessage(WPARAM button, LPARAM event);
  LRESULT OnSpontaneousErrorMessage(WPARAM error, LPARAM);
  LRESULT OnConnectionStateMessage(WPARAM state, LPARAM);

  UINT m_templateId;
  CComObject<CQuorinApiEventsPoster>* m_sink = nullptr;
  CComPtr<IQuorinApi> m_api;
  DWORD m_cookie = 0;
  bool m_advised = false;
  bool m_selected = false;
  // A state that arrived while another was being handled waits for the end of that handling.
  bool m_handlingState = false;
  bool m_statePending = false;
  ConnectionState m_pendingState = ConnectionStateDisconnected;
};

// Traits give the page's dialog template id as IDD.
template <class Traits>
class CommonQuorinApiEventsSink : public CommonQuorinApiEventsSinkBase {
 public:
  CommonQuorinApiEventsSink() : CommonQuorinApiEventsSinkBase(Traits::IDD) {}
};
