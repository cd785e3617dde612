#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"

#include <vector>

#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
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

CComPtr<IUnknown> IdentityOf(IUnknown* object) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

}  // namespace

CCoMCaptureImageStore::CCoMCaptureImageStore()
    : m_deliveryThread(_T("PostThreadCaptureImageStore"),
                       _T("PostThreadCaptureImageStore::PostThreadCaptureImageStoreFunction"),
                       [this](DWORD) { OnImageQueued(); }) {
  m_deliveryThread.Start({m_images.GetEvent()});
}

void CCoMCaptureImageStore::FinalRelease() { m_deliveryThread.Stop(); }

CCoMCaptureImageStore::~CCoMCaptureImageStore() {
  m_images.Clear();
  m_registrations.Clear();
  for (CCoMCaptureImageCookie* cookie : m_registrations.Cookies()) cookie->m_owner = nullptr;
}

HRESULT CCoMCaptureImageStore::AddCaptureImageRun(DICoMCaptureImageRun* run, DICookie** cookie) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kAddLocation);
  if (!run || !cookie) return E_POINTER;
  ObjectLock lock(this);
  CComObject<CCoMCaptureImageCookie>* made = nullptr;
  HRESULT hr = CComObject<CCoMCaptureImageCookie>::CreateInstance(&made);
  if (FAILED(hr)) {
    LogServiceResult(kImageStoreUnit, __LINE__, kAddLocation,
                     _T("spCookie.CoCreateInstance(SCANNERSERVICE_CAPTUREIMAGECOOKIE_PROGID) ")
                     _T("returned %#08x"),
                     hr);
    return hr;
  }
  CComPtr<DICookie> issued;
  made->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&issued));
  // A registered run must take images and stop when forced, so that delivery and
  // StopAllClients can rely on every entry.
  Registration entry{0, IdentityOf(run), nullptr, nullptr};
  hr = run->QueryInterface(IID_DICaptureImageStoreElement, reinterpret_cast<void**>(&entry.element));
  if (SUCCEEDED(hr)) {
    hr = run->QueryInterface(IID_DICaptureImageSettings, reinterpret_cast<void**>(&entry.settings));
  }
  if (FAILED(hr)) {
    LogServiceError(kImageStoreUnit, __LINE__, kAddLocation, MString(kNoPosition));
    return E_FAIL;
  }
  made->m_iID = m_registrations.Add(std::move(entry));
  made->m_owner = this;
  made->m_store = static_cast<DICoMCaptureImageStore*>(this);
  m_registrations.Issued(made);
  *cookie = issued.Detach();
  FireCount(DISPID_OnCaptureImageAdded);
  return S_OK;
}

HRESULT CCoMCaptureImageStore::RemoveImageCaptureRun(DICookie* cookie) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kRemoveLocation);
  ObjectLock lock(this);
  CCoMCaptureImageCookie* own = m_registrations.OwnCookie(cookie);
  if (!own || own->m_iID == 0) {
    LogServiceError(kImageStoreUnit, __LINE__, kRemoveLocation, MString(kNoPosition));
    return E_FAIL;
  }
  const Registrations::Iterator entry = m_registrations.FindAt(own->m_iID);
  if (entry != m_registrations.End()) RemoveEntry(entry);
  own->m_iID = 0;
  FireCount(DISPID_OnCaptureImageRemoved);
  return S_OK;
}

HRESULT CCoMCaptureImageStore::AddScanImage(DICoMScannerImage* image) {
  if (!image) return E_POINTER;
  std::vector<Registration> offers;
  {
    ObjectLock lock(this);
    offers = m_registrations.NewestFirst();
  }
  for (Registration& offer : offers) {
    if (!IsClientGone(offer.element->NewScanImage(image))) continue;
    RemoveCaptureImageRun(offer.identity);
    offer.settings->ForceStop(offer.pos);
  }
  return S_OK;
}

HRESULT CCoMCaptureImageStore::GetNumCaptureRun(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(this);
  *count = m_registrations.Count();
  return S_OK;
}

HRESULT CCoMCaptureImageStore::HasCriticalCaptureRun(VARIANT_BOOL* critical) {
  if (!critical) return E_POINTER;
  *critical = VARIANT_FALSE;
  std::vector<CComPtr<DICaptureImageSettings>> runs;
  {
    ObjectLock lock(this);
    for (const Registration& entry : m_registrations.Entries()) runs.push_back(entry.settings);
  }
  for (auto& settings : runs) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    if (SUCCEEDED(settings->IsCriticalScan(&answer)) && answer != VARIANT_FALSE) {
      *critical = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

HRESULT CCoMCaptureImageStore::StopAllClients() {
  // Each registration is removed before its run is told, so the list empties even when a run
  // cannot be reached, and no run is called with the store's lock held.
  for (;;) {
    LONG pos = 0;
    CComPtr<DICaptureImageSettings> settings;
    {
      ObjectLock lock(this);
      if (m_registrations.Empty()) break;
      pos = m_registrations.Begin()->pos;
      settings = m_registrations.Begin()->settings;
      RemoveEntry(m_registrations.Begin());
    }
    settings->ForceStop(pos);
  }
  return S_OK;
}

HRESULT CCoMCaptureImageStore::AddCaptureRun(IUnknown* run, IUnknown** cookie) {
  if (!run || !cookie) return E_POINTER;
  CComPtr<DICoMCaptureImageRun> imageRun;
  HRESULT hr = run->QueryInterface(IID_DICoMCaptureImageRun, reinterpret_cast<void**>(&imageRun));
  if (FAILED(hr)) return hr;
  DICookie* issued = nullptr;
  hr = AddCaptureImageRun(imageRun, &issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureImageStore::RemoveCaptureRun(IUnknown* cookie) {
  if (!cookie) return RemoveImageCaptureRun(static_cast<DICookie*>(nullptr));
  CComPtr<DICookie> asCookie;
  HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  if (FAILED(hr)) return hr;
  return RemoveImageCaptureRun(asCookie.p);
}

HRESULT CCoMCaptureImageStore::AddDataElement(IUnknown* element) {
  if (!element) return E_POINTER;
  CComPtr<DICoMScannerImage> image;
  HRESULT hr = element->QueryInterface(IID_DICoMScannerImage, reinterpret_cast<void**>(&image));
  if (FAILED(hr)) return hr;
  try {
    m_images.Push(image);
  } catch (const MException&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CCoMCaptureImageStore::AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) {
  if (!wanted) return E_POINTER;
  *wanted = type == 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureImageStore::RemoveCaptureImageRun(IUnknown* run) {
  SERVICE_FLOW_SCOPE(kImageStoreUnit, kRemoveRunLocation);
  const CComPtr<IUnknown> identity = IdentityOf(run);
  ObjectLock lock(this);
  // Not found is no error: the store removes a registration itself before it forces the stop.
  const Registrations::Iterator entry =
      m_registrations.Find([&](const Registration& r) { return identity && r.identity == identity; });
  if (entry != m_registrations.End()) RemoveEntry(entry);
  return S_OK;
}

void CCoMCaptureImageStore::CookieReleased(CCoMCaptureImageCookie* cookie) {
  ObjectLock lock(this);
  m_registrations.Released(cookie);
}

void CCoMCaptureImageStore::RemoveEntry(Registrations::Iterator entry) {
  for (CCoMCaptureImageCookie* cookie : m_registrations.Cookies()) {
    if (cookie->m_iID == entry->pos) cookie->m_iID = 0;
  }
  m_registrations.Erase(entry);
}

void CCoMCaptureImageStore::FireCount(DISPID dispid) {
  FireEvent(ConnectionPointInterface(), dispid,
            {LongArgument(m_registrations.Count())});
}

void CCoMCaptureImageStore::OnImageQueued() {
  CComPtr<DICoMScannerImage> image;
  if (!m_images.Pop(image) || !image) return;
  const HRESULT hr = AddScanImage(image);
  if (FAILED(hr)) {
    LogServiceResult(_T("PostThreadCaptureImageStore"), __LINE__,
                     _T("PostThreadCaptureImageStore::PostThreadCaptureImageStoreFunction"),
                     _T("hr returned %#08x"), hr);
  }
}

void CCoMCaptureImageCookie::FinalRelease() {
  if (m_owner) m_owner->CookieReleased(this);
  m_store.Release();
}
