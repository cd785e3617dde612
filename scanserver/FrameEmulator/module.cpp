// The frame-grabber emulator's library: its four classes and the COM exports.
#include "platform/com/objectmap.h"
#include "scanserver/FrameEmulator/ccomemulatorlaser.h"
#include "scanserver/FrameEmulator/ccomemulatorswitch.h"
#include "scanserver/FrameEmulator/ccomframeemulator.h"

OBJECT_ENTRY_AUTO(CLSID_CoMFrameEmulator, CCoMFrameEmulator)
OBJECT_ENTRY_AUTO(CLSID_CoMEmulatorLaser, CCoMEmulatorLaser)
OBJECT_ENTRY_AUTO(CLSID_CoMEmulatorPowerSwitch, CCoMEmulatorPowerSwitch)
OBJECT_ENTRY_AUTO(CLSID_CoMEmulatorVideoSwitch, CCoMEmulatorVideoSwitch)
QUORIN_DLL_EXPORTS(InprocServer)
