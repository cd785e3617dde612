// The library's application object: it holds the localisation helper whose satellite supplies
// the dialogs' texts once the host has named a locale.
#pragma once

#include "framework/core/mlocalisation.h"
#include "platform/ui/mfc/afxmodule.h"

class CQuorinArvoProbeSettingsApp : public CWinApp {
 public:
  MLocalisationHelper m_localisation;
};

CQuorinArvoProbeSettingsApp& QuorinArvoProbeSettingsApp();
