// CCoMCaptureRun: one client's subscription to the scanner's scan lines. The client sets the
// capture settings, makes the scanner ready through the run (it holds the acquisition while in
// scanner control) and starts it; the capture store then offers the run every line of its
// point type, and the acceptance test decides which go into the run's captured data. Every
// accepted and rejected line is announced through the run's events. Free-threaded; one lock
// (re-entrant) guards the state; errors are exception chains turned into COM error
// information.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/captureruncore.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCaptureRun
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCaptureRun, &CLSID_CoMCaptureRun>,
      public IDispatchImpl<CCoMCaptureRun, DICoMCaptureRun>,
      public IDispatchImpl<CCoMCaptureRun, DICaptureRunD>,
      public IDispatchImpl<CCoMCaptureRun, DICaptureSettings2>,
      public IDispatchImpl<CCoMCaptureRun, DICaptureStoreElement>,
      public IConnectionPointContainerImpl<CCoMCaptureRun>,
      public IConnectionPointImpl<CCoMCaptureRun, &DIID__DCoMCaptureRunEvents>,
      public IConnectionPointImpl<CCoMCaptureRun, &DIID__DCoMCaptureRunEvents2>,
      public IRunClient,
      public MCaptureStoppedTarget,
      private MCaptureRunStore {
 public:
  using RunEvents = IConnectionPointImpl<CCoMCaptureRun, &DIID__DCoMCaptureRunEvents>;
  using RunEvents2 = IConnectionPointImpl<CCoMCaptureRun, &DIID__DCoMCaptureRunEvents2>;

  BEGIN_COM_MAP(CCoMCaptureRun)
    COM_INTERFACE_ENTRY(DICoMCaptureRun)
    COM_INTERFACE_ENTRY(DICaptureRunD)
    COM_INTERFACE_ENTRY(DICaptureSettings2)
    COM_INTERFACE_ENTRY(DICaptureSettings)
    COM_INTERFACE_ENTRY(DICaptureStoreElement)
    COM_INTERFACE_ENTRY(IRunClient)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMCaptureRun)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCaptureRun)
    CONNECTION_POINT_ENTRY(DIID__DCoMCaptureRunEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoMCaptureRunEvents2)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCaptureRun, DICoMCaptureRun)
    DISP_METHOD(3, u"LeaveScannerControl", LeaveScannerControl)
  END_DISPATCH_MAP()
  // The tables of the other dual interfaces (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMCaptureRun>* _GetDispatchEntries(DICaptureRunD*) {
    static const platform::DispatchEntry<CCoMCaptureRun> entries[] = {
        DISP_METHOD(2, u"ReadyScanner", ReadyScanner)
        DISP_METHOD(3, u"FinishScanner", FinishScanner)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCaptureRun>* _GetDispatchEntries(DICaptureSettings2*) {
    static const platform::DispatchEntry<CCoMCaptureRun> entries[] = {
        DISP_PROPGET(1, u"NumScanLines", get_NumScanLines)
        DISP_PROPPUT(1, u"NumScanLines", put_NumScanLines)
        DISP_PROPGET(2, u"Mode", get_Mode)
        DISP_PROPPUT(2, u"Mode", put_Mode)
        DISP_PROPGET(3, u"TriggerMode", get_TriggerMode)
        DISP_PROPPUT(3, u"TriggerMode", put_TriggerMode)
        DISP_PROPGET(4, u"TriggerFrequency", get_TriggerFrequency)
        DISP_PROPPUT(4, u"TriggerFrequency", put_TriggerFrequency)
        DISP_PROPGET(5, u"StartFrame", get_StartFrame)
        DISP_PROPPUT(5, u"StartFrame", put_StartFrame)
        DISP_PROPGET(6, u"EndFrame", get_EndFrame)
        DISP_PROPPUT(6, u"EndFrame", put_EndFrame)
        DISP_PROPGET(12, u"PointType", get_PointType)
        DISP_PROPPUT(12, u"PointType", put_PointType)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCaptureRun>* _GetDispatchEntries(
      DICaptureStoreElement*) {
    static const platform::DispatchEntry<CCoMCaptureRun> entries[] = {
        DISP_METHOD(1, u"NewScanline", NewScanline)
        END_DISPATCH_MAP()

  CCoMCaptureRun();
  HRESULT FinalConstruct();
  void FinalRelease();

  // DICoMCaptureRun
  HRESULT GetCapturedData(DICoMCapturedData** data) override;
  HRESULT EnterScannerControl(DICoMScannerControl* control) override;
  HRESULT LeaveScannerControl() override;
  HRESULT IsReady(VARIANT_BOOL* ready) override;
  HRESULT Start(DICookie** cookie) override;
  HRESULT Stop(DICookie* cookie) override;
  HRESULT IsRunning(VARIANT_BOOL* running) override;
  // DICaptureRunD
  HRESULT GetCapturedData(IUnknown** data) override;
  HRESULT ReadyScanner() override;
  HRESULT FinishScanner() override;
  HRESULT Start(IUnknown** cookie) override;
  HRESULT Stop(IUnknown* cookie) override;
  // DICaptureSettings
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
  HRESULT IsCriticalScan(VARIANT_BOOL* critical) override;
  HRESULT put_PointType(LONG type) override;
  HRESULT get_PointType(LONG* type) override;
  // DICaptureSettings2
  HRESULT put_NumScanLinesForChannel(LONG channel, LONG count) override;
  HRESULT get_NumScanLinesForChannel(LONG channel, LONG* count) override;
  HRESULT SetNumScanLinesForAllChannels(LONG count) override;
  HRESULT IncrementNumScanLinesForChannel(LONG channel, LONG count) override;
  HRESULT IncrementNumScanLinesForAllChannels(LONG count) override;
  HRESULT ForceStop(LONG pos) override;
  // DICaptureStoreElement
  HRESULT NewScanline(DICoMScannerLine* line) override;

  // The scanner module's capture-stopped event: the run leaves scanner control.
  HRESULT OnCaptureStopped() override;
  // IRunClient
  HRESULT GetClientLifetick(ILifetick** lifetick) override {
    return m_core.GetClientLifetick(lifetick);
  }

 private:
  // MCaptureRunStore: the capture store of the scanner control.
  HRESULT GetStore(DICoMScannerControl* control, CComPtr<IUnknown>& store) override;
  HRESULT Register(IUnknown* store, DICookie** cookie) override;
  HRESULT Unregister(IUnknown* store, DICookie* cookie) override;

  CComPtr<DICapturedData2> m_capturedData;
  MCaptureRunCore m_core;
};
