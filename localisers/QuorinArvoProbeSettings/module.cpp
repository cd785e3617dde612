// The probe-settings control library: its application object, its class and its exports.
#include "localisers/QuorinArvoProbeSettings/coarvoprobesettingsui.h"
#include "localisers/QuorinArvoProbeSettings/quorinarvoprobesettingsapp.h"
#include "platform/com/objectmap.h"

namespace {

CQuorinArvoProbeSettingsApp theApp;

}  // namespace

CQuorinArvoProbeSettingsApp& QuorinArvoProbeSettingsApp() { return theApp; }

OBJECT_ENTRY_AUTO(CLSID_CoArvoProbeSettingsUI, CoArvoProbeSettingsUI)
QUORIN_DLL_EXPORTS(InprocServer)
