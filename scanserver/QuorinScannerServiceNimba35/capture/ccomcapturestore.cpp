#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "platform/oleaut/variant.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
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
  if (!settings || FAILED(settings->get_PointType(&type))) return otherwise;
  return type;
}

}  // namespace

CCoMCaptureStore::CCoMCaptureStore()
    : m_deliveryThread(_T("PostThreadCaptureStore"),
                       _T("PostThreadCaptureStore::PostThreadCaptureStoreFunction"),
                       [this](DWORD) { OnLineQueued(); }) {
  m_deliveryThread.Start({m_lines.GetEvent()});
}

void CCoMCaptureStore::FinalRelease() { m_deliveryThread.Stop(); }

CCoMCaptureStore::~CCoMCaptureStore() {
  m_lines.Clear();
  m_registrations.Clear();
  for (CCoMCaptureCookie* cookie : m_registrations.Cookies()) cookie->m_owner = nullptr;
}

HRESULT CCoMCaptureStore::AddCaptureRun(DICoMCaptureRun* run, DICookie** cookie) {
  if (!run || !cookie) return E_POINTER;
  ObjectLock lock(this);
  CComObject<CCoMCaptureCookie>* made = nullptr;
  HRESULT hr = CComObject<CCoMCaptureCookie>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<DICookie> issued;
  made->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&issued));
  Registration entry{0, 0, nullptr, nullptr};
  hr = run->QueryInterface(IID_DICaptureStoreElement, reinterpret_cast<void**>(&entry.element));
  if (SUCCEEDED(hr)) {
    hr = run->QueryInterface(IID_DICaptureSettings2, reinterpret_cast<void**>(&entry.settings));
  }
  if (FAILED(hr)) return hr;  // a registered run must take lines and stop when forced
  entry.pointType = PointTypeOf(entry.settings, 0);
  if (entry.pointType == 0 || entry.pointType == 1) ++m_count[entry.pointType];
  made->m_pos = m_registrations.Add(std::move(entry));
  made->m_owner = this;
  made->m_store = static_cast<DICaptureStore2*>(this);
  m_registrations.Issued(made);
  *cookie = issued.Detach();
  FireCount(DISPID_OnCaptureAdded);
  return S_OK;
}

HRESULT CCoMCaptureStore::RemoveCaptureRun(DICookie* cookie) {
  try {
    if (!cookie) Raise(_T("RemoveCaptureRun"), _T("ArgumentNull"));
    ObjectLock lock(this);
    CCoMCaptureCookie* own = m_registrations.OwnCookie(cookie);
    if (!own || own->m_pos == 0) Raise(_T("RemoveCaptureRun"), _T("InvalidCookie"));
    RemoveCaptureRunAt(own->m_pos);
    own->m_pos = 0;
    FireCount(DISPID_OnCaptureRemoved);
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
  std::vector<Registration> offers;
  {
    ObjectLock lock(this);
    if ((type != 0 && type != 1) || m_count[type] <= 0) return S_OK;
    offers = m_registrations.NewestFirst();
  }
  for (Registration& offer : offers) {
    if (PointTypeOf(offer.settings, type) != type) continue;
    if (!IsClientGone(offer.element->NewScanline(line))) continue;
    RemoveCaptureRunAt(offer.pos);
    offer.settings->ForceStop(offer.pos);
  }
  return S_OK;
}

HRESULT CCoMCaptureStore::GetNumCaptureRun(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(this);
  *count = m_registrations.Count();
  return S_OK;
}

HRESULT CCoMCaptureStore::AddScanLinesOfType(LONG pointType, VARIANT_BOOL* wanted) {
  if (!wanted) return E_POINTER;
  if (pointType != 0 && pointType != 1) return E_FAIL;
  ObjectLock lock(this);
  *wanted = m_count[pointType] > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureStore::HasCriticalCaptureRun(VARIANT_BOOL* critical) {
  if (!critical) return E_POINTER;
  *critical = VARIANT_FALSE;
  ObjectLock lock(this);
  for (const Registration& entry : m_registrations.Entries()) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    if (SUCCEEDED(entry.settings->IsCriticalScan(&answer)) && answer != VARIANT_FALSE) {
      *critical = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

HRESULT CCoMCaptureStore::StopAllClients() {
  // Each registration is removed here before its run is told, so the list empties even when a
  // run cannot be reached, and no run is called with the store's lock held.
  HRESULT last = S_OK;
  for (;;) {
    LONG pos = 0;
    CComPtr<DICaptureSettings2> settings;
    {
      ObjectLock lock(this);
      if (m_registrations.Empty()) break;
      pos = m_registrations.Begin()->pos;
      settings = m_registrations.Begin()->settings;
      RemoveEntry(m_registrations.Begin());
    }
    last = settings->ForceStop(pos);
    if (FAILED(last)) {
      MString message;
      message.Format(_T("spRun->ForceStop(static_cast<long>(pos)) returned %#08x"),
                     static_cast<unsigned>(last));
      LogServiceError(_T("CCoMCaptureStore"), __LINE__, _T("CCoMCaptureStore::StopAllClients"),
                      message);
    }
  }
  return last;
}

HRESULT CCoMCaptureStore::AddCaptureRun(IUnknown* run, IUnknown** cookie) {
  if (!run || !cookie) return E_POINTER;
  CComPtr<DICoMCaptureRun> captureRun;
  HRESULT hr = run->QueryInterface(IID_DICoMCaptureRun, reinterpret_cast<void**>(&captureRun));
  if (FAILED(hr)) return hr;
  DICookie* issued = nullptr;
  hr = AddCaptureRun(captureRun, &issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureStore::RemoveCaptureRun(IUnknown* cookie) {
  if (!cookie) return RemoveCaptureRun(static_cast<DICookie*>(nullptr));
  CComPtr<DICookie> asCookie;
  HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  if (FAILED(hr)) return hr;
  return RemoveCaptureRun(asCookie.p);
}

HRESULT CCoMCaptureStore::AddDataElement(IUnknown* element) {
  if (!element) return E_POINTER;
  CComPtr<DICoMScannerLine> line;
  HRESULT hr = element->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&line));
  if (FAILED(hr)) return hr;
  try {
    m_lines.Push(line);
  } catch (const MException&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CCoMCaptureStore::AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) {
  if (type == 2) {
    if (!wanted) return E_POINTER;
    *wanted = VARIANT_FALSE;
    return S_OK;
  }
  return AddScanLinesOfType(type, wanted);
}

void CCoMCaptureStore::RemoveCaptureRunAt(LONG pos) {
  ObjectLock lock(this);
  const Registrations::Iterator entry = m_registrations.FindAt(pos);
  if (entry != m_registrations.End()) RemoveEntry(entry);
}

void CCoMCaptureStore::CookieReleased(CCoMCaptureCookie* cookie) {
  ObjectLock lock(this);
  m_registrations.Released(cookie);
  if (cookie->m_pos == 0) return;
  RemoveCaptureRunAt(cookie->m_pos);
  cookie->m_pos = 0;
  FireCount(DISPID_OnCaptureRemoved);
}

void CCoMCaptureStore::RemoveEntry(Registrations::Iterator entry) {
  // The counter follows the type read at registration, so a run that changed its type since
  // cannot unbalance the counters.
  if (entry->pointType == 0 || entry->pointType == 1) --m_count[entry->pointType];
  m_registrations.Erase(entry);
}

void CCoMCaptureStore::FireCount(DISPID dispid) {
  FireEvent(ConnectionPointInterface(), dispid,
            {LongArgument(m_registrations.Count())});
}

void CCoMCaptureStore::OnLineQueued() {
  CComPtr<DICoMScannerLine> line;
  if (!m_lines.Pop(line) || !line) return;
  const HRESULT hr = AddScanLine(line);
  if (FAILED(hr)) {
    MString message;
    message.Format(_T("hr returned %#08x"), static_cast<unsigned>(hr));
    LogServiceError(_T("PostThreadCaptureStore"), __LINE__,
                    _T("PostThreadCaptureStore::PostThreadCaptureStoreFunction"), message);
  }
}

void CCoMCaptureCookie::FinalRelease() {
  if (m_owner) m_owner->CookieReleased(this);
  m_store.Release();
}
