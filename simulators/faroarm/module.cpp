// The stand-in's library: its class objects, the COM exports (registered as the local server
// of FARO's three classes) and its module for the registration program.
#include "platform/com/objectmap.h"
#include "simulators/faroarm/faroarm_objects.h"

OBJECT_ENTRY_AUTO(CLSID_FaroArm, faroarm::CFaroArm)
OBJECT_ENTRY_AUTO(CLSID_FaroArmExtended, faroarm::CFaroArmExtended)
OBJECT_ENTRY_AUTO(CLSID_FaroArmDialogs, faroarm::CFaroArmDialogs)
QUORIN_DLL_EXPORTS(LocalServer)

QUORIN_DLL_EXPORT CAtlModule* FaroArmSimulatorModule() { return &platform::ThisModule(); }
