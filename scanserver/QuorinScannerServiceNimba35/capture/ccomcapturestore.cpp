/*
 * Registers capture runs for scan lines, hands out cookies that undo a registration, and passes
 * queued lines to the runs whose point type fits. A line goes from AddDataElement into the core's
 * queue and comes back through OnLineQueued to AddScanLine, which offers it. The methods here
 * change registrations and cookie positions under the object lock and fire the count events after
 * releasing it. A cookie holds a reference on the store, while the store keeps plain pointers to
 * its cookies, so a cookie must report its own end through CookieReleased.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "platform/oleaut/variant.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kCaptureStoreClass[] = _T("CCoMCaptureStore");

[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error) {
  throw MException(MError(kCaptureStoreClass, method, error));
}

// The point type a run reports; the line's type when it reports none.
LONG PointTypeOf(DICaptureSettings* settings, LONG otherwise) {
  LONG type = otherwise;
  // A failed getter may have written to type, so the fallback is returned explicitly.
  if (!settings || FAILED(settings->get_PointType(&type))) return otherwise;
  return type;
}

}  // namespace

// The fallback here is 0, whereas AddScanLine passes the line's own type, so that a run reporting
// none matches there.
LONG MCaptureStoreTraits::PointTypeOf(Settings* run) { return ::PointTypeOf(run, 0); }

CCoMCaptureStore::CCoMCaptureStore()
    : m_core(*this, _T("PostThreadCaptureStore"),
             _T("PostThreadCaptureStore::PostThreadCaptureStoreFunction"),
             [this](DICoMScannerLine* line) { OnLineQueued(line); }) {}

void CCoMCaptureStore::FinalRelease() { m_core.StopDelivery(); }

CCoMCaptureStore::~CCoMCaptureStore() {
  m_core.StopDelivery();
  // A cookie still listed is detached, so that its FinalRelease does not call into a destroyed
  // store.
  for (CCoMCaptureCookie* cookie : m_core.List().Cookies()) cookie->m_owner = nullptr;
}

HRESULT CCoMCaptureStore::AddCaptureRun(DICoMCaptureRun* run, DICookie** cookie) {
  if (!run || !cookie) return E_POINTER;
  CComObject<CCoMCaptureCookie>* made = nullptr;
  HRESULT hr = CComObject<CCoMCaptureCookie>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<DICookie> issued;
  // This takes the first reference to the new cookie. On the early return below, issued releases
  // it, and with m_owner still null the store is not called.
  made->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&issued));
  // A registered run must take lines and stop when forced; it is asked before the lock.
  Core::Registration entry;
  if (!Core::Describe(run, entry)) return E_NOINTERFACE;
  LONG count = 0;
  {
    ObjectLock lock(this);
    // Positions start at 1, which leaves 0 free to mean that a cookie names no registration.
    made->m_pos = m_core.List().Add(std::move(entry));
    made->m_owner = this;
    made->m_store = static_cast<DICaptureStore2*>(this);
    m_core.List().Issued(made);
    count = m_core.List().Count();
  }
  *cookie = issued.Detach();
  FireCount(DISPID_OnCaptureAdded, count);
  return S_OK;
}

HRESULT CCoMCaptureStore::RemoveCaptureRun(DICookie* cookie) {
  try {
    if (!cookie) Raise(_T("RemoveCaptureRun"), _T("ArgumentNull"));
    LONG count = 0;
    {
      ObjectLock lock(this);
      CCoMCaptureCookie* own = m_core.List().OwnCookie(cookie);
      // A cookie works once: removal sets its position to 0, so a second call with it ends here,
      // as does an object this store did not issue.
      if (!own || own->m_pos == 0) Raise(_T("RemoveCaptureRun"), _T("InvalidCookie"));
      RemoveAt(own->m_pos);
      own->m_pos = 0;
      count = m_core.List().Count();
    }
    FireCount(DISPID_OnCaptureRemoved, count);
    return S_OK;
  } catch (const MException& chain) {
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMCaptureStore, chain, IID_DICoMCaptureStore,
                                                  E_FAIL);
  }
}

HRESULT CCoMCaptureStore::AddScanLine(DICoMScannerLine* line) {
  if (!line) return E_POINTER;
  LONG type = 0;
  if (FAILED(line->get_PointType(&type))) type = 0;
  // Leaves early when no run takes this type, before any run is asked for its settings here.
  if (m_core.CountOfType(type) <= 0) return S_OK;
  // For a line of type 1, a run reporting 0 is passed over, while a run reporting 1 or no type at
  // all is offered the line.
  m_core.Offer(line, [type](const Core::Registration& run) {
    return ::PointTypeOf(run.settings, type) == type;
  });
  return S_OK;
}

HRESULT CCoMCaptureStore::GetNumCaptureRun(LONG* count) {
  if (!count) return E_POINTER;
  *count = m_core.Count();
  return S_OK;
}

HRESULT CCoMCaptureStore::AddScanLinesOfType(LONG pointType, VARIANT_BOOL* wanted) {
  if (!wanted) return E_POINTER;
  // Other types are refused and wanted is left unwritten.
  if (pointType != 0 && pointType != 1) return E_FAIL;
  *wanted = m_core.CountOfType(pointType) > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureStore::HasCriticalCaptureRun(VARIANT_BOOL* critical) {
  if (!critical) return E_POINTER;
  *critical = m_core.HasCritical() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureStore::StopAllClients() {
  HRESULT last = S_OK;
  // Each reported result overwrites the one before, so the caller gets the last one and earlier
  // failures appear in the log alone.
  m_core.StopAll([&last](HRESULT hr) {
    last = hr;
    if (SUCCEEDED(hr)) return;
    MString message;
    message.Format(_T("spRun->ForceStop(static_cast<long>(pos)) returned %#08x"), static_cast<unsigned>(hr));
    LogServiceError(_T("CCoMCaptureStore"), __LINE__, _T("CCoMCaptureStore::StopAllClients"), message);
  });
  return last;
}

HRESULT CCoMCaptureStore::AddCaptureRun(IUnknown* run, IUnknown** cookie) {
  if (!run || !cookie) return E_POINTER;
  CComPtr<DICoMCaptureRun> captureRun;
  HRESULT hr = run->QueryInterface(IID_DICoMCaptureRun, reinterpret_cast<void**>(&captureRun));
  if (FAILED(hr)) return hr;
  DICookie* issued = nullptr;
  // On failure issued stays null, so the caller's cookie is cleared; on success its reference
  // passes to the caller.
  hr = AddCaptureRun(captureRun, &issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureStore::RemoveCaptureRun(IUnknown* cookie) {
  // The cast selects the DICookie overload, so null gives the same ArgumentNull error information
  // there.
  if (!cookie) return RemoveCaptureRun(static_cast<DICookie*>(nullptr));
  CComPtr<DICookie> asCookie;
  HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  if (FAILED(hr)) return hr;
  return RemoveCaptureRun(asCookie.p);
}

HRESULT CCoMCaptureStore::AddDataElement(IUnknown* element) { return m_core.Queue(element); }

HRESULT CCoMCaptureStore::AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) {
  // Type 2 is answered with "not wanted" instead of the E_FAIL that AddScanLinesOfType returns for
  // it.
  if (type == 2) {
    if (!wanted) return E_POINTER;
    *wanted = VARIANT_FALSE;
    return S_OK;
  }
  return AddScanLinesOfType(type, wanted);
}

HRESULT CCoMCaptureStore::RemoveRegistrationOf(IUnknown* run) {
  // Not found is no error: the store removes a registration itself before it forces the stop.
  m_core.RemoveRegistrationOf(run);
  return S_OK;
}

HRESULT CCoMCaptureStore::DropRunsOf(ILifetick* lifetick) {
  m_core.DropRunsOf(lifetick);
  return S_OK;
}

void CCoMCaptureStore::CookieReleased(CCoMCaptureCookie* cookie) {
  LONG count = 0;
  {
    ObjectLock lock(this);
    // The pointer leaves the list even when the position is already 0, since the cookie is about
    // to be destroyed.
    m_core.List().Released(cookie);
    if (cookie->m_pos == 0) return;
    RemoveAt(cookie->m_pos);
    cookie->m_pos = 0;
    count = m_core.List().Count();
  }
  FireCount(DISPID_OnCaptureRemoved, count);
}

void CCoMCaptureStore::RemoveAt(LONG pos) {
  const Core::Registrations::Iterator entry = m_core.List().FindAt(pos);
  // The entry may already be gone, for example after RemoveRegistrationOf; then nothing is erased.
  if (entry != m_core.List().End()) m_core.List().Erase(entry);
}

void CCoMCaptureStore::FireCount(DISPID dispid, LONG count) {
  FireEvent(ConnectionPointInterface(), dispid, {variantarg::Long(count)});
}

void CCoMCaptureStore::OnLineQueued(DICoMScannerLine* line) {
  const HRESULT hr = AddScanLine(line);
  if (FAILED(hr)) {
    MString message;
    message.Format(_T("hr returned %#08x"), static_cast<unsigned>(hr));
    LogServiceError(_T("PostThreadCaptureStore"), __LINE__,
                    _T("PostThreadCaptureStore::PostThreadCaptureStoreFunction"), message);
  }
}

void CCoMCaptureCookie::FinalRelease() {
  // The owner is called first because m_store may hold the last reference to it; releasing that
  // earlier could leave m_owner dangling.
  if (m_owner) m_owner->CookieReleased(this);
  m_store.Release();
}
