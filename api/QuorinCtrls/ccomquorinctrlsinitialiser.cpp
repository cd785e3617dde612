/*
 * Holds one API pointer and the localised resources from the first successful Initialise until the
 * Deinitialise that balances the last one. Initialise loads the resources first, then takes the
 * API and raises m_count; a failed call leaves the count as it was and must not be paired with a
 * Deinitialise. GetQuorinApi hands out the pointer in between.
 */
#include "api/QuorinCtrls/ccomquorinctrlsinitialiser.h"

#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMQuorinCtrlsInitialiser);

const platform::ClassRegistration kQuorinCtrlsInitialiserRegistration = {
    &CLSID_QuorinCtrlsInitialiser,
    kQuorinCtrlsInitialiserProgId,
    u"QuorinCtrls.QuorinCtrlsInitialiser",
    u"QuorinCtrlsInitialiser Class",
    u"free",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

HRESULT CCoMQuorinCtrlsInitialiser::Initialise(IQuorinApi* api, BSTR localeName,
                                               BSTR* errorMessage) {
  FLOW_METHOD(CCoMQuorinCtrlsInitialiser, "Initialise");
  if (errorMessage) *errorMessage = nullptr;
  CComPtr<IQuorinApi> previous;  // released after the lock, in case its release calls back
  std::lock_guard<std::mutex> lock(m_lock);
  try {
    m_localisation.LoadSatelliteResources(MString::FromBSTR(localeName));
    m_localisation.SetCRTLocale();
  } catch (const MException& chain) {
    if (errorMessage) *errorMessage = FormatControlsError(chain).AllocSysString();
    return E_FAIL;
  }
  // Another API replaces the held one for all later GetQuorinApi calls; the same API again only
  // raises the count.
  if (api != m_api) {
    previous = std::move(m_api);
    m_api = api;
  }
  ++m_count;
  return S_OK;
}

HRESULT CCoMQuorinCtrlsInitialiser::Deinitialise() {
  FLOW_METHOD(CCoMQuorinCtrlsInitialiser, "Deinitialise");
  CComPtr<IQuorinApi> released;  // released after the lock, in case its release calls back
  std::lock_guard<std::mutex> lock(m_lock);
  // After two Initialise calls the first Deinitialise takes the count from 2 to 1 and keeps the
  // API, the second reaches 0 and gives it up. A surplus call at 0 changes nothing.
  if (m_count > 0 && --m_count == 0) {
    released = std::move(m_api);
    try {
      m_localisation.RestoreDefaultResources();
    } catch (const MException&) {
      // The satellite stays loaded; the module's own resources are in force all the same.
    }
  }
  return S_OK;
}

HRESULT CCoMQuorinCtrlsInitialiser::GetQuorinApi(IQuorinApi** api) {
  if (!api) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_lock);
  *api = m_api;
  // The reference is taken under the lock, so a Deinitialise on another thread can't drop the last
  // one first. With no API held the result is S_OK and null.
  if (*api) (*api)->AddRef();
  return S_OK;
}
