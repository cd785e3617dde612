// The Romer-Cimcore diagnostics control and the library's application object, which holds the
// library's localisation helper.
#pragma once

#include "framework/controls/caxdriverconfigctrl.h"
#include "framework/core/mlocalisation.h"
#include "localisers/QuorinCimcoreDriverCtrls/cdiagnosticsdlg.h"
#include "localisers/QuorinCimcoreDriverCtrls/quorincimcoredriverctrls.h"
#include "platform/ui/mfc/afxmodule.h"

class CQuorinCimcoreDriverCtrlsApp : public CWinApp {
 public:
  // The library's error texts join the process-wide formatter (once, whoever calls).
  BOOL InitInstance() override;
  MLocalisationHelper& GetLocalisationHelper() { return m_localisation; }

 private:
  MLocalisationHelper m_localisation;
};

CQuorinCimcoreDriverCtrlsApp& QuorinCimcoreDriverCtrlsApp();

struct CimcoreDiagnosticsCtrlKind {
  using Page = CDiagnosticsDlg;
  static constexpr const CLSID* kClsid = &CLSID_QuorinCimcoreDriverDiagnosticsCtrl;
  static constexpr const char16_t* kProgId = kCimcoreDiagnosticsCtrlProgId;
  static constexpr UINT kTypeNameId = 2;
  static constexpr const GUID* kLibId = &LIBID_QuorinCimcoreDriverCtrlsLib;
  static void Start() { QuorinCimcoreDriverCtrlsApp().InitInstance(); }
  static MLocalisationHelper& Localisation() {
    return QuorinCimcoreDriverCtrlsApp().GetLocalisationHelper();
  }
};

using CAXQuorinCimcoreDriverDiagnosticsCtrl = CAXDriverConfigCtrl<CimcoreDiagnosticsCtrlKind>;
