// Hosting an ActiveX control: the container's side. A COleControlSite creates a control by
// CLSID or ProgID inside a parent window, activates it in place, calls it by DISPID, connects
// event sinks, resizes and closes it. The control's window is what GetControlHwnd gives; a
// control without a window of its own is drawn through IViewObject::Draw by DrawControl.
//
// All calls run on the parent window's thread. The site holds one reference to the control
// from Create to Close (the destructor closes).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/com/comptr.h"
#include "platform/ui/olectl/olectl.h"

// A failed call through InvokeHelper: the HRESULT and, when the control gave them, the
// exception's code, source and description.
class COleDispatchException : public std::runtime_error {
 public:
  COleDispatchException(HRESULT hr, std::u16string source, std::u16string description);
  HRESULT m_scError;
  std::u16string m_strSource;
  std::u16string m_strDescription;
};

// An event sink for a dispatch event interface, without a reference count of its own (AddRef
// and Release answer 1): the owner keeps it alive while it is advised. Invoke hands each event
// to the handler; events it does not know are accepted (S_OK).
class CEventSink final : public IDispatch {
 public:
  using Handler = std::function<void(DISPID dispid, DISPPARAMS* params)>;
  CEventSink(REFIID events, Handler handler) : events_(events), handler_(std::move(handler)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 private:
  IID events_;
  Handler handler_;
};

class COleControlSite {
 public:
  COleControlSite();
  ~COleControlSite();
  COleControlSite(const COleControlSite&) = delete;
  COleControlSite& operator=(const COleControlSite&) = delete;

  // Creates the control (CoCreateInstance, in process), gives it this site, its extent from the
  // rectangle and activates it in place in `parent`; the control's window gets the id. The
  // creation's HRESULT (REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING for an unknown ProgID, ...).
  HRESULT Create(REFCLSID clsid, HWND parent, const RECT& rect, UINT id);
  HRESULT Create(LPCOLESTR progIdOrClsid, HWND parent, const RECT& rect, UINT id);

  HWND GetControlHwnd() const { return control_; }
  IUnknown* GetControlUnknown() const { return unknown_.p; }
  bool IsCreated() const { return unknown_.p != nullptr; }

  // Invoke with the arguments in natural order; `result` (may be null) receives the result.
  // Throws COleDispatchException when the call fails.
  void InvokeHelper(DISPID dispid, WORD flags, VARIANT* result, std::initializer_list<VARIANT> args);
  // Advise on the connection point for `events`; the sink is not AddRef'd by the site.
  HRESULT Advise(REFIID events, IUnknown* sink, DWORD* cookie);
  HRESULT Unadvise(REFIID events, DWORD cookie);
  // New place in the parent's client coordinates.
  HRESULT Resize(const RECT& rect);
  // IViewObject::Draw of the control on a DC.
  HRESULT DrawControl(HDC dc, const RECT& bounds);
  // Deactivates, closes and releases the control.
  void Close();
  // Called once when the control's window is destroyed by its parent (not by Close).
  void OnWindowGone(std::function<void()> handler);

 private:
  class Site;
  HRESULT Activate(HWND parent, const RECT& rect, UINT id);

  CComPtr<IUnknown> unknown_;
  CComPtr<IDispatch> dispatch_;
  HWND control_ = nullptr;
  Site* site_ = nullptr;  // owns a reference
};

namespace platform::olectl {

// An ActiveX item of a dialog template: the class text is "{CLSID}" (or a ProgID). The site
// lives as long as the control's window; null when the control cannot be created. A program
// that links this library has its dialogs make their ActiveX items this way.
HWND CreateTemplateControl(HWND dialog, LPCOLESTR classText, const RECT& rect, UINT id);
// The site of a control made by CreateTemplateControl, for binding it to a wrapper.
COleControlSite* FindTemplateSite(HWND control);

}  // namespace platform::olectl
