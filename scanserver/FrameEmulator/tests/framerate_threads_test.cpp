// The emulator's frame rate through the real scanner control object of the scanner service:
// the frame-grabber module stand-in, created by the control as its scanner module, hands out
// the emulator's objects and a calibration whose frame rate the emulator reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "scanserver/FrameEmulator/tests/support/framegrabbermodule.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/interfaces/testing/lifetickresponder.h"

namespace {

// The scanner service's scanner control class, served in this process under its ProgID.
class ScannerControlClass {
 public:
  // Two registrations work together here: the class object lets CoCreateInstance find the control
  // by CLSID, and the registry key lets CLSIDFromProgID turn the ProgID into that CLSID.
  ScannerControlClass() {
    CComPtr<IUnknown> factory;
    CCoMScannerControl::_ClassFactoryClass::Create(
        &platform::ThisModule(), &CCoMScannerControl::_CreatorClass::CreateInstance,
        IID_IUnknown, reinterpret_cast<void**>(&factory));
    // Registered as a local server, the class answers the CLSCTX_ALL request below; a request for
    // in-process servers alone would not match it.
    CoRegisterClassObject(CLSID_CoMScannerControl, factory, CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &m_cookie);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Quorin.ScannerService.ScannerControl.3\\CLSID", 0,
                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::u16string text = platform::GuidToString<char16_t>(CLSID_CoMScannerControl);
    // The size counts bytes and includes the terminating null: a text of 38 characters gives (38 +
    // 1) * 2 = 78.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  // Only the class object is withdrawn; the ProgID key stays in the registry.
  ~ScannerControlClass() { CoRevokeClassObject(m_cookie); }

 private:
  DWORD m_cookie = 0;
};

TEST(EmulatorFrameRate, IsTheFrameRateOfTheScannerServicesCalibration) {
  // The scanner service writes its default configuration into its installation folder.
  const MString fileName = MScannerControlSingleton::GetConfigurationFileName();
  std::filesystem::create_directories(
      std::filesystem::path(platform::MapPath(std::string_view(fileName, fileName.GetLength())))
          .parent_path());
  // The inner block closes before CoUninitialize, so its smart pointers let go of their objects
  // while COM is still initialised.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    // Declared first, so the emulator's classes are served before the first creation and, as
    // locals die in reverse order, are revoked after the pointers below are released.
    emulatortest::Registration registration;
    CComPtr<IUnknown> grabberObject = emulatortest::CreateByProgId(kFrameEmulatorProgId);
    CComPtr<DIFrameGrabber> alone;
    grabberObject->QueryInterface(IID_DIFrameGrabber, reinterpret_cast<void**>(&alone));
    // The -1 is a marker: it must survive the failing call, which shows that nothing is written on
    // failure.
    LONG rate = -1;
    EXPECT_TRUE(FAILED(alone->GetFrameRate(&rate))) << "no scanner control yet";
    EXPECT_EQ(rate, -1);

    ScannerControlClass controlClass;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kScannerControlProgId, &clsid), S_OK);
    CComPtr<DIScannerService> service;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIScannerService,
                               reinterpret_cast<void**>(&service)),
              S_OK);
    CComObject<servicetest::Responder>* responder = nullptr;
    CComObject<servicetest::Responder>::CreateInstance(&responder);
    // The holder takes a reference, which keeps the responder alive until the end of the block.
    CComPtr<IUnknown> holder = responder->GetUnknown();
    ASSERT_EQ(service->Initialise(holder), S_OK);

    // The module's frame grabber is the emulator; its rate is the calibration's.
    CComPtr<DICoMScannerControl> control;
    ASSERT_EQ(service->QueryInterface(IID_DICoMScannerControl, reinterpret_cast<void**>(&control)),
              S_OK);
    CComPtr<DIFrameGrabber> grabber;
    ASSERT_EQ(control->GetFrameGrabber(&grabber), S_OK);
    ASSERT_NE(grabber, nullptr);
    ASSERT_EQ(grabber->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(rate, emulatortest::kCalibrationFrameRate);
    // This object was made before the control existed and failed above; that it now succeeds shows
    // that the rate is looked up at the call, not fixed at creation.
    ASSERT_EQ(alone->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(rate, emulatortest::kCalibrationFrameRate);
    EXPECT_EQ(grabber->GetFrameRate(nullptr), E_POINTER);
    CComPtr<DISwitch> videoSwitch;
    ASSERT_EQ(control->GetVideoSwitch(&videoSwitch), S_OK);
    CComPtr<ICoMEmulatorVideoSwitch> emulated;
    // The control hands out a plain DISwitch; the emulator's own interface on it proves which
    // class stands behind it.
    EXPECT_EQ(videoSwitch->QueryInterface(IID_ICoMEmulatorVideoSwitch,
                                          reinterpret_cast<void**>(&emulated)),
              S_OK);
  }
  CoUninitialize();
}

}  // namespace
