// CCoMCaptureImageStore: the distribution point of the scanner's scan images. Image capture
// runs register while they are started; the scanner module queues every image it captures
// (AddDataElement returns at once) and the store's delivery thread offers each image, in
// queued order, to every registered run, newest registration first. A run whose client has
// gone (its call fails as a gone peer's does, or its client's lifetick has gone) is stopped,
// dropped, counted and logged; the others go on. Free-threaded; one lock (re-entrant) guards
// the registrations, and no run is called while it is held. Failures are result codes with
// Error records in the service log.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/capturestorecore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/storeremoval.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCaptureImageCookie;

// What the store core delivers and to whom: scan images to image capture runs.
struct MCaptureImageStoreTraits {
  using Item = DICoMScannerImage;
  using Element = DICaptureImageStoreElement;
  using Settings = DICaptureImageSettings;
  using Cookie = CCoMCaptureImageCookie;
  static constexpr const TCHAR* kUnit = _T("CoMCaptureImageStore");
  static constexpr const TCHAR* kDropLocation = _T("CCoMCaptureImageStore::DropRun");
  static HRESULT Offer(Element* run, Item* image) { return run->NewScanImage(image); }
  static LONG PointTypeOf(Settings*) { return 0; }  // images have none
};

class CCoMCaptureImageStore
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCaptureImageStore, &CLSID_CoMCaptureImageStore>,
      public IDispatchImpl<CCoMCaptureImageStore, DICoMCaptureImageStore>,
      public IDispatchImpl<CCoMCaptureImageStore, DICaptureStoreD>,
      public ICaptureStoreRemoval,
      public IConnectionPointContainerImpl<CCoMCaptureImageStore>,
      public IConnectionPointImpl<CCoMCaptureImageStore, &DIID__DICoMCaptureImageStoreEvents> {
 public:
  CCoMCaptureImageStore();
  ~CCoMCaptureImageStore();
  // Ends the thread, which calls this object's methods, before the object's destruction
  // begins.
  void FinalRelease();

  BEGIN_COM_MAP(CCoMCaptureImageStore)
    COM_INTERFACE_ENTRY(DICoMCaptureImageStore)
    COM_INTERFACE_ENTRY(DICaptureStoreD)
    COM_INTERFACE_ENTRY(ICaptureStoreRemoval)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMCaptureImageStore)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCaptureImageStore)
    CONNECTION_POINT_ENTRY(DIID__DICoMCaptureImageStoreEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCaptureImageStore, DICoMCaptureImageStore)
    DISP_METHOD_RETVAL(4, u"GetNumCaptureRun", DICoMCaptureImageStore::GetNumCaptureRun)
    DISP_METHOD_RETVAL(5, u"HasCriticalCaptureRun", DICoMCaptureImageStore::HasCriticalCaptureRun)
    DISP_METHOD(6, u"StopAllClients", DICoMCaptureImageStore::StopAllClients)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCaptureImageStore>* _GetDispatchEntries(
      DICaptureStoreD*) {
    static const platform::DispatchEntry<CCoMCaptureImageStore> entries[] = {
        DISP_METHOD(3, u"AddDataElement", AddDataElement)
        END_DISPATCH_MAP()

  // DICoMCaptureImageStore
  HRESULT AddCaptureImageRun(DICoMCaptureImageRun* run, DICookie** cookie) override;
  HRESULT RemoveImageCaptureRun(DICookie* cookie) override;
  HRESULT AddScanImage(DICoMScannerImage* image) override;
  HRESULT GetNumCaptureRun(LONG* count) override;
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

  // A cookie of this store goes away (its registration stays).
  void CookieReleased(CCoMCaptureImageCookie* cookie);

 private:
  using Core = MCaptureStoreCore<MCaptureImageStoreTraits>;
  void FireCount(DISPID dispid, LONG count);
  void OnImageQueued(DICoMScannerImage* image);

  Core m_core;
};

// CCoMCaptureImageCookie: an opaque registration token of an image store; it keeps its store
// alive. Its release leaves the registration in place (the run's Stop removes it).
class CCoMCaptureImageCookie
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCaptureImageCookie, &CLSID_CCoMCaptureImageCookie>,
      public IDispatchImpl<CCoMCaptureImageCookie, DICookie>,
      public IConnectionPointContainerImpl<CCoMCaptureImageCookie>,
      public IConnectionPointImpl<CCoMCaptureImageCookie, &DIID__DICookieEvents> {
 public:
  BEGIN_COM_MAP(CCoMCaptureImageCookie)
    COM_INTERFACE_ENTRY(DICookie)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMCaptureImageCookie)
    CONNECTION_POINT_ENTRY(DIID__DICookieEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CCoMCaptureImageCookie, DICookie)
  END_DISPATCH_MAP()

  void FinalRelease();

  CComPtr<DICoMCaptureImageStore> m_store;
  CCoMCaptureImageStore* m_owner = nullptr;
  LONG m_iID = 0;  // the registration's position; 0: none
};
