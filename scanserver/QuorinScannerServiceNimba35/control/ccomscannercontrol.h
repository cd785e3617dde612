// CCoMScannerControl: a client's front of the service's one scanner. Every instance holds the
// scanner control singleton from construction to final release and forwards to it; Initialise
// registers the client's lifetick responder with the shutdown watchdog, and the object names
// that lifetick to the capture runs that enter it (IRunClient). Its own work is argument
// checking and turning exception chains into COM error information. Free-threaded.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/runclient.h"
#include "scanserver/interfaces/scannerservice.h"

class MException;
class MScannerControlSingleton;

inline constexpr CLSID CLSID_CoMScannerControl = {
    0x101F6B73, 0x9904, 0x3192, {0x8C, 0xD7, 0x1A, 0xB0, 0x94, 0x5E, 0x63, 0x4F}};

class CCoMScannerControl
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMScannerControl, &CLSID_CoMScannerControl>,
      public IDispatchImpl<CCoMScannerControl, DICoMScannerControl2>,
      public IDispatchImpl<CCoMScannerControl, DIScannerControlD>,
      public IDispatchImpl<CCoMScannerControl, DIScannerService>,
      public IRunClient {
 public:
  BEGIN_COM_MAP(CCoMScannerControl)
    COM_INTERFACE_ENTRY(DIScannerControlD)
    COM_INTERFACE_ENTRY(DICoMScannerControl2)
    COM_INTERFACE_ENTRY(DICoMScannerControl)
    COM_INTERFACE_ENTRY(DIScannerService)
    COM_INTERFACE_ENTRY(IRunClient)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerControlD)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMScannerControl, DIScannerControlD)
    DISP_METHOD_RETVAL(1, u"GetScannerModule", GetScannerModule)
    DISP_METHOD_RETVAL(4, u"GetTriggerSwitch", GetTriggerSwitch)
  END_DISPATCH_MAP()
  // The tables of the other dual interfaces (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMScannerControl>* _GetDispatchEntries(
      DICoMScannerControl2*) {
    static const platform::DispatchEntry<CCoMScannerControl> entries[] = {
        DISP_METHOD(8, u"RefReady", RefReady)
        DISP_METHOD(9, u"ReleaseReady", ReleaseReady)
        DISP_METHOD_RETVAL(13, u"GetNumEnteredCaptureRun", GetNumEnteredCaptureRun)
        DISP_METHOD_RETVAL(16, u"RefReady2", RefReady2)
        DISP_METHOD(17, u"ReleaseReady2", ReleaseReady2)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerControl>* _GetDispatchEntries(DIScannerService*) {
    static const platform::DispatchEntry<CCoMScannerControl> entries[] = {
        DISP_METHOD(1, u"Initialise", Initialise)
        END_DISPATCH_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // DICoMScannerControl
  HRESULT GetFrameGrabber(DIFrameGrabber** frameGrabber) override;
  HRESULT GetLaser(DILaser** laser) override;
  HRESULT GetPowerSwitch(DISwitch** powerSwitch) override;
  HRESULT GetCaptureStore(DICoMCaptureStore** store) override;
  HRESULT GetFrameCounter(DIFrameCounter** counter) override;
  HRESULT RefReady() override;
  HRESULT ReleaseReady() override;
  HRESULT GetImageListCount(LONG* count) override;
  HRESULT GetVideoSwitch(DISwitch** videoSwitch) override;
  HRESULT GetNumEnteredCaptureRun(LONG* count) override;
  HRESULT GetFOVCalibration(DICoMFOVCalibration** calibration) override;
  // DICoMScannerControl2
  HRESULT GetCaptureImageStore(DICoMCaptureImageStore** store) override;
  HRESULT RefReady2(LONG* start) override;
  HRESULT ReleaseReady2(LONG start) override;
  // DIScannerControlD
  HRESULT GetScannerModule(IUnknown** module) override;
  HRESULT GetTriggerSwitch(IUnknown** triggerSwitch) override;
  // DIScannerService
  HRESULT Initialise(IUnknown* lifetickResponder) override;
  // IRunClient: the lifetick of the latest Initialise, if any.
  HRESULT GetClientLifetick(ILifetick** lifetick) override;

 private:
  template <class F>
  HRESULT Forward(const IID& iid, const TCHAR* method, F work);

  MScannerControlSingleton* m_singleton = nullptr;
  CComPtr<ILifetick> m_lifetick;  // under the object lock while the object is shared
};
