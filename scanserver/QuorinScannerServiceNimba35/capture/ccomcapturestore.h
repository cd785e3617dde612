// CCoMCaptureStore: the distribution point of the scanner's scan lines. Capture runs register
// while they are started; the scanner module queues every line it makes (AddDataElement returns
// at once) and the store's delivery thread offers each line, in queued order, to every
// registered run of the line's point type, newest registration first. A run whose client has
// gone (its call fails as a gone peer's does, or its client's lifetick has gone) is stopped,
// dropped, counted and logged; the others go on. Free-threaded; one lock (re-entrant) guards
// the registrations.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/capturestorecore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/storeremoval.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCaptureCookie;

// What the store core delivers and to whom: scan lines to capture runs.
struct MCaptureStoreTraits {
  using Item = DICoMScannerLine;
  using Element = DICaptureStoreElement;
  using Settings = DICaptureSettings2;
  using Cookie = CCoMCaptureCookie;
  static constexpr const TCHAR* kUnit = _T("CCoMCaptureStore");
  static constexpr const TCHAR* kDropLocation = _T("CCoMCaptureStore::DropRun");
  static HRESULT Offer(Element* run, Item* line) { return run->NewScanline(line); }
  // The run's point type; the line's type 0 when it reports none.
  static LONG PointTypeOf(Settings* run);
};

class CCoMCaptureStore
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCaptureStore, &CLSID_CoMCaptureStore>,
      public IDispatchImpl<CCoMCaptureStore, DICaptureStore2>,
      public IDispatchImpl<CCoMCaptureStore, DICaptureStoreD>,
      public ICaptureStoreRemoval,
      public IConnectionPointContainerImpl<CCoMCaptureStore>,
      public IConnectionPointImpl<CCoMCaptureStore, &DIID__DCoMCaptureStoreEvents> {
 public:
  CCoMCaptureStore();
  ~CCoMCaptureStore();
  // Ends the thread, which calls this object's methods, before the object's destruction
  // begins.
  void FinalRelease();

  BEGIN_COM_MAP(CCoMCaptureStore)
    COM_INTERFACE_ENTRY(DICoMCaptureStore)
    COM_INTERFACE_ENTRY(DICaptureStore2)
    COM_INTERFACE_ENTRY(DICaptureStoreD)
    COM_INTERFACE_ENTRY(ICaptureStoreRemoval)
    COM_INTERFACE_ENTRY2(IDispatch, DICaptureStore2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCaptureStore)
    CONNECTION_POINT_ENTRY(DIID__DCoMCaptureStoreEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCaptureStore, DICaptureStore2)
    DISP_METHOD_RETVAL(4, u"GetNumCaptureRun", DICaptureStore2::GetNumCaptureRun)
    DISP_METHOD(7, u"StopAllClients", DICaptureStore2::StopAllClients)
  END_DISPATCH_MAP()
  // The table of the second dual interface (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMCaptureStore>* _GetDispatchEntries(DICaptureStoreD*) {
    static const platform::DispatchEntry<CCoMCaptureStore> entries[] = {
        DISP_METHOD(3, u"AddDataElement", AddDataElement)
        END_DISPATCH_MAP()

  // DICoMCaptureStore, DICaptureStore2
  HRESULT AddCaptureRun(DICoMCaptureRun* run, DICookie** cookie) override;
  HRESULT RemoveCaptureRun(DICookie* cookie) override;
  HRESULT AddScanLine(DICoMScannerLine* line) override;
  HRESULT GetNumCaptureRun(LONG* count) override;
  HRESULT AddScanLinesOfType(LONG pointType, VARIANT_BOOL* wanted) override;
  HRESULT HasCriticalCaptureRun(VARIANT_BOOL* critical) override;
  HRESULT StopAllClients() override;
  // DICaptureStoreD
  HRESULT AddCaptureRun(IUnknown* run, IUnknown** cookie) override;
  HRESULT RemoveCaptureRun(IUnknown* cookie) override;
  HRESULT AddDataElement(IUnknown* element) override;
  HRESULT AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) override;
  // ICaptureStoreRemoval
  HRESULT RemoveRegistrationOf(IUnknown* run) override;
  HRESULT DropRunsOf(ILifetick* lifetick) override;
  // The runs dropped so far because their client had gone.
  LONG GetNumDroppedRuns() const { return m_core.DroppedRuns(); }

  // A cookie of this store goes away; a registration it still names is removed.
  void CookieReleased(CCoMCaptureCookie* cookie);

 private:
  using Core = MCaptureStoreCore<MCaptureStoreTraits>;
  // Under the lock: removes the registration at pos, if it is one of this store's.
  void RemoveAt(LONG pos);
  void FireCount(DISPID dispid, LONG count);
  void OnLineQueued(DICoMScannerLine* line);

  Core m_core;
};

// CCoMCaptureCookie: an opaque registration token of a store; its final release while it
// still names a registration removes that registration.
class CCoMCaptureCookie : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCoMCaptureCookie, &CLSID_CoMCaptureCookie>,
                          public IDispatchImpl<CCoMCaptureCookie, DICookie> {
 public:
  BEGIN_COM_MAP(CCoMCaptureCookie)
    COM_INTERFACE_ENTRY(DICookie)
    COM_INTERFACE_ENTRY2(IDispatch, DICookie)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMCaptureCookie, DICookie)
  END_DISPATCH_MAP()

  void FinalRelease();

  CComPtr<DICoMCaptureStore> m_store;
  CCoMCaptureStore* m_owner = nullptr;
  LONG m_pos = 0;  // 0: no registration
};
