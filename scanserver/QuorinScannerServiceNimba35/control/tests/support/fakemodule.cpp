/*
 * Sets up what the scanner control needs to create a test module: class objects for both module
 * doubles, the ProgID entry in the registry and, on request, a configuration file. A Registration
 * has to be alive before WriteConfiguration is called, because its constructor deletes the file
 * and creates the folder. The configuration must then be written before the singleton is
 * initialised. The counters and the bare component are globals shared by the tests, and each new
 * Registration resets them.
 */
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"

#include <filesystem>
#include <string>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "platform/files/path.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

#include "platform/com/classfactory.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace fakemodule {

Registration::Registration(bool withProgId, bool withClass) {
  g_starts = g_stops = g_initialised = g_uninitialised = 0;
  const MString fileName = MScannerControlSingleton::GetConfigurationFileName();
  const std::filesystem::path file = platform::MapPath(std::string_view(fileName, fileName.GetLength()));
  std::filesystem::create_directories(file.parent_path());
  // Removing a file that does not exist is no error, so the first test needs no special case.
  std::filesystem::remove(file);
  g_bareComponent = kComponents;
  if (withClass) {
    CComPtr<IUnknown> factory;
    CComClassFactory::Create(&platform::ThisModule(),
                             &CComCreator<CComObject<FakeScannerModule>>::CreateInstance,
                             IID_IUnknown, reinterpret_cast<void**>(&factory));
    // COM keeps its own reference to the factory, so the local pointer may go at the end of the
    // block. The cookie is what the destructor needs to revoke it.
    CoRegisterClassObject(kFakeModuleClsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &m_cookie);
    CComPtr<IUnknown> frameGrabberFactory;
    CComClassFactory::Create(&platform::ThisModule(),
                             &CComCreator<CComObject<FakeFrameGrabberModule>>::CreateInstance,
                             IID_IUnknown, reinterpret_cast<void**>(&frameGrabberFactory));
    CoRegisterClassObject(kFakeFrameGrabberModuleClsid, frameGrabberFactory, CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &m_frameGrabberCookie);
  }
  if (!withProgId) return;
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Quorin.KeskDscanner.ScannerModuleKeskD.3\\CLSID", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const std::u16string text = platform::GuidToString<char16_t>(kFakeModuleClsid);
  // The size of a REG_SZ value is in bytes and includes the terminator: a text of 38 characters
  // takes (38 + 1) * 2 = 78.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

Registration::~Registration() {
  // A cookie still at 0 means that no class object was registered.
  if (m_cookie) CoRevokeClassObject(m_cookie);
  if (m_frameGrabberCookie) CoRevokeClassObject(m_frameGrabberCookie);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Quorin.KeskDscanner.ScannerModuleKeskD.3");
  RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Quorin.KeskDscanner.ScannerModuleKeskD.3");
}

void WriteConfiguration(const CLSID& scannerModule, const CLSID& captureStore,
                        const CLSID& captureImageStore) {
  MScannerProfile profile;
  profile.SetScannerModule(MGuid(scannerModule));
  profile.SetCaptureStore(MGuid(captureStore));
  profile.SetCaptureImageStore(MGuid(captureImageStore));
  // The filer keeps a pointer to the writer, so the writer is declared first and outlives it.
  IOutFilerTaggedAscii writer(MScannerControlSingleton::GetConfigurationFileName());
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(profile.Write(filer, _T("Scanner Profile")));
}

}  // namespace fakemodule
