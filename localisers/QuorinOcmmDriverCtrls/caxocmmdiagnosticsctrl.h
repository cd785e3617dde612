// The optical-CMM diagnostics control and the library's application object, which holds the
// library's localisation helper.
#pragma once

#include "framework/controls/caxdriverconfigctrl.h"
#include "framework/core/mlocalisation.h"
#include "localisers/QuorinOcmmDriverCtrls/cdiagnosticsdialog.h"
#include "localisers/QuorinOcmmDriverCtrls/quorinocmmdriverctrls.h"
#include "platform/ui/mfc/afxmodule.h"

class CQuorinOcmmDriverCtrlsApp : public CWinApp {
 public:
  // The library's error texts join the process-wide formatter (once, whoever calls).
  BOOL InitInstance() override;
  MLocalisationHelper& GetLocalisationHelper() { return m_localisation; }

 private:
  MLocalisationHelper m_localisation;
};

CQuorinOcmmDriverCtrlsApp& QuorinOcmmDriverCtrlsApp();

struct OcmmDiagnosticsCtrlKind {
  using Page = CDiagnosticsDialog;
  static constexpr const CLSID* kClsid = &CLSID_OcmmDriverDiagnosticsCtrl;
  static constexpr const char16_t* kProgId = kOcmmDiagnosticsCtrlProgId;
  static constexpr UINT kTypeNameId = 4;
  static constexpr int kToolboxBitmapId = 103;
  static constexpr const GUID* kLibId = &LIBID_QuorinOcmmDriverCtrlsLib;
  static void Start() { QuorinOcmmDriverCtrlsApp().InitInstance(); }
  static MLocalisationHelper& Localisation() {
    return QuorinOcmmDriverCtrlsApp().GetLocalisationHelper();
  }
};

using CAXOcmmDiagnosticsCtrl = CAXDriverConfigCtrl<OcmmDiagnosticsCtrlKind>;
