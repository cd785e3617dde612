// The FARO diagnostics control and the library's application object, which holds the library's
// localisation helper. The application's start is the plain one: the library has no error
// texts of its own to register.
#pragma once

#include "framework/controls/caxdriverconfigctrl.h"
#include "framework/core/mlocalisation.h"
#include "localisers/QuorinFaroServerCtrls/cdiagnostics1dlg.h"
#include "localisers/QuorinFaroServerCtrls/quorinfaroserverctrls.h"
#include "platform/ui/mfc/afxmodule.h"

class CQuorinFaroServerCtrlsApp : public CWinApp {
 public:
  MLocalisationHelper& GetLocalisationHelper() { return m_localisation; }

 private:
  MLocalisationHelper m_localisation;
};

CQuorinFaroServerCtrlsApp& QuorinFaroServerCtrlsApp();

struct FaroDiagnosticsCtrlKind {
  using Page = CDiagnostics1Dlg;
  static constexpr const CLSID* kClsid = &CLSID_QuorinFaroServerDiagnosticsCtrl1;
  static constexpr const char16_t* kProgId = kFaroDiagnosticsCtrlProgId;
  static constexpr UINT kTypeNameId = 2;
  static constexpr const GUID* kLibId = &LIBID_QuorinFaroServerCtrlsLib;
  static void Start() { QuorinFaroServerCtrlsApp().InitInstance(); }
  static MLocalisationHelper& Localisation() {
    return QuorinFaroServerCtrlsApp().GetLocalisationHelper();
  }
};

using CAXQuorinFaroServerDiagnosticsCtrl1 = CAXDriverConfigCtrl<FaroDiagnosticsCtrlKind>;
