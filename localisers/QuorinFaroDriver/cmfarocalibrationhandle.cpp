#include "localisers/QuorinFaroDriver/cmfarocalibrationhandle.h"

#include "localisers/QuorinFaroDriver/ccomfarodriver.h"
#include "platform/time/clock.h"

namespace {

class HandleLock {
 public:
  explicit HandleLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~HandleLock() { LeaveCriticalSection(&m_lock); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

}  // namespace

CMFaroCalibrationHandle::CMFaroCalibrationHandle() {
  InitializeCriticalSectionAndSpinCount(&m_handleLock, 1024);
}

CMFaroCalibrationHandle::~CMFaroCalibrationHandle() { DeleteCriticalSection(&m_handleLock); }

// The driver takes its object lock before a handle's lock: the handle tries for the object
// lock while it holds its own, and lets go of both to try again, so that a driver detaching it
// under that lock goes on meanwhile (after which the handle finds itself detached). While the
// handle holds its lock attached, its driver cannot go.
void CMFaroCalibrationHandle::FinalRelease() {
  for (;;) {
    {
      HandleLock lock(m_handleLock);
      if (!m_driver) return;
      if (m_driver->TryRemoveHandle(this)) {
        m_driver = nullptr;
        return;
      }
    }
    Sleep(0);
  }
}

void CMFaroCalibrationHandle::Attach(CCoMFaroDriver* driver) {
  HandleLock lock(m_handleLock);
  m_driver = driver;
}

void CMFaroCalibrationHandle::Detach() {
  HandleLock lock(m_handleLock);
  m_driver = nullptr;
}

HRESULT CMFaroCalibrationHandle::CreateHelperWindow(LONG lParent, LONG* hWnd) {
  if (!hWnd) return E_POINTER;
  HandleLock lock(m_handleLock);
  *hWnd = 0;
  if (!m_driver) return E_FAIL;
  const HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(lParent));
  const HWND made = m_driver->GetDialogs().CreateHelperWindow(this, parent);
  *hWnd = static_cast<LONG>(reinterpret_cast<LONG_PTR>(made));
  return made ? S_OK : E_FAIL;
}

HRESULT CMFaroCalibrationHandle::IsValid(LONG* valid) {
  if (!valid) return E_POINTER;
  HandleLock lock(m_handleLock);
  *valid = m_driver ? 1 : 0;
  return S_OK;
}

HRESULT CMFaroCalibrationHandle::IsActive(LONG* active) {
  if (!active) return E_POINTER;
  HandleLock lock(m_handleLock);
  *active = m_driver && m_driver->GetDialogs().GetActiveRequester() == this ? 1 : 0;
  return S_OK;
}

HRESULT CMFaroCalibrationHandle::GetDriverState(LocaliserState* state) {
  if (!state) return E_POINTER;
  HandleLock lock(m_handleLock);
  if (!m_driver) {
    *state = LocaliserState_Disconnected;
    return S_OK;
  }
  return m_driver->GetState(state);
}
