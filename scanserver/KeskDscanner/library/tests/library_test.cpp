// The driver library: its registration names every class by its ProgID, and its class objects
// make the objects through the COM layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "scanserver/interfaces/keskdscanner.h"

namespace {

using Export = HRESULT (*)();

// Loads the built driver library, has it register itself, and then works as a client would: it
// looks up names, creates objects by class identifier and compares the results with the constants.
// Registration must come first, because the later lookups and creations depend on the entries it
// writes.
TEST(KeskDscannerLibrary, RegistersAndServesItsClasses) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE library = LoadLibraryA(QUORIN_KESKDSCANNER);
  ASSERT_NE(library, nullptr);
  auto registerServer = reinterpret_cast<Export>(GetProcAddress(library, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  const struct {
    const char16_t* progId;
    CLSID clsid;
  } classes[] = {{u"Quorin.KeskDscanner.ScannerModuleKeskD.3", CLSID_CoMScannerModuleKeskD},
                 {kTriggerSwitchKeskDProgId, CLSID_CoMTriggerSwitchKeskD},
                 {kPowerSwitchKeskDProgId, CLSID_CoMPowerSwitchKeskD},
                 {kFrameCounterKeskDProgId, CLSID_CoMFrameCounterKeskD},
                 {kSettingsProfileKeskDProgId, CLSID_CoMSettingsProfileKeskD},
                 {kScannerImageMProgId, CLSID_CoMScannerImageM},
                 {u"Quorin.KeskDscanner.ScannerImageKeskD.3", CLSID_CoMScannerImageKeskD},
                 {kScannerLineKeskDProgId, CLSID_CoMScannerLineKeskD},
                 {kLaserKeskDProgId, CLSID_CoMLaserKeskD},
                 {kLaserKeskD2ProgId, CLSID_CoMLaserKeskD2}};
  // Creation uses the CLSID from the table and not the resolved one, so a wrong name does not hide
  // whether the class can be made.
  for (const auto& c : classes) {
    CLSID resolved{};
    EXPECT_EQ(CLSIDFromProgID(c.progId, &resolved), S_OK);
    EXPECT_EQ(resolved, c.clsid);
    // Scoped to one pass of the loop, so each object is released well before CoUninitialize.
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  }
  CLSID unversioned{};
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.KeskDscanner.ScannerModuleKeskD", &unversioned), S_OK);
  EXPECT_EQ(unversioned, CLSID_CoMScannerModuleKeskD);
  // The single-channel laser is created by "LaserKeskD.3", but its class names "MLaser.3".
  LPOLESTR progId = nullptr;
  // Two names lead to this CLSID, but the way back can yield only one of them.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_CoMLaserKeskD, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Quorin.KeskDscanner.MLaser.3");
  // COM allocates the returned string and the caller must free it.
  CoTaskMemFree(progId);
  // The variable still holds the module's CLSID, so the comparison passes only if this lookup
  // overwrites it.
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.KeskDscanner.MLaser", &unversioned), S_OK);
  EXPECT_EQ(unversioned, CLSID_CoMLaserKeskD);
  CoUninitialize();
}

}  // namespace
