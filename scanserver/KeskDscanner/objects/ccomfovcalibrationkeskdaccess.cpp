// The calibration object's copying accessors and its description and property members, each
// under the lock.
#include <cstring>

#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

// Hands out the scanner description held in m_scanner, whole or value by value, and writes
// property changes back into it. The C++ accessors fill an object of the caller's under the lock,
// so a later reload does not disturb what the caller works on. The two identifier methods build on
// these accessors and pack their bytes after the lock is released. The COM getters check the
// output pointer before they lock. The setters change the description in memory, so a load that
// replaces m_scanner also replaces what they set.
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

// Reads the same m_scanner.GetGuid() as the versioned accessor, so both identifiers come from one
// source and change together on a reload.
void CCoMFOVCalibrationKeskD::GetCalibrationGuid(MGuid& guid) {
  ObjectLock lock(this);
  guid = m_scanner.GetGuid();
}

void CCoMFOVCalibrationKeskD::GetDeviceProfile(MFGProfile& profile) {
  ObjectLock lock(this);
  m_scanner.GetFGProfile(profile);
}

// Takes no lock of its own: GetDeviceProfile holds it while filling the local profile, and the
// KeskD settings are then taken from that local object.
void CCoMFOVCalibrationKeskD::GetDeviceInfo(MDeviceInfoKeskD& info) {
  MFGProfile profile;
  GetDeviceProfile(profile);
  info = profile.GetDeviceInfoKeskD();
}

// Packs the identifier into 18 bytes: Data1 in bytes 0 to 3, Data2 in 4 and 5, Data3 in 6 and 7,
// Data4 in 8 to 15 and the version in 16 and 17. Shifting fixes the order as low byte first on any
// host: a Data1 of 0x11223344 becomes 44 33 22 11.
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
  // Only the low 16 bits of the version are stored, low byte first: version 258 gives the bytes 2
  // and 1.
  bytes[16] = static_cast<BYTE>(guid.GetVersion());
  bytes[17] = static_cast<BYTE>(guid.GetVersion() >> 8);
  return AllocVariantArray(id, sizeof bytes, VT_UI1, bytes);
}

// Returns the identifier without the version, so two versions of one calibration cannot be told
// apart here; GetCalibrationMapID carries the version too.
HRESULT CCoMFOVCalibrationKeskD::GetPerspectiveID(VARIANT* id) {
  if (!id) return E_POINTER;
  MGuid guid;
  GetCalibrationGuid(guid);
  return GuidToVariantBytes(guid.GetGuid(), id) ? S_OK : E_OUTOFMEMORY;
}

// Does not ask for a loaded calibration, unlike GetFileName: before the first load it returns
// whatever text the initial m_scanner holds. The caller owns the returned string.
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
  // The flag is translated rather than cast because VARIANT_TRUE is -1, while a C++ true converts
  // to 1.
  ObjectLock lock(this);
  *loaded = m_loaded ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetFileName(BSTR* fileName) {
  if (!fileName) return E_POINTER;
  ObjectLock lock(this);
  // Until a load has succeeded the profile names no loaded file, so the call fails and leaves the
  // output untouched.
  if (!m_loaded) return E_FAIL;
  *fileName = m_profile.GetCalibrationMapFileName().AllocSysString();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_FirstActiveLine(LONG line) {
  MLoggerScope scope(&GetDriverLogger(),
                     _T("CCoMFOVCalibrationKeskD::put_FirstActiveLine(long iFirstActiveLine)"),
                     _T(".\\CoMFOVCalibrationKeskD"), __LINE__);
  // Declared after the logger scope, so the lock is released before the scope's destructor runs.
  ObjectLock lock(this);
  m_scanner.GetProperties().SetFirstLine(line);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::get_FirstActiveLine(LONG* line) {
  if (!line) return E_POINTER;
  ObjectLock lock(this);
  *line = m_scanner.GetProperties().GetFirstLine();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_ActiveLineCount(LONG count) {
  MLoggerScope scope(&GetDriverLogger(),
                     _T("CCoMFOVCalibrationKeskD::put_ActiveLineCount(long nActiveLineCount)"),
                     _T(".\\CoMFOVCalibrationKeskD"), __LINE__);
  ObjectLock lock(this);
  m_scanner.GetProperties().SetNumActiveLine(count);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::get_ActiveLineCount(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(this);
  *count = m_scanner.GetProperties().GetNumActiveLine();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_LaserType(LONG type) {
  ObjectLock lock(this);
  // The setter can refuse a value; its false becomes E_FAIL. The frame rate works the same way,
  // while the line, lens and scanner type members return S_OK for whatever they are given.
  return m_scanner.GetProperties().SetLaserType(type) ? S_OK : E_FAIL;
}

HRESULT CCoMFOVCalibrationKeskD::get_LaserType(LONG* type) {
  if (!type) return E_POINTER;
  ObjectLock lock(this);
  *type = m_scanner.GetProperties().GetLaserType();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_FrameRate(LONG rate) {
  ObjectLock lock(this);
  return m_scanner.GetProperties().SetFrameRate(rate) ? S_OK : E_FAIL;
}

HRESULT CCoMFOVCalibrationKeskD::get_FrameRate(LONG* rate) {
  if (!rate) return E_POINTER;
  ObjectLock lock(this);
  *rate = m_scanner.GetProperties().GetFrameRate();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_LensType(LONG type) {
  ObjectLock lock(this);
  m_scanner.GetProperties().SetLensType(type);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::get_LensType(LONG* type) {
  if (!type) return E_POINTER;
  ObjectLock lock(this);
  *type = m_scanner.GetProperties().GetLensType();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::put_ScannerType(LONG type) {
  ObjectLock lock(this);
  m_scanner.GetProperties().SetScannerType(type);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::get_ScannerType(LONG* type) {
  if (!type) return E_POINTER;
  ObjectLock lock(this);
  *type = m_scanner.GetProperties().GetScannerType();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::get_CCDOrientation(LONG* orientation) {
  if (!orientation) return E_POINTER;
  ObjectLock lock(this);
  *orientation = m_scanner.GetProperties().GetOrientation();
  return S_OK;
}
