// CKeskDScannerCtrlsApp: the library's application object. It owns the module-wide
// localisation helper that holds the library's satellite resources for the client's locale.
#pragma once

#include "framework/core/mlocalisation.h"
#include "platform/ui/mfc/afxmodule.h"

class CKeskDScannerCtrlsApp : public CWinApp {
 public:
  MLocalisationHelper& GetLocalisationHelper() { return m_localisation; }

 private:
  MLocalisationHelper m_localisation;
};

CKeskDScannerCtrlsApp& KeskDScannerCtrlsApp();
