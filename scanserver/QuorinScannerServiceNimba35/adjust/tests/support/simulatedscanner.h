// A simulated scanner for the adjusters: the service's own capture store and capture runs
// behind a scanner control double, both made by their ProgIDs, a laser whose line saturates
// from a threshold intensity up (or a line that follows the rolling shutter width), and a
// thread that makes a scan line every millisecond while a run is registered.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/testing/stubs.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"
#include "scanserver/interfaces/scannerservice.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"
#include "scanserver/interfaces/testing/refusingsensor.h"

namespace adjusttest {

// The laser: limits, intensity, channel mode; put_Intensity fires OnChangeIntensity.
class SimLaser : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<SimLaser, DILaser2>,
                 public IConnectionPointContainerImpl<SimLaser>,
                 public IConnectionPointImpl<SimLaser, &DIID__DLaserEvents> {
 public:
  BEGIN_COM_MAP(SimLaser)
    COM_INTERFACE_ENTRY(DILaser2)
    COM_INTERFACE_ENTRY(DILaser)
    COM_INTERFACE_ENTRY2(IDispatch, DILaser2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(SimLaser)
    CONNECTION_POINT_ENTRY(DIID__DLaserEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(SimLaser, DILaser2)
  END_DISPATCH_MAP()

  HRESULT put_Intensity(LONG intensity) override;
  HRESULT get_Intensity(LONG* intensity) override;
  HRESULT put_HighLimit(LONG limit) override;
  HRESULT get_HighLimit(LONG* limit) override;
  HRESULT put_LowLimit(LONG limit) override;
  HRESULT get_LowLimit(LONG* limit) override;
  HRESULT IncreaseIntensity(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT DecreaseIntensity(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT SetIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetIntensityChannel(LONG, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT IncreaseIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT DecreaseIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT EnableAllChannelMode() override;
  HRESULT EnableSingleChannelMode(LONG channelMask) override;
  HRESULT GetChannelMode(LONG* channelMask) override;
  HRESULT GetExposureTime(LONG, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT SetExposureTime(LONG, LONG) override { return stubs::Unexpected(__func__); }

  std::atomic<LONG> intensity{0};
  std::atomic<LONG> low{0};
  std::atomic<LONG> high{63};
  std::atomic<LONG> channelMode{1};
};

// A frame grabber that says it is the emulator; it grabs nothing.
class SimEmulator : public CComObjectRootEx<CComMultiThreadModel>,
                    public stubs::NoTypeInfo<DIFrameGrabber> {
 public:
  BEGIN_COM_MAP(SimEmulator)
    COM_INTERFACE_ENTRY(DIFrameGrabber)
    COM_INTERFACE_ENTRY_IID(IID_ICoMFrameEmulator, DIFrameGrabber)
  END_COM_MAP()
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetFrameLimits(LONG*, LONG*, LONG*, LONG*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetFrameRate(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrame(LONG, VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT WaitForNewFrame() override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameBufferSize(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT StartAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT StopAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT IsContinuousAcquisitionRunning(VARIANT_BOOL*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT RegisterAcquisitionObject(DIAcquisitionSink*) override {
    return stubs::Unexpected(__func__);
  }
};

// The sensor device: the rolling shutter (10 us per integration line, of a 1000 us range; a
// change fires OnSettingChanged), the dynamic laser power control and the laser power (4095 at
// most; the power last asked for is kept, and refusedPower, when set, is what the computation
// answers instead).
class SimSensor : public CComObjectRootEx<CComMultiThreadModel>,
                  public RefusingCapture,
                  public RefusingDLPControl,
                  public RefusingLaserPower,
                  public IConnectionPointContainerImpl<SimSensor>,
                  public IConnectionPointImpl<SimSensor, &DIID__DCoKeskDSettingsEvents> {
 public:
  BEGIN_COM_MAP(SimSensor)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture)
    COM_INTERFACE_ENTRY(DICoKeskDstsDLPControl)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(SimSensor)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDSettingsEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT GetFrameRate(DOUBLE*) override { return stubs::Unexpected(__func__); }
  HRESULT SetIntegrationLines(USHORT lines) override;
  HRESULT GetIntegrationLines(USHORT* lines) override;
  HRESULT GetIntegrationTime(ULONG* microseconds) override;
  HRESULT CalculateExposurePercentage(ULONG microseconds, double* percentage) override;
  HRESULT SetDLPCEnabled(VARIANT_BOOL enabled) override;
  HRESULT GetDLPCEnabled(VARIANT_BOOL* enabled) override;
  HRESULT CalculateLaserPowerPercentage(USHORT power, double* percentage) override;

  std::atomic<bool> dlpc{true};
  std::atomic<USHORT> integrationLines{12};
  std::atomic<LONG> refusedWidth{-1};  // SetIntegrationLines fails for it; 0: for every width
  std::atomic<LONG> askedPower{-1};
  std::atomic<HRESULT> refusedPower{S_OK};
  // The widths set, in order.
  std::vector<LONG> Widths();

 private:
  std::mutex m_mutex;
  std::vector<LONG> m_widths;
};

// The calibration: the preferred centred field of view of every channel, x -50 to 50 mm,
// z 50 to 150 mm.
class SimCalibration : public CComObjectRootEx<CComMultiThreadModel>, public RefusingCalibration {
 public:
  BEGIN_COM_MAP(SimCalibration)
    COM_INTERFACE_ENTRY(DIFOVCalibration2)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }

  HRESULT GetPreferredFOV2DCenteredChannel(LONG channel, double* minX, double* maxX, double* minZ,
                                           double* maxZ) override;
};

// What a line shows at a rolling shutter width and laser intensity: the number of unsaturated
// points in the centre of the field of view, and whether the line saturates there.
struct SimCentre {
  LONG points = 0;
  bool saturated = false;
};

// The line-scanner module as the adjusters and the runs see it: its sensor device and its
// capture-stopped event.
class SimModule : public CComObjectRootEx<CComMultiThreadModel>,
                  public IDispatchImpl<SimModule, DIScannerModule>,
                  public IDispatchImpl<SimModule, DICoMScannerModuleKeskD>,
                  public IConnectionPointContainerImpl<SimModule>,
                  public IConnectionPointImpl<SimModule, &DIID__DImageCaptureEvents> {
 public:
  BEGIN_COM_MAP(SimModule)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerModule)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(SimModule)
    CONNECTION_POINT_ENTRY(DIID__DImageCaptureEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(SimModule, DIScannerModule)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<SimModule>* _GetDispatchEntries(DICoMScannerModuleKeskD*) {
    static const platform::DispatchEntry<SimModule> entries[] = {
        END_DISPATCH_MAP()

  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT SetImageClipping(enumImageClipping) override { return stubs::Unexpected(__func__); }
  HRESULT SetProcessingSettings(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT StartAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT StopAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT put_CaptureStore(IUnknown*) override { return stubs::Unexpected(__func__); }
  HRESULT put_CaptureImageStore(IUnknown*) override { return stubs::Unexpected(__func__); }
  HRESULT Initialize(LONGLONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT Uninitialize() override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureImageStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetCalibration(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetLaser(IUnknown** laser) override;
  HRESULT GetPowerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL, int) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetScanner(IUnknown** scanner) override;
  HRESULT GetFOVCalibration(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameCounter(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetProfiles(DICoMSettingsProfile**) override { return stubs::Unexpected(__func__); }

  CComPtr<IUnknown> sensor;
  CComPtr<IUnknown> laser;
};

class SimulatedScanner {
 public:
  // Lines of channel c saturate from threshold[c] up.
  explicit SimulatedScanner(std::vector<LONG> thresholds = {40});
  ~SimulatedScanner();
  SimulatedScanner(const SimulatedScanner&) = delete;
  SimulatedScanner& operator=(const SimulatedScanner&) = delete;

  SimLaser& Laser() { return *m_laser; }
  SimSensor& Sensor() { return *m_sensor; }
  FakeScannerControl& Control() { return *m_control; }
  DICoMCaptureStore* Store() { return m_control->store; }
  void SetEmulated();
  // No lines any more (the scanner goes silent).
  void Silence() { m_silent = true; }
  // Called by the line thread before each line, with the laser's intensity.
  void OnLine(std::function<void(LONG intensity)> hook);
  // From now on the lines follow the rolling shutter: centre(width, intensity) says what they
  // show in the centre of the field of view; points outside it are saturated.
  void FollowWidth(std::function<SimCentre(LONG width, LONG intensity)> centre);
  // The scanner control hands out a module that is no line-scanner module.
  void SetForeignModule();

 private:
  void MakeLines();

  CComPtr<DICoMScannerControl> m_controlHolder;
  FakeScannerControl* m_control = nullptr;
  CComPtr<IUnknown> m_laserHolder;
  SimLaser* m_laser = nullptr;
  // Held here too, so the sensor outlives a module the test replaces.
  CComPtr<IUnknown> m_sensorHolder;
  SimSensor* m_sensor = nullptr;
  std::vector<LONG> m_thresholds;
  std::function<SimCentre(LONG, LONG)> m_centre;
  std::mutex m_hookMutex;
  std::function<void(LONG)> m_hook;
  std::atomic<bool> m_silent{false};
  std::atomic<bool> m_stop{false};
  DWORD m_classCookies[2] = {0, 0};
  std::thread m_lines;
};

}  // namespace adjusttest
