// The Arvo library's two configuration controls, its application object (which holds the
// library's localisation helper), and the diagnostics control's body over its page.
#pragma once

#include "framework/core/mlocalisation.h"
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"
#include "localisers/QuorinArvoServerCtrls/carvoprobesettingshost.h"
#include "localisers/QuorinArvoServerCtrls/caxarvoconfigctrl.h"
#include "localisers/QuorinArvoServerCtrls/quorinarvoserverctrls.h"
#include "platform/ui/mfc/afxmodule.h"

class CQuorinArvoServerCtrlsApp : public CWinApp {
 public:
  // The library's error texts join the process-wide formatter (once, whoever calls).
  BOOL InitInstance() override;
  // Both control kinds reach this one helper through Localisation(), so a locale loaded from the
  // API by one control also serves the other.
  MLocalisationHelper& GetLocalisationHelper() { return m_localisation; }

 private:
  MLocalisationHelper m_localisation;
};

CQuorinArvoServerCtrlsApp& QuorinArvoServerCtrlsApp();

// The diagnostics control's body: its page filling the control.
class CArvoDiagnosticsBody {
 public:
  // A null map fails the query as well, so it gives E_INVALIDARG here, whereas the probe-settings
  // body answers E_POINTER.
  HRESULT SetSettingsObjectMap(IUnknown* map) {
    CComQIPtr<IProfileSettingsObjectMap> settingsMap(map);
    if (!settingsMap) return E_INVALIDARG;
    return m_page.SetSettingsObjectMap(settingsMap);
  }
  HRESULT OnSelected() { return m_page.OnSelected(); }
  HRESULT OnDeselected() { return m_page.OnDeselected(); }
  // Reads at once, whether or not the page is selected or has a window.
  HRESULT SetQuorinApi(IUnknown* api) { return m_page.UpdateDiagnostics(api); }
  // The locale is not used by this body. A false result makes the shell fail WM_CREATE, so the
  // control gets no window.
  bool Create(CWnd* control, const MString&) {
    return m_page.Create(ArvoDiagnosticsDlgTraits::IDD, control) != FALSE;
  }
  // The shell forwards every WM_SIZE, including one that arrives while the page has no window.
  void Resize(int cx, int cy) {
    if (m_page.m_hWnd) m_page.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  cArvoDiagnostics& GetPage() { return m_page; }

 private:
  cArvoDiagnostics m_page;
};

struct ArvoControlKindBase {
  static constexpr const GUID* kLibId = &LIBID_QuorinArvoServerCtrlsLib;
  // Every control's constructor calls this; the once flag in InitInstance keeps the error texts
  // from being added again.
  static void Start() { QuorinArvoServerCtrlsApp().InitInstance(); }
  static MLocalisationHelper& Localisation() {
    return QuorinArvoServerCtrlsApp().GetLocalisationHelper();
  }
};

// The shell template takes its class id, ProgID and body from here for both COM creation and
// registration, so a change affects what UpdateRegistry writes.
struct ArvoDiagnosticsCtrlKind : ArvoControlKindBase {
  using Body = CArvoDiagnosticsBody;
  static constexpr const CLSID* kClsid = &CLSID_QuorinArvoServerConfigCtrl1;
  static constexpr const char16_t* kProgId = kArvoDiagnosticsCtrlProgId;
};

// This ProgID names the outer shell; its body finds the embedded control by a different one,
// kArvoProbeSettingsUiProgId.
struct ArvoProbeSettingsCtrlKind : ArvoControlKindBase {
  using Body = CArvoProbeSettingsHost;
  static constexpr const CLSID* kClsid = &CLSID_QuorinArvoServerConfigCtrl2;
  static constexpr const char16_t* kProgId = kArvoProbeSettingsCtrlProgId;
};

using CAXQuorinArvoServerCtrl1 = CAXArvoConfigCtrl<ArvoDiagnosticsCtrlKind>;
using CAXQuorinArvoServerCtrl2 = CAXArvoConfigCtrl<ArvoProbeSettingsCtrlKind>;
