// The probe-settings control's body: the embedded Arvo probe-settings control (created by its
// ProgID, driven through its dispatch interface), attached to the driver's probe manager (the
// API's localiser calibration handle) when the host hands over the API while the control is
// selected; the fallback page when the embedded control is missing or cannot make its window.
#pragma once

#include <initializer_list>

#include "api/interfaces/quorinapi.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/dispatch.h"
#include "platform/ui/mfc/xtpresize.h"

inline constexpr char16_t kArvoProbeSettingsUiProgId[] = u"ArvoProbeUI.Config.1";

// The dispids of the embedded control's dispatch interface.
enum ArvoProbeSettingsUiDispid : DISPID {
  kProbeUiLoadLocale = 1,
  kProbeUiCreateControl = 2,
  kProbeUiAttachProbeManager = 3,
  kProbeUiDetachProbeManager = 4,
  kProbeUiSetControlSize = 5,
};

// "Probe settings GUI not installed properly", centred, keeping its place as the page resizes.
class CNoProbeControlDlg : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 201;
  static constexpr int kTextId = 216;

 protected:
  BOOL OnInitDialog() override;
};

class CArvoProbeSettingsHost {
 public:
  CArvoProbeSettingsHost();
  ~CArvoProbeSettingsHost();
  CArvoProbeSettingsHost(const CArvoProbeSettingsHost&) = delete;
  CArvoProbeSettingsHost& operator=(const CArvoProbeSettingsHost&) = delete;

  // S_OK for any object, E_POINTER for none; the map is not used.
  HRESULT SetSettingsObjectMap(IUnknown* map) { return map ? S_OK : E_POINTER; }
  HRESULT OnSelected() {
    m_selected = true;
    return S_OK;
  }
  HRESULT OnDeselected() {
    m_selected = false;
    return S_OK;
  }
  // Holds the API; while selected, attaches the embedded control to a new calibration handle
  // (none: S_OK, nothing attached) and answers the attachment's result.
  HRESULT SetQuorinApi(IUnknown* api);
  // The embedded control's window in the control (its locale loaded first when one is known),
  // else the fallback page.
  bool Create(CWnd* control, const MString& locale);
  void Resize(int cx, int cy);

  bool HasEmbeddedControl() const { return m_control != nullptr; }
  bool IsSelected() const { return m_selected; }
  IUnknown* GetHandle() const { return m_handle; }
  CNoProbeControlDlg& GetFallbackPage() { return m_fallback; }

 private:
  // A method of the embedded control, args in their declared order; E_FAIL without it.
  HRESULT Call(DISPID dispid, std::initializer_list<VARIANT> args);
  CComPtr<IUnknown> NewHandle() const;

  CComPtr<IDispatch> m_control;
  CNoProbeControlDlg m_fallback;
  bool m_selected = false;
  CComPtr<IQuorinApi> m_api;
  CComPtr<IUnknown> m_handle;
};
