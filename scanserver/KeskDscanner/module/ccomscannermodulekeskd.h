// CCoMScannerModuleKeskD: the top object of the line-scanner driver. The scanner service creates
// one per process, hands it its two capture stores and initialises it; the module then creates
// and wires the sensor device object, the switches, the frame counter, the calibration object
// and the settings profile, later the laser that fits the connected scanner, and the capture and
// conversion threads with the image buffer between them. It hands images and scan lines to the
// stores, keeps the scanner state that the lasers and the sensor record into it, and re-fires
// the errors of its threads and of the sensor to the scanner service.
//
// Free-threaded. Only StartAcquisition, StopAcquisition and the laser switch of ActivateLaser
// take the module lock; Initialize, Uninitialize, PostConnectInitialize and ConfigureScanner
// rely on their callers not overlapping them. Inside, failures raise MException chains whose
// newest entry names this class, the operation and the error; each COM operation and event
// handler appends its own entry and turns the chain into the thread's error information.
#pragma once

#include <memory>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mmutex.h"
#include "framework/core/tracing.h"
#include "framework/scandata/mscannerproperties.h"
#include "framework/scandata/mscannerstate.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/acquisition/mcapturethreadkeskd.h"
#include "scanserver/KeskDscanner/acquisition/mconversionthreadkeskd.h"
#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/KeskDscanner/module/meventsink.h"
#include "scanserver/KeskDscanner/module/scannermodulesettings.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"
#include "scanserver/interfaces/scannerservice.h"

extern const platform::ClassRegistration kScannerModuleKeskDRegistration;

class CCoMScannerModuleKeskD
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMScannerModuleKeskD, &CLSID_CoMScannerModuleKeskD>,
      public ISupportErrorInfoImpl<&IID_DICoMScannerModuleKeskD, &IID_DIScannerModule,
                                   &IID_DI3DANRMode>,
      public IConnectionPointContainerImpl<CCoMScannerModuleKeskD>,
      public IDispatchImpl<CCoMScannerModuleKeskD, DICoMScannerModuleKeskD>,
      public IDispatchImpl<CCoMScannerModuleKeskD, DIScannerModule>,
      public IDispatchImpl<CCoMScannerModuleKeskD, DI3DANRMode>,
      public IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DFilterEvents>,
      public IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DIAsynchronousErrorSource>,
      public IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DImageCaptureEvents>,
      public IOutputToCaptureStore,
      public IHardwareSettingsCallback,
      public ITemperatureSource,
      public IThreadErrorHandler,
      public IScannerModuleKeskD {
 public:
  CCoMScannerModuleKeskD();
  ~CCoMScannerModuleKeskD();

  BEGIN_COM_MAP(CCoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY(DI3DANRMode)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kScannerModuleKeskDRegistration)

  BEGIN_CONNECTION_POINT_MAP(CCoMScannerModuleKeskD)
    CONNECTION_POINT_ENTRY(DIID__DFilterEvents)
    CONNECTION_POINT_ENTRY(DIID__DIAsynchronousErrorSource)
    CONNECTION_POINT_ENTRY(DIID__DImageCaptureEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMScannerModuleKeskD, DICoMScannerModuleKeskD)
    DISP_METHOD(1, u"GetScanner", GetScanner)
    DISP_METHOD(2, u"GetLaser", GetLaser)
    DISP_METHOD(3, u"GetPowerSwitch", GetPowerSwitch)
    DISP_METHOD(4, u"GetFOVCalibration", GetFOVCalibration)
    DISP_METHOD(5, u"GetFrameCounter", GetFrameCounter)
    // GetProfiles [6] is reached through the vtable only: its result is a typed interface.
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerModuleKeskD>* _GetDispatchEntries(DIScannerModule*) {
    static const platform::DispatchEntry<CCoMScannerModuleKeskD> entries[] = {
        DISP_METHOD(1, u"StartAcquisition", StartAcquisition)
        DISP_METHOD(2, u"StopAcquisition", StopAcquisition)
        DISP_PROPGET(3, u"CaptureStore", get_CaptureStore)
        DISP_PROPPUT(3, u"CaptureStore", put_CaptureStore)
        DISP_PROPGET(4, u"CaptureImageStore", get_CaptureImageStore)
        DISP_PROPPUT(4, u"CaptureImageStore", put_CaptureImageStore)
        DISP_METHOD(5, u"Initialize", Initialize)
        DISP_METHOD(6, u"GetTriggerSwitch", GetTriggerSwitch)
        DISP_METHOD(7, u"GetCalibration", GetCalibration)
        DISP_METHOD(8, u"GetLaser", GetLaser)
        DISP_METHOD(9, u"GetPowerSwitch", GetPowerSwitch)
        DISP_METHOD(10, u"SetReflectionFilterEnabled", SetReflectionFilterEnabled)
        DISP_METHOD(11, u"IsReflectionFilterEnabled", IsReflectionFilterEnabled)
        DISP_METHOD(12, u"Uninitialize", Uninitialize)
        DISP_METHOD(13, u"SetImageClipping", SetImageClipping)
        DISP_METHOD(14, u"SetProcessingSettingsHack", SetProcessingSettingsHack)
        DISP_METHOD(15, u"SetProcessingSettings", SetProcessingSettings)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerModuleKeskD>* _GetDispatchEntries(DI3DANRMode*) {
    static const platform::DispatchEntry<CCoMScannerModuleKeskD> entries[] = {
        DISP_METHOD(1, u"Set3DANRMode", Set3DANRMode)
        END_DISPATCH_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The scanner module of the process: the last one created while no initialised one existed
  // (null when there is none). It is also the process's CurrentScannerModule.
  static CCoMScannerModuleKeskD* GetInstance(const CurrentScannerModule& use);

  // DICoMScannerModuleKeskD
  HRESULT GetScanner(IUnknown** scanner) override;
  HRESULT GetFOVCalibration(IUnknown** calibration) override;
  HRESULT GetLaser(IUnknown** laser) override;
  HRESULT GetPowerSwitch(IUnknown** powerSwitch) override;
  HRESULT GetFrameCounter(IUnknown** counter) override;
  HRESULT GetProfiles(DICoMSettingsProfile** profiles) override;

  // DIScannerModule
  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL enabled) override;
  HRESULT SetImageClipping(enumImageClipping clipping) override;
  HRESULT SetProcessingSettings(BSTR processingSettings) override;
  HRESULT StartAcquisition() override;
  HRESULT StopAcquisition() override;
  HRESULT put_CaptureStore(IUnknown* store) override;
  HRESULT put_CaptureImageStore(IUnknown* store) override;
  HRESULT Initialize(LONGLONG flowLoggerRedirection) override;
  HRESULT GetTriggerSwitch(IUnknown** triggerSwitch) override;
  HRESULT Uninitialize() override;
  HRESULT get_CaptureStore(IUnknown** store) override;
  HRESULT get_CaptureImageStore(IUnknown** store) override;
  HRESULT GetCalibration(IUnknown** calibration) override;
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL* enabled) override;
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL enableReflectionFilter,
                                    int weakSignalRecoveryPercentage) override;

  // DI3DANRMode
  HRESULT Set3DANRMode(VARIANT_BOOL enable) override;

  // IOutputToCaptureStore
  void AddNewImageToCaptureStore(const MScanImage& image) override;
  void AddNewPixelStripeCopyToCaptureStore(const MScanStripePixel& stripe) override;
  void AddNewScanStripeToCaptureStore(MScanStripe2D* stripe, bool realTime) override;
  // IHardwareSettingsCallback
  void GetDLPCEnabledAndIntegrationLines(bool& dlpc, int& integrationLines) override;
  // ITemperatureSource
  double GetTemperature() override;
  // IThreadErrorHandler: fires the chain to the scanner service as an exception chain document.
  void OnSpontaneousError(const MException& exception) override;
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // In-process operations of the library's other objects.
  // After the sensor device object connected: loads the calibration's configuration, activates
  // the laser for its scanner type, warns of a serial number mismatch with the sensor's
  // serialNo and starts the conversion thread.
  void PostConnectInitialize(ULONG sensorSerialNumber) override;
  // With the scanner powered: the calibration's start-up configuration, then the scanner state,
  // to the devices.
  void ConfigureScanner() override;
  // The reflection filter and, on Vinta-family heads, the weak-signal thresholds.
  void SetProcessingSettings(bool enableReflectionFilter, int weakSignalRecoveryPercentage) override;
  // The sensor's image counter of its last frame.
  LONG GetLastReceivedFrameNumber();
  void ActivateLaser(const MScannerProperties& hardwareSettings);
  void SignalReloadConversionSettings();
  void SignalReloadHardwareSettings() override;

  // Scanner state recorders: the channel is the lowest of bits 0 to 2 set in channelMask.
  void SetLaserIntensityState(LONG intensity, LONG channelMask) override;
  void SetExposureTimeState(USHORT integrationLines, LONG channelMask) override;
  void SetDLPCEnabledState(bool enabled) override;
  // Stores the mask; false, old mask kept, for anything but 1, 2, 4 or 7.
  bool SetChannelModeState(LONG channelMask) override;
  LONG GetActiveLaserScannerType() const override { return m_laserScannerType; }
  const MScannerState& GetScannerState() const { return m_scannerState; }
  bool IsInitialised() const { return m_initialised; }
  // Pushes a copy of the scanner state to the laser and the sensor.
  void PushScannerState(const MScannerState& state);

  // Whether a scanner type gets the laser with channels (2, 4, 16, 17, 18, 22, 23).
  static bool HasLaserChannels(LONG scannerType);

 private:
  template <class Q>
  HRESULT HandOut(IUnknown* member, Q** out, const TCHAR* operation, const TCHAR* queryError,
                  const IID& iid);
  void CreateContainedObjects();
  // A new scanner line; raises op's "CreateScannerLine" when none can be made.
  void CreateLine(CComPtr<DICoMScannerLine>& line, const TCHAR* op);
  void AdviseSinks();
  void UnadviseSinks();
  void ReleaseContainedObjects();
  void LoadVirtualTemperature();
  void ConfigKeskD();
  void StartAcquisitionLocked();
  void RollBackAcquisition();
  void StopCaptureThread();
  void SetStore(IUnknown* store, CComPtr<DICaptureStoreD>& member, const TCHAR* op,
                const TCHAR* queryError);
  HRESULT GetStore(const CComPtr<DICaptureStoreD>& member, const TCHAR* op, IUnknown** out);
  void OnCalibrationWillBeChanged();
  void OnPowerSwitched(VARIANT_BOOL up);
  void OnSensorError(BSTR serialisedException);
  void FireReflectionFilterEnabled(VARIANT_BOOL enabled);
  void FireCaptureStopped();

  MEventSink m_calibrationSink;
  MEventSink m_switchSink;
  MEventSink m_selectFovSink;
  MEventSink m_errorSink;
  bool m_initialised = false;
  bool m_sinksAdvised = false;
  MImageBuffer m_imageBuffer;
  CComPtr<DICoMFOVCalibration> m_calibration;
  CComPtr<DICaptureStoreD> m_captureStore;
  CComPtr<DICaptureStoreD> m_captureImageStore;
  CComPtr<IUnknown> m_sensorUnknown;
  CComPtr<DICoKeskD> m_sensor;
  CComPtr<DICoKeskDImageGrabber> m_imageGrabber;
  CComPtr<DICoMPowerSwitchKeskD> m_powerSwitch;
  CComPtr<DICoMPowerSwitchKeskD> m_powerSwitch2;
  CComPtr<DICoMLaserKeskD> m_laser;
  CComPtr<DICoMTriggerSwitchKeskD> m_triggerSwitch;
  CComPtr<DICoMFrameCounterKeskD> m_frameCounter;
  CComPtr<DICoMSettingsProfile> m_settingsProfile;
  // The scanner line class's factory, asked for once: a line per frame is made without
  // resolving its ProgID in the registry again. Used by the conversion thread alone.
  CComPtr<IClassFactory> m_lineFactory;
  HANDLE m_reloadConversionSettings;  // auto-reset
  HANDLE m_reloadHardwareSettings;    // auto-reset
  MScannerState m_scannerState;
  LONG m_laserScannerType = -1;
  std::unique_ptr<MCaptureThreadKeskD> m_captureThread;
  std::unique_ptr<MConversionThreadKeskD> m_conversionThread;
  scannermodule::VirtualTemperature m_virtualTemperature;
  MMutex m_lock;
};

// The class text of the flow log, shared by the files that make up the class.
FLOW_CLASS(CCoMScannerModuleKeskD);
