/*
 * Hands each scan image to the image capture runs registered with it. Registration, delivery and
 * dropping of runs are the work of m_core; the methods here add argument checks, cookies, logging
 * and events around it. An image enters through AddDataElement, waits in the core's queue, and
 * comes back on the delivery thread through OnImageQueued, AddScanImage and the core's Offer. A
 * registration is known to its client by a cookie whose m_iID is its position, so position 0 is
 * kept for "not registered". The registration list and the cookies' positions change under the
 * object lock, and events are fired after that lock is released.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"

#include <vector>

#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kImageStoreUnit[] = _T("CoMCaptureImageStore");
const TCHAR kAddLocation[] =
    _T("CCoMCaptureImageStore::AddCaptureImageRun(DICoMCaptureImageRun *CaptureImageRun, ")
    _T("DICookie ** pCaptureImageCookie)");
const TCHAR kRemoveLocation[] =
    _T("CCoMCaptureImageStore::RemoveImageCaptureRun(DICookie *pCaptureImageCookie)");
const TCHAR kRemoveRunLocation[] = _T("CCoMCaptureImageStore::RemoveCaptureImageRun(POS iPos)");
const TCHAR kNoPosition[] = _T("pCCookie->m_iID is NULL");

}  // namespace

// The callback captures this and is run by the delivery thread, so delivery has to end before any
// part of the store is taken down.
CCoMCaptureImageStore::CCoMCaptureImageStore()
    : m_core(*this, _T("PostThreadCaptureImageStore"),
             _T("PostThreadCaptureImageStore::PostThreadCaptureImageStoreFunction"),
             [this](DICoMScannerImage* image) { OnImageQueued(image); }) {}

void CCoMCaptureImageStore::FinalRelease() { m_core.StopDelivery(); }

CCoMCaptureImageStore::~CCoMCaptureImageStore() {
  m_core.StopDelivery();
  // Cookies still listed lose their pointer back to the store, otherwise their own FinalRelease
  // would call CookieReleased on a destroyed object.
  for (CCoMCaptureImageCookie* cookie : m_core.List().Cookies()) cookie->m_owner = nullptr;
}

HRESULT CCoMCaptureImageStore::AddCaptureImageRun(DICoMCaptureImageRun* run, DICookie** cookie) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kAddLocation);
  if (!run || !cookie) return E_POINTER;
  CComObject<CCoMCaptureImageCookie>* made = nullptr;
  HRESULT hr = CComObject<CCoMCaptureImageCookie>::CreateInstance(&made);
  if (FAILED(hr)) {
    LogServiceResult(kImageStoreUnit, __LINE__, kAddLocation,
                     _T("spCookie.CoCreateInstance(SCANNERSERVICE_CAPTUREIMAGECOOKIE_PROGID) ")
                     _T("returned %#08x"),
                     hr);
    return hr;
  }
  // This reference owns the cookie until it is handed out. A return before then frees the cookie
  // while m_owner is still null, so the store is not told of a cookie it never listed.
  CComPtr<DICookie> issued;
  made->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&issued));
  // A registered run must take images and stop when forced, so that delivery and
  // StopAllClients can rely on every entry; it is asked before the lock.
  Core::Registration entry;
  if (!Core::Describe(run, entry)) {
    LogServiceError(kImageStoreUnit, __LINE__, kAddLocation, MString(kNoPosition));
    return E_FAIL;
  }
  LONG count = 0;
  {
    ObjectLock lock(this);
    // Position, owner and list entry are set under one lock, so that no other thread can find the
    // cookie half bound. The count is taken in the same hold and therefore belongs to this
    // registration.
    made->m_iID = m_core.List().Add(std::move(entry));
    made->m_owner = this;
    made->m_store = static_cast<DICoMCaptureImageStore*>(this);
    m_core.List().Issued(made);
    count = m_core.List().Count();
  }
  *cookie = issued.Detach();
  // Fired after the lock is released, so that a handler on another thread can call the store
  // without waiting on this one.
  FireCount(DISPID_OnCaptureImageAdded, count);
  return S_OK;
}

HRESULT CCoMCaptureImageStore::RemoveImageCaptureRun(DICookie* cookie) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kRemoveLocation);
  LONG count = 0;
  {
    ObjectLock lock(this);
    CCoMCaptureImageCookie* own = m_core.List().OwnCookie(cookie);
    // Refuses a cookie the list does not recognise as its own and one already used. With m_iID 3,
    // the first call erases entry 3 and sets m_iID to 0; a second call with the same cookie ends
    // here with E_FAIL.
    if (!own || own->m_iID == 0) {
      LogServiceError(kImageStoreUnit, __LINE__, kRemoveLocation, MString(kNoPosition));
      return E_FAIL;
    }
    const Core::Registrations::Iterator entry = m_core.List().FindAt(own->m_iID);
    // The entry may be gone already, because the store also removes registrations itself. That
    // still counts as success: the cookie is spent and the event carries the unchanged count.
    if (entry != m_core.List().End()) m_core.List().Erase(entry);
    own->m_iID = 0;
    count = m_core.List().Count();
  }
  FireCount(DISPID_OnCaptureImageRemoved, count);
  return S_OK;
}

HRESULT CCoMCaptureImageStore::AddScanImage(DICoMScannerImage* image) {
  if (!image) return E_POINTER;
  // The filter accepts every registration, since images have no channel or type to select by.
  m_core.Offer(image, [](const Core::Registration&) { return true; });
  return S_OK;
}

HRESULT CCoMCaptureImageStore::GetNumCaptureRun(LONG* count) {
  if (!count) return E_POINTER;
  *count = m_core.Count();
  return S_OK;
}

HRESULT CCoMCaptureImageStore::HasCriticalCaptureRun(VARIANT_BOOL* critical) {
  if (!critical) return E_POINTER;
  *critical = m_core.HasCritical() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureImageStore::StopAllClients() {
  m_core.StopAll([](HRESULT) {});  // the forced stops' results are not looked at
  return S_OK;
}

HRESULT CCoMCaptureImageStore::AddCaptureRun(IUnknown* run, IUnknown** cookie) {
  if (!run || !cookie) return E_POINTER;
  CComPtr<DICoMCaptureImageRun> imageRun;
  HRESULT hr = run->QueryInterface(IID_DICoMCaptureImageRun, reinterpret_cast<void**>(&imageRun));
  if (FAILED(hr)) return hr;
  DICookie* issued = nullptr;
  // On failure issued stays null, so the caller's cookie is null as well; on success its reference
  // passes to the caller.
  hr = AddCaptureImageRun(imageRun, &issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureImageStore::RemoveCaptureRun(IUnknown* cookie) {
  // Null goes on to the typed method, so that this case is traced and judged in one place.
  if (!cookie) return RemoveImageCaptureRun(static_cast<DICookie*>(nullptr));
  CComPtr<DICookie> asCookie;
  HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  if (FAILED(hr)) return hr;
  return RemoveImageCaptureRun(asCookie.p);
}

HRESULT CCoMCaptureImageStore::AddDataElement(IUnknown* element) { return m_core.Queue(element); }

HRESULT CCoMCaptureImageStore::AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) {
  if (!wanted) return E_POINTER;
  *wanted = type == 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureImageStore::RemoveRegistrationOf(IUnknown* run) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kRemoveRunLocation);
  // Not found is no error: the store removes a registration itself before it forces the stop.
  m_core.RemoveRegistrationOf(run);
  return S_OK;
}

HRESULT CCoMCaptureImageStore::DropRunsOf(ILifetick* lifetick) {
  m_core.DropRunsOf(lifetick);
  return S_OK;
}

void CCoMCaptureImageStore::CookieReleased(CCoMCaptureImageCookie* cookie) {
  ObjectLock lock(this);
  m_core.List().Released(cookie);
}

void CCoMCaptureImageStore::FireCount(DISPID dispid, LONG count) {
  // The count is the one the caller took under the lock, not a fresh reading that might include
  // later changes.
  FireEvent(ConnectionPointInterface(), dispid, {variantarg::Long(count)});
}

void CCoMCaptureImageStore::OnImageQueued(DICoMScannerImage* image) {
  // The party that queued the image has long since returned, so a failure can only be logged here.
  const HRESULT hr = AddScanImage(image);
  if (FAILED(hr)) {
    LogServiceResult(_T("PostThreadCaptureImageStore"), __LINE__,
                     _T("PostThreadCaptureImageStore::PostThreadCaptureImageStoreFunction"),
                     _T("hr returned %#08x"), hr);
  }
}

void CCoMCaptureImageCookie::FinalRelease() {
  // The store is told first and released last: m_store may hold the last reference to the very
  // object m_owner points to.
  if (m_owner) m_owner->CookieReleased(this);
  m_store.Release();
}
