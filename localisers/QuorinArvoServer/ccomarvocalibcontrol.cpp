/*
 * Gives a client access to the driver's probe manager for as long as this handle holds the probe
 * lock. LockProbeDB obtains m_manager from the driver, the probe methods pass their calls on to
 * it, and unlocking or FinalRelease gives it back. Calls that need the manager fail with
 * E_UNEXPECTED before LockProbeDB has succeeded; the state queries and GetAutodetectedProbe need
 * no probe lock.
 */
#include "localisers/QuorinArvoServer/ccomarvocalibcontrol.h"

namespace {

// A null out is skipped, so clients may leave the error text out; otherwise the caller receives a
// new string and must free it.
void SetText(BSTR* out, const MString& text) {
  if (out) *out = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
}

}  // namespace

// A macro because it has to return from the calling method. It stands after the ObjectLock, since
// LockProbeDB changes m_manager under that same lock.
#define CALIB_REQUIRE_LOCK() \
  do {                       \
    if (!m_manager) return E_UNEXPECTED; \
  } while (0)

// m_driver is the plain pointer used for calls; m_driverReference is what keeps it valid.
void CCoMArvoCalibControl::SetDriver(CCoMArvoDriver* driver) {
  m_driver = driver;
  m_driverReference = driver ? driver->GetUnknown() : nullptr;
}

void CCoMArvoCalibControl::FinalRelease() {
  // Must come before the reference is released, as m_driver may not outlive it. The owner test
  // keeps this handle from giving back a lock that it does not hold.
  if (m_manager && m_driver && m_driver->IsProbeManagerOwner(this)) m_driver->ReleaseProbeManager();
  m_manager = nullptr;
  m_driver = nullptr;
  m_driverReference.Release();
}

HRESULT CCoMArvoCalibControl::PrepareProbeForCalibration(LONG probeIndex, IUnknown* pZeq,
                                                         BSTR* Error) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  return m_manager->PrepareProbeForCalibration(probeIndex, pZeq, Error) ? S_OK : E_FAIL;
}

HRESULT CCoMArvoCalibControl::RestoreProbeFromCalibration(BSTR*) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  m_manager->RestoreProbeFromCalibration();
  return S_OK;
}

// The error parameter is not written; a failure shows in the result alone.
HRESULT CCoMArvoCalibControl::GetProbeDB(BSTR* db, BSTR*) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  return m_manager->GetProbeDB(db) ? S_OK : E_FAIL;
}

HRESULT CCoMArvoCalibControl::UpdateDB(BSTR db, BSTR*) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  return m_manager->UpdateDB(db) ? S_OK : E_FAIL;
}

HRESULT CCoMArvoCalibControl::LockProbeDB(VARIANT_BOOL lock, BSTR* Error) {
  ObjectLock guard(this);
  if (lock != 0) {
    // The lock does not nest: a second request on a handle that already holds it fails, and the
    // first one stays in force.
    if (m_manager || !m_driver) return E_UNEXPECTED;
    MString text;
    m_manager = m_driver->LockProbeManager(this, text);
    if (m_manager) return S_OK;
    SetText(Error, text);
    return E_FAIL;
  }
  CALIB_REQUIRE_LOCK();
  m_driver->ReleaseProbeManager();
  m_manager = nullptr;
  return S_OK;
}

HRESULT CCoMArvoCalibControl::GetProbeDefaults(BSTR* probe) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  if (!probe) return E_POINTER;
  *probe = nullptr;
  // A fresh probe in which only the debounce is replaced, by the value given to the manager's
  // Initialise.
  cXMLStorage<MArvoProbe> defaults;
  defaults.Debounce = m_manager->GetDefaultDebounce();
  MString text;
  if (!defaults.SaveToXml(text)) return E_FAIL;
  SetText(probe, text);
  return S_OK;
}

HRESULT CCoMArvoCalibControl::SetProbeAutodetection(VARIANT_BOOL enable) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  m_manager->SetAutodetection(enable == VARIANT_TRUE);
  return S_OK;
}

HRESULT CCoMArvoCalibControl::GetProbeAutodetection(VARIANT_BOOL* enabled) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  if (!enabled) return E_POINTER;
  *enabled = m_manager->GetAutodetection() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMArvoCalibControl::IsProbeAutodetectionSupported(VARIANT_BOOL* supported) {
  ObjectLock lock(this);
  CALIB_REQUIRE_LOCK();
  if (!supported) return E_POINTER;
  *supported = m_manager->IsAutodetectionSupported() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Goes to the driver's manager directly, so it also works without the probe lock. Kind and serial
// number come from one atomic value and thus belong together; a null output is skipped.
HRESULT CCoMArvoCalibControl::GetAutodetectedProbe(USHORT* serialNumber, USHORT* type, BSTR*) {
  if (!m_driver) return E_UNEXPECTED;
  USHORT kind = 0;
  USHORT serial = 0;
  m_driver->m_probeManager.GetAutodetectedProbe(kind, serial);
  if (serialNumber) *serialNumber = serial;
  if (type) *type = kind;
  return S_OK;
}

// Answers 1 even without a driver; whether the handle holds the probe lock is told by IsActive.
HRESULT CCoMArvoCalibControl::IsValid(LONG* valid) {
  if (!valid) return E_POINTER;
  *valid = 1;
  return S_OK;
}

// Asks the driver who owns the lock instead of testing m_manager; without a driver the answer is
// 0.
HRESULT CCoMArvoCalibControl::IsActive(LONG* active) {
  if (!active) return E_POINTER;
  *active = m_driver && m_driver->IsProbeManagerOwner(this) ? 1 : 0;
  return S_OK;
}

HRESULT CCoMArvoCalibControl::GetDriverState(LocaliserState* state) {
  if (!state) return E_POINTER;
  return m_driver ? m_driver->GetState(state) : E_UNEXPECTED;
}
