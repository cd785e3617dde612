// The classes of the line-scanner driver library and its COM exports.
#include "platform/com/objectmap.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagekeskd.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/objects/ccomdiagnosticstranslator.h"
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"
#include "scanserver/KeskDscanner/switches/ccomframecounterkeskd.h"
#include "scanserver/KeskDscanner/switches/ccompowerswitchkeskd.h"
#include "scanserver/KeskDscanner/switches/ccomsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/switches/ccomtriggerswitchkeskd.h"

// Binds each class identifier of the driver to the C++ class that implements it and gives the
// library its COM entry points. A client asks for an object by CLSID, the entry for that CLSID
// selects the class, and the class makes the object. The export line turns the same library into
// an in-process server, whose registration function the loader finds by name. A new class needs
// its own entry here, with its header included above, before clients can create it by CLSID.
OBJECT_ENTRY_AUTO(CLSID_CoMScannerModuleKeskD, CCoMScannerModuleKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMTriggerSwitchKeskD, CCoMTriggerSwitchKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMPowerSwitchKeskD, CCoMPowerSwitchKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMFrameCounterKeskD, CCoMFrameCounterKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMSettingsProfileKeskD, CCoMSettingsProfileKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMScannerImageM, CCoMScannerImageM)
OBJECT_ENTRY_AUTO(CLSID_CoMScannerImageKeskD, CCoMScannerImageKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMScannerLineKeskD, CCoMScannerLineKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMDynamicSettingsProfileKeskD, CCoMDynamicSettingsProfileKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMDiagnosticsTranslator, CCoMDiagnosticsTranslator)
OBJECT_ENTRY_AUTO(CLSID_CoMLaserKeskD, CCoMLaserKeskD)
OBJECT_ENTRY_AUTO(CLSID_CoMLaserKeskD2, CCoMLaserKeskD2)
QUORIN_DLL_EXPORTS(InprocServer)
