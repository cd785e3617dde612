/*
 * Finds out the client's locale through the API and loads the satellite resources for it. One path
 * creates the controls initialiser from its ProgID and asks it for the API; the other starts from
 * an object handed in by the caller. Both then read the locale with MLocalisationHelperApi and
 * pass it to a helper's LoadSatelliteResources.
 */
#include "framework/controls/mcontrollocale.h"

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/mquorinapierrorhelper.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MControlLocale);

void MControlLocale::LoadFromControlsInitialiser() {
  FLOW_STATIC_METHOD(MControlLocale, "LoadFromControlsInitialiser");
  CLSID clsid{};
  // Fails when the ProgID is not registered, which simply leaves the resources as they are.
  if (FAILED(CLSIDFromProgID(kQuorinCtrlsInitialiserProgId, &clsid))) return;
  CComPtr<IQuorinCtrlsInitialiser> initialiser;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinCtrlsInitialiser,
                              reinterpret_cast<void**>(&initialiser.p))) ||
      !initialiser) {
    return;
  }
  CComPtr<IQuorinApi> api;
  if (FAILED(initialiser->GetQuorinApi(&api))) return;
  try {
    const MString locale = MLocalisationHelperApi::GetLocaleFromAPI(api);
    MLocalisationHelper temporary;
    temporary.LoadSatelliteResources(locale);
  } catch (...) {
    // The module's current resources stay.
    FLOW_DISMISSED();
  }
}

bool MControlLocale::LoadFromApi(MLocalisationHelper& helper, IUnknown* api) {
  FLOW_STATIC_METHOD(MControlLocale, "LoadFromApi");
  CComPtr<IQuorinApi> quorinApi;
  if (!api || FAILED(api->QueryInterface(IID_IQuorinApi, reinterpret_cast<void**>(&quorinApi.p))) ||
      !quorinApi) {
    return false;
  }
  try {
    // Reading the locale and loading it share one try block, so a raise from either ends the same
    // way. Only MException is caught here; another exception type would reach the caller.
    helper.LoadSatelliteResources(MLocalisationHelperApi::GetLocaleFromAPI(quorinApi));
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  return true;
}
