// The calibration object's copying accessors and its description members, each under the lock.
#include <cstring>

#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

void CCoMFOVCalibrationKeskD::GetScannerDescription(MQuorinScanner& scanner) {
  ObjectLock lock(this);
  scanner = m_scanner;
}

void CCoMFOVCalibrationKeskD::GetHardwareSettings(MScannerProperties& settings) {
  ObjectLock lock(this);
  m_scanner.GetProperties(settings);
}

void CCoMFOVCalibrationKeskD::GetCalibrationVersionedGuid(MGuidVersioned& guid) {
  ObjectLock lock(this);
  guid = m_scanner.GetGuid();
}

void CCoMFOVCalibrationKeskD::GetCalibrationGuid(MGuid& guid) {
  ObjectLock lock(this);
  guid = m_scanner.GetGuid();
}

void CCoMFOVCalibrationKeskD::GetDeviceProfile(MFGProfile& profile) {
  ObjectLock lock(this);
  m_scanner.GetFGProfile(profile);
}

void CCoMFOVCalibrationKeskD::GetDeviceInfo(MDeviceInfoKeskD& info) {
  MFGProfile profile;
  GetDeviceProfile(profile);
  info = profile.GetDeviceInfoKeskD();
}

HRESULT CCoMFOVCalibrationKeskD::GetCalibrationMapID(VARIANT* id) {
  if (!id) return E_POINTER;
  MGuidVersioned guid;
  GetCalibrationVersionedGuid(guid);
  BYTE bytes[18];
  const GUID& value = guid.GetGuid();
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<BYTE>(value.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<BYTE>(value.Data3 >> (8 * i));
  std::memcpy(bytes + 8, value.Data4, 8);
  bytes[16] = static_cast<BYTE>(guid.GetVersion());
  bytes[17] = static_cast<BYTE>(guid.GetVersion() >> 8);
  return AllocVariantArray(id, sizeof bytes, VT_UI1, bytes);
}

HRESULT CCoMFOVCalibrationKeskD::GetPerspectiveID(VARIANT* id) {
  if (!id) return E_POINTER;
  MGuid guid;
  GetCalibrationGuid(guid);
  return GuidToVariantBytes(guid.GetGuid(), id) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMFOVCalibrationKeskD::GetDescription(BSTR* description) {
  if (!description) return E_POINTER;
  ObjectLock lock(this);
  *description = m_scanner.GetInfo().AllocSysString();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetUpdateInformation(BSTR* information) {
  if (!information) return E_POINTER;
  ObjectLock lock(this);
  *information = m_scanner.GetUpdateInfo().AllocSysString();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetUpdateSigma(double* sigma) {
  if (!sigma) return E_POINTER;
  ObjectLock lock(this);
  *sigma = m_scanner.GetSigma();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::IsCalibrationLoaded(VARIANT_BOOL* loaded) {
  if (!loaded) return E_POINTER;
  ObjectLock lock(this);
  *loaded = m_loaded ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetFileName(BSTR* fileName) {
  if (!fileName) return E_POINTER;
  ObjectLock lock(this);
  if (!m_loaded) return E_FAIL;
  *fileName = m_profile.GetCalibrationMapFileName().AllocSysString();
  return S_OK;
}
