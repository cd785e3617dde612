// CDQuorinConfigCtrl: the host side of an ActiveX configuration page. It creates the page's
// control by ProgID as a hidden child of the panel and drives it late bound through its
// DQuorinConfigCtrl members and its DQuorinConfigCtrlEvents connection point.
#pragma once

#include "api/interfaces/quorinctrls.h"
#include "framework/core/mstring.h"
#include "platform/ui/olectl/controlsite.h"

class CDQuorinConfigCtrl final : public IQuorinConfigCtrl {
 public:
  static constexpr UINT kControlId = 5000;

  CDQuorinConfigCtrl() = default;
  ~CDQuorinConfigCtrl() = default;
  CDQuorinConfigCtrl(const CDQuorinConfigCtrl&) = delete;
  CDQuorinConfigCtrl& operator=(const CDQuorinConfigCtrl&) = delete;

  // The control of progId, hidden, at rect in parent; E_ACCESSDENIED for a control whose server
  // others may write (the reason is logged), else the creation's result.
  HRESULT Create(const MString& progId, HWND parent, const RECT& rect);
  HWND GetPageWindow() const { return m_site.GetControlHwnd(); }

  HRESULT SetSettingsObjectMap(IUnknown* settings) override;
  HRESULT OnSelected() override;
  HRESULT OnDeselected() override;
  HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* validationHint) override;
  HRESULT SetQuorinApi(IUnknown* api) override;
  bool AttachEventSink(IDispatch* sink) override;
  bool DetachEventSink(IDispatch* sink) override;
  void SetSize(int width, int height) override;

 private:
  HRESULT Call(DISPID dispid, std::initializer_list<VARIANT> args);

  COleControlSite m_site;
  DWORD m_cookie = 0;
};
