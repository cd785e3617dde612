// A simulated scanner for the adjusters: the service's own capture store and capture runs
// behind a scanner control double, both made by their ProgIDs, a laser whose line saturates
// from a threshold intensity up, and a thread that makes a scan line every millisecond while
// a run is registered.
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
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"
#include "scanserver/interfaces/scannerservice.h"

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
  HRESULT IncreaseIntensity(LONG) override { return E_NOTIMPL; }
  HRESULT DecreaseIntensity(LONG) override { return E_NOTIMPL; }
  HRESULT SetIntensityChannel(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetIntensityChannel(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT IncreaseIntensityChannel(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT DecreaseIntensityChannel(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT EnableAllChannelMode() override;
  HRESULT EnableSingleChannelMode(LONG channelMask) override;
  HRESULT GetChannelMode(LONG* channelMask) override;
  HRESULT GetExposureTime(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetExposureTime(LONG, LONG) override { return E_NOTIMPL; }

  std::atomic<LONG> intensity{0};
  std::atomic<LONG> low{0};
  std::atomic<LONG> high{63};
  std::atomic<LONG> channelMode{1};
};

// A frame grabber that says it is the emulator.
class SimEmulator : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  BEGIN_COM_MAP(SimEmulator)
    COM_INTERFACE_ENTRY_IID(IID_ICoMFrameEmulator, IUnknown)
  END_COM_MAP()
};

class SimulatedScanner {
 public:
  // Lines of channel c saturate from threshold[c] up.
  explicit SimulatedScanner(std::vector<LONG> thresholds = {40});
  ~SimulatedScanner();
  SimulatedScanner(const SimulatedScanner&) = delete;
  SimulatedScanner& operator=(const SimulatedScanner&) = delete;

  SimLaser& Laser() { return *m_laser; }
  FakeScannerControl& Control() { return *m_control; }
  DICoMCaptureStore* Store() { return m_control->store; }
  void SetEmulated();
  // No lines any more (the scanner goes silent).
  void Silence() { m_silent = true; }
  // Called by the line thread before each line, with the laser's intensity.
  void OnLine(std::function<void(LONG intensity)> hook);

 private:
  void MakeLines();

  CComPtr<DICoMScannerControl> m_controlHolder;
  FakeScannerControl* m_control = nullptr;
  CComPtr<IUnknown> m_laserHolder;
  SimLaser* m_laser = nullptr;
  std::vector<LONG> m_thresholds;
  std::mutex m_hookMutex;
  std::function<void(LONG)> m_hook;
  std::atomic<bool> m_silent{false};
  std::atomic<bool> m_stop{false};
  DWORD m_classCookies[2] = {0, 0};
  std::thread m_lines;
};

}  // namespace adjusttest
