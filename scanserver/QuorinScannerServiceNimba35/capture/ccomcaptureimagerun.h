// CCoMCaptureImageRun: one client's subscription to the scanner's scan images. The client sets
// the capture settings, makes the scanner ready through the run (it holds the acquisition
// while in scanner control) and starts it; the capture image store then offers the run every
// image, and the acceptance test decides which go into the run's captured image data. Every
// accepted and rejected image is announced through the run's events. Free-threaded; one lock
// (re-entrant) guards the state; failures are result codes with Error records in the service
// log.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/captureruncore.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCaptureImageRun
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCaptureImageRun, &CLSID_CoMCaptureImageRun>,
      public IDispatchImpl<CCoMCaptureImageRun, DICoMCaptureImageRun>,
      public IDispatchImpl<CCoMCaptureImageRun, DICaptureImageSettings>,
      public IDispatchImpl<CCoMCaptureImageRun, DICaptureImageStoreElement>,
      public IDispatchImpl<CCoMCaptureImageRun, DICaptureRunD>,
      public IConnectionPointContainerImpl<CCoMCaptureImageRun>,
      public IConnectionPointImpl<CCoMCaptureImageRun, &DIID__DICoMCaptureImageRunEvents>,
      public IRunClient,
      public MCaptureStoppedTarget,
      private MCaptureRunStore {
 public:
  BEGIN_COM_MAP(CCoMCaptureImageRun)
    COM_INTERFACE_ENTRY(DICoMCaptureImageRun)
    COM_INTERFACE_ENTRY(DICaptureImageSettings)
    COM_INTERFACE_ENTRY(DICaptureImageStoreElement)
    COM_INTERFACE_ENTRY(DICaptureRunD)
    COM_INTERFACE_ENTRY(IRunClient)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCaptureImageRun)
    CONNECTION_POINT_ENTRY(DIID__DICoMCaptureImageRunEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCaptureImageRun, DICoMCaptureImageRun)
    DISP_METHOD(5, u"LeaveScannerControl", LeaveScannerControl)
  END_DISPATCH_MAP()
  // The tables of the other dual interfaces (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMCaptureImageRun>* _GetDispatchEntries(
      DICaptureImageSettings*) {
    static const platform::DispatchEntry<CCoMCaptureImageRun> entries[] = {
        DISP_PROPGET(2, u"NumScanLines", get_NumScanLines)
        DISP_PROPPUT(2, u"NumScanLines", put_NumScanLines)
        DISP_PROPGET(3, u"Mode", get_Mode)
        DISP_PROPPUT(3, u"Mode", put_Mode)
        DISP_PROPGET(4, u"TriggerMode", get_TriggerMode)
        DISP_PROPPUT(4, u"TriggerMode", put_TriggerMode)
        DISP_PROPGET(5, u"TriggerFrequency", get_TriggerFrequency)
        DISP_PROPPUT(5, u"TriggerFrequency", put_TriggerFrequency)
        DISP_PROPGET(6, u"StartFrame", get_StartFrame)
        DISP_PROPPUT(6, u"StartFrame", put_StartFrame)
        DISP_PROPGET(7, u"EndFrame", get_EndFrame)
        DISP_PROPPUT(7, u"EndFrame", put_EndFrame)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCaptureImageRun>* _GetDispatchEntries(
      DICaptureImageStoreElement*) {
    static const platform::DispatchEntry<CCoMCaptureImageRun> entries[] = {
        DISP_METHOD(1, u"NewScanImage", NewScanImage)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCaptureImageRun>* _GetDispatchEntries(DICaptureRunD*) {
    static const platform::DispatchEntry<CCoMCaptureImageRun> entries[] = {
        DISP_METHOD(2, u"ReadyScanner", ReadyScanner)
        DISP_METHOD(3, u"FinishScanner", FinishScanner)
        END_DISPATCH_MAP()

  CCoMCaptureImageRun();
  HRESULT FinalConstruct();
  void FinalRelease();

  // DICoMCaptureImageRun
  HRESULT Start(DICookie** cookie) override;
  HRESULT Stop(DICookie* cookie) override;
  HRESULT GetCapturedImageData(DICoMCapturedImageData** data) override;
  HRESULT EnterScannerControl(DICoMScannerControl* control) override;
  HRESULT LeaveScannerControl() override;
  HRESULT IsReady(VARIANT_BOOL* ready) override;
  HRESULT IsRunning(VARIANT_BOOL* running) override;
  // DICaptureRunD
  HRESULT GetCapturedData(IUnknown** data) override;
  HRESULT ReadyScanner() override;
  HRESULT FinishScanner() override;
  HRESULT Start(IUnknown** cookie) override;
  HRESULT Stop(IUnknown* cookie) override;
  // DICaptureImageSettings
  HRESULT IsCriticalScan(VARIANT_BOOL* critical) override;
  HRESULT put_NumScanLines(LONG count) override;
  HRESULT get_NumScanLines(LONG* count) override;
  HRESULT put_Mode(LONG mode) override;
  HRESULT get_Mode(LONG* mode) override;
  HRESULT put_TriggerMode(LONG mode) override;
  HRESULT get_TriggerMode(LONG* mode) override;
  HRESULT put_TriggerFrequency(LONG frequency) override;
  HRESULT get_TriggerFrequency(LONG* frequency) override;
  HRESULT put_StartFrame(LONG frame) override;
  HRESULT get_StartFrame(LONG* frame) override;
  HRESULT put_EndFrame(LONG frame) override;
  HRESULT get_EndFrame(LONG* frame) override;
  HRESULT IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) override;
  HRESULT IncrementNumScanLines(LONG count) override;
  HRESULT EndWithCurrentFrame(LONG* frame) override;
  HRESULT put_NumScanImagesForChannel(LONG channel, LONG count) override;
  HRESULT get_NumScanImagesForChannel(LONG channel, LONG* count) override;
  HRESULT SetNumScanImagesForAllChannels(LONG count) override;
  HRESULT IncrementNumScanImagesForChannel(LONG channel, LONG count) override;
  HRESULT IncrementNumScanImagesForAllChannels(LONG count) override;
  HRESULT ForceStop(LONG pos) override;
  // DICaptureImageStoreElement
  HRESULT NewScanImage(DICoMScannerImage* image) override;

  // The scanner module's capture-stopped event: the run leaves scanner control.
  HRESULT OnCaptureStopped() override;
  // IRunClient
  HRESULT GetClientLifetick(ILifetick** lifetick) override {
    return m_core.GetClientLifetick(lifetick);
  }

 private:
  // MCaptureRunStore: the capture image store of the scanner control.
  HRESULT GetStore(DICoMScannerControl* control, CComPtr<IUnknown>& store) override;
  HRESULT Register(IUnknown* store, DICookie** cookie) override;
  HRESULT Unregister(IUnknown* store, DICookie* cookie) override;

  LONG m_nImagesAccepted = 0;  // over the run's whole life
  CComPtr<DICoMCapturedImageData> m_capturedImageData;
  MCaptureRunCore m_core;
};
