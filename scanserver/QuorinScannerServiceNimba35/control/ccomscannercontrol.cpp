/*
 * Passes COM calls on to the process-wide scanner control singleton. FinalConstruct takes one
 * count on it and FinalRelease gives that count back, so m_singleton stays valid between the two.
 * The scanner calls run as lambdas inside Forward, where an MException ends and becomes an
 * HRESULT. Components come back as smart pointers and leave through HandOut with a reference for
 * the caller. GetClientLifetick stands apart: it reads only this object's own state, the lifetick
 * that Initialise stores, under the object lock.
 */
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

namespace {

const TCHAR kClass[] = _T("CCoMScannerControl");

[[noreturn]] void Raise(const TCHAR* error) { throw MException(MError(kClass, _T(""), error)); }

// Hands a component out through an out argument.
template <class I, class Out>
void HandOut(const CComPtr<I>& component, Out** out) {
  // The component has already been fetched by now, so a failure of the singleton is reported ahead
  // of a null out argument.
  if (!out) Raise(_T("ArgumentNull"));
  *out = component.p;  // an IUnknown out argument gets the pointer of the component's interface
  // The smart pointer gives up its own reference when the calling statement ends, so the caller
  // needs one of its own. An empty component is a valid result: the caller gets null and S_OK.
  if (component) component->AddRef();
}

}  // namespace

// Runs work only while the singleton is held. An MException is copied, extended with the COM
// method's name and turned into error information for iid, so each method must pass the interface
// that declares it. Other exception types are not caught here.
template <class F>
HRESULT CCoMScannerControl::Forward(const IID& iid, const TCHAR* method, F work) {
  try {
    if (!m_singleton) Raise(_T("InstanceNull"));
    work();
    return S_OK;
  } catch (const MException& chain) {
    MException reported(chain);
    reported.Add(MError(kClass, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMScannerControl, reported, iid, E_FAIL);
  }
}

HRESULT CCoMScannerControl::FinalConstruct() {
  try {
    m_singleton = MScannerControlSingleton::AcquireInstance();
    return S_OK;
  } catch (const MException& chain) {
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMScannerControl, chain,
                                                  IID_DICoMScannerControl, E_FAIL);
  }
}

void CCoMScannerControl::FinalRelease() {
  // Null when FinalConstruct failed; there is no count to give back then.
  if (!m_singleton) return;
  try {
    // Takes the lifetick out of the watchdog and drops this object's count; the last holder's call
    // destroys the singleton, so the pointer must not be used afterwards.
    m_singleton->Release(m_lifetick);
  } catch (const MException&) {
    // The release of a holder that is no longer counted changes nothing.
  }
  m_singleton = nullptr;
  m_lifetick.Release();
}

HRESULT CCoMScannerControl::GetFrameGrabber(DIFrameGrabber** frameGrabber) {
  return Forward(IID_DICoMScannerControl, _T("GetFrameGrabber"),
                 [&] { HandOut(m_singleton->GetFrameGrabber(), frameGrabber); });
}

HRESULT CCoMScannerControl::GetLaser(DILaser** laser) {
  return Forward(IID_DICoMScannerControl, _T("GetLaser"),
                 [&] { HandOut(m_singleton->GetLaser(), laser); });
}

HRESULT CCoMScannerControl::GetPowerSwitch(DISwitch** powerSwitch) {
  return Forward(IID_DICoMScannerControl, _T("GetPowerSwitch"),
                 [&] { HandOut(m_singleton->GetPowerSwitch(), powerSwitch); });
}

HRESULT CCoMScannerControl::GetCaptureStore(DICoMCaptureStore** store) {
  return Forward(IID_DICoMScannerControl, _T("GetCaptureStore"),
                 [&] { HandOut(m_singleton->GetCaptureStore(), store); });
}

HRESULT CCoMScannerControl::GetFrameCounter(DIFrameCounter** counter) {
  return Forward(IID_DICoMScannerControl, _T("GetFrameCounter"),
                 [&] { HandOut(m_singleton->GetFrameCounter(), counter); });
}

HRESULT CCoMScannerControl::RefReady() {
  return Forward(IID_DICoMScannerControl, _T("RefReady"), [&] { m_singleton->RefReady(); });
}

HRESULT CCoMScannerControl::ReleaseReady() {
  return Forward(IID_DICoMScannerControl, _T("ReleaseReady"), [&] { m_singleton->ReleaseReady(); });
}

HRESULT CCoMScannerControl::GetImageListCount(LONG* count) {
  return Forward(IID_DICoMScannerControl, _T("GetImageListCount"), [&] {
    if (!count) Raise(_T("ArgumentNull"));
    *count = m_singleton->GetImageListCount();
  });
}

HRESULT CCoMScannerControl::GetVideoSwitch(DISwitch** videoSwitch) {
  return Forward(IID_DICoMScannerControl, _T("GetVideoSwitch"), [&] {
    if (!videoSwitch) Raise(_T("ArgumentNull"));
    HandOut(m_singleton->GetVideoSwitch(), videoSwitch);
  });
}

HRESULT CCoMScannerControl::GetNumEnteredCaptureRun(LONG* count) {
  return Forward(IID_DICoMScannerControl, _T("GetNumEnteredCaptureRun"), [&] {
    // Adds the holders of both counting schemes: one RefReady and two RefReady2 calls still open
    // give 3.
    if (!count) Raise(_T("ArgumentNull"));
    *count = m_singleton->GetReadyCount() + m_singleton->GetNumStartHolders();
  });
}

HRESULT CCoMScannerControl::GetFOVCalibration(DICoMFOVCalibration** calibration) {
  return Forward(IID_DICoMScannerControl, _T("GetFOVCalibration"),
                 [&] { HandOut(m_singleton->GetFOVCalibration(), calibration); });
}

HRESULT CCoMScannerControl::GetCaptureImageStore(DICoMCaptureImageStore** store) {
  return Forward(IID_DICoMScannerControl2, _T("GetCaptureImageStore"), [&] {
    if (!store) Raise(_T("ArgumentNull"));
    HandOut(m_singleton->GetCaptureImageStore(), store);
  });
}

HRESULT CCoMScannerControl::RefReady2(LONG* start) {
  return Forward(IID_DICoMScannerControl2, _T("RefReady2"), [&] {
    if (!start) Raise(_T("ArgumentNull"));
    *start = m_singleton->RefReady2();
  });
}

HRESULT CCoMScannerControl::ReleaseReady2(LONG start) {
  return Forward(IID_DICoMScannerControl2, _T("ReleaseReady2"),
                 [&] { m_singleton->ReleaseReady2(start); });
}

HRESULT CCoMScannerControl::GetScannerModule(IUnknown** module) {
  return Forward(IID_DIScannerControlD, _T("GetScannerModule"),
                 [&] { HandOut(m_singleton->GetScannerModule(), module); });
}

HRESULT CCoMScannerControl::GetTriggerSwitch(IUnknown** triggerSwitch) {
  return Forward(IID_DIScannerControlD, _T("GetTriggerSwitch"), [&] {
    // Checked before the module is asked, so an early call fails with this class's own
    // NotInitialised error.
    if (!m_singleton->IsInitialised()) Raise(_T("NotInitialised"));
    HandOut(m_singleton->GetTriggerSwitch(), triggerSwitch);
  });
}

HRESULT CCoMScannerControl::Initialise(IUnknown* lifetickResponder) {
  return Forward(IID_DIScannerService, _T("Initialise"), [&] {
    CComPtr<ILifetick> lifetick;
    // A null responder is allowed: the scanner is still initialised, and a lifetick from an
    // earlier call stays in place.
    if (lifetickResponder) {
      const HRESULT hr =
          lifetickResponder->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&lifetick));
      if (FAILED(hr)) {
        MException chain{MErrorCom(hr, lifetickResponder)};
        chain.Add(MError(kClass, _T(""), _T("QueryLifetick")));
        throw chain;
      }
    }
    // The watchdog holds the new lifetick from here on, also when the first initialisation
    // fails, so it is kept here for the final release to remove.
    CComPtr<ILifetick> previous;
    {
      // The swap is made under the object lock because GetClientLifetick may read m_lifetick from
      // another thread; the calls to the watchdog and the singleton follow after the lock is
      // released.
      ObjectLock lock(this);
      previous = m_lifetick;
      if (lifetick) m_lifetick = lifetick;
    }
    // Only a different new lifetick displaces the old one. Passing the same one again, or none,
    // leaves the existing registration alone.
    if (previous && lifetick && previous != lifetick) m_singleton->GetWatchdog().RemoveServer(previous);
    m_singleton->Initialise(lifetick);
  });
}

HRESULT CCoMScannerControl::GetClientLifetick(ILifetick** lifetick) {
  // Returns a plain E_POINTER without error information, since this method does not go through
  // Forward.
  if (!lifetick) return E_POINTER;
  ObjectLock lock(this);
  *lifetick = m_lifetick;
  // The reference is added while the lock is held; otherwise a concurrent Initialise could release
  // the lifetick between the copy and the AddRef. Without a lifetick the result is null and S_OK.
  if (*lifetick) (*lifetick)->AddRef();
  return S_OK;
}
