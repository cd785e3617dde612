// The scanner service's library: its classes with their registration, the COM exports, and
// the program entry that the service executable calls.
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterintensity.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterrsw.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/host/cscannerservicemodule.h"
#include "scanserver/QuorinScannerServiceNimba35/host/serviceclasses.h"

namespace {

// One registrar for each pair of class and registration; its construction enters the class in the
// object map while the library loads. Both lambdas can do without captures because the pair comes
// in as template arguments.
template <class T, const platform::ClassRegistration& registration>
const platform::ObjectEntryRegistrar g_entry(platform::ObjectMapEntry{
    registration.clsid,
    [](REFIID riid, void** ppv) -> HRESULT {
      // The map entry holds no object: a class factory is created on request and given the
      // function that makes instances of T.
      return T::_ClassFactoryClass::Create(&platform::ThisModule(),
                                           &T::_CreatorClass::CreateInstance, riid, ppv);
    },
    [](BOOL bRegister) {
      // TRUE writes the class's registry entries and FALSE removes them, from the same
      // registration data.
      return platform::UpdateClassRegistration(platform::ThisModule(), registration, bRegister);
    }});

// Nothing refers to g_entry by name, so without these explicit instantiations no registrar would
// exist. A new class needs its own line here to be served and registered. C++ leaves the order in
// which they are initialised open, so nothing may depend on the order of the map.
template const platform::ObjectEntryRegistrar g_entry<CCoMScannerControl, kScannerControlClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMCaptureRun, kCaptureRunClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMCapturedData, kCapturedDataClass>;
template const platform::ObjectEntryRegistrar
    g_entry<CCoMCapturedImageData, kCapturedImageDataClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMCaptureStore, kCaptureStoreClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMCaptureCookie, kCaptureCookieClass>;
template const platform::ObjectEntryRegistrar
    g_entry<CCoMCaptureImageStore, kCaptureImageStoreClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMCaptureImageRun, kCaptureImageRunClass>;
template const platform::ObjectEntryRegistrar
    g_entry<CCoMCaptureImageCookie, kCaptureImageCookieClass>;
template const platform::ObjectEntryRegistrar
    g_entry<CCoMAutoAdjusterIntensity, kAutoAdjusterIntensityClass>;
template const platform::ObjectEntryRegistrar
    g_entry<CCoMAutoAdjusterIntensityLinear, kAutoAdjusterIntensityLinearClass>;
template const platform::ObjectEntryRegistrar g_entry<CCoMAutoAdjusterRSW, kAutoAdjusterRSWClass>;

// The service module exists before the program entry runs and serves this library's classes.
const bool g_moduleInitialised = (CScannerServiceModule::Instance().Init(&platform::ThisModule()), true);

}  // namespace

// These classes live in the service's own process, hence LocalServer and not InprocServer.
QUORIN_DLL_EXPORTS(LocalServer)

QUORIN_DLL_EXPORT int QuorinScannerServiceMain(int argc, const char* const* argv) {
  // The result becomes the exit code of the process, since main passes it on unchanged.
  return CScannerServiceModule::Instance().Main(argc, argv);
}
