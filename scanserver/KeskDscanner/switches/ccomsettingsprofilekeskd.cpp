/*
 * Keeps a counted sensor reference for clients and refuses to load a profile; whether
 * put_KeskDServer has stored a sensor decides which failure code LoadCurrentProfile returns.
 */
#include "scanserver/KeskDscanner/switches/ccomsettingsprofilekeskd.h"

#include "framework/core/mlogger.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

const platform::ClassRegistration kSettingsProfileKeskDRegistration = {
    &CLSID_CoMSettingsProfileKeskD,
    u"Quorin.KeskDscanner.SettingsProfileKeskD.3",
    u"Quorin.KeskDscanner.SettingsProfileKeskD",
    u"CoMSettingsProfileKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

HRESULT CCoMSettingsProfileKeskD::put_KeskDServer(IUnknown* sensor) {
  // Null is accepted and drops the sensor held so far.
  m_sensor = sensor;
  return S_OK;
}

HRESULT CCoMSettingsProfileKeskD::get_KeskDServer(IUnknown** sensor) {
  if (sensor == nullptr) return E_POINTER;
  *sensor = nullptr;
  // Without a sensor the caller gets null and S_OK, not an error.
  if (!m_sensor) return S_OK;
  return m_sensor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sensor));
}

HRESULT CCoMSettingsProfileKeskD::LoadCurrentProfile(BSTR) {
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMSettingsProfileKeskD::LoadCurrentProfile()"),
                     _T("CoMSettingsProfileKeskD"), __LINE__);
  return m_sensor ? E_NOTIMPL : E_FAIL;
}
