// The scanner-family registration server's library: the seven classes in its class table
// under their coclass identifiers, and the four COM exports. Registration writes the AppID
// entries, then each family, then the type library; removal goes the other way.
#include "platform/com/module.h"
#include "platform/com/objectmap.h"
#include "scanserver/ScannerFamilies/scannerfamilies.h"

OBJECT_ENTRY_AUTO(CLSID_CoMKeskDScanner, CCoMKeskDScanner)
OBJECT_ENTRY_AUTO(CLSID_CoMVintaDScanner, CCoMVintaDScanner)
OBJECT_ENTRY_AUTO(CLSID_CoMBriodScanner, CCoMBriodScanner)
OBJECT_ENTRY_AUTO(CLSID_CoMKeskDG2Scanner, CCoMKeskDG2Scanner)
OBJECT_ENTRY_AUTO(CLSID_CoMNullScanner, CCoMNullScanner)
OBJECT_ENTRY_AUTO(CLSID_CoMKeskCScanner, CCoMKeskCScanner)
OBJECT_ENTRY_AUTO(CLSID_CoMKeskCG2Scanner, CCoMKeskCG2Scanner)

namespace {

HRESULT ApplyModuleScript(const platform::RegistryScript& script, BOOL bRegister) {
  return platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ServerKind::InprocServer),
      bRegister, platform::ThisModule().RegistryView());
}

}  // namespace

QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}

QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return platform::ThisModule().DllCanUnloadNow(); }

QUORIN_DLL_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = ApplyModuleScript(ScannerFamiliesAppIdScript(), TRUE);
  if (SUCCEEDED(hr)) hr = platform::ThisModule().RegisterServer(platform::ServerKind::InprocServer);
  if (SUCCEEDED(hr)) hr = ApplyModuleScript(ScannerFamiliesTypeLibScript(), TRUE);
  return hr;
}

QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() {
  // Every step is attempted; the first failure is reported.
  const HRESULT results[] = {
      ApplyModuleScript(ScannerFamiliesTypeLibScript(), FALSE),
      platform::ThisModule().UnregisterServer(platform::ServerKind::InprocServer),
      ApplyModuleScript(ScannerFamiliesAppIdScript(), FALSE)};
  for (const HRESULT hr : results) {
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
