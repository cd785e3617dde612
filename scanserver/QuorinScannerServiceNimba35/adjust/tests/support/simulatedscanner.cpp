/*
 * Simulates a line scanner closely enough for an adjuster to run against it without hardware. The
 * constructor hangs a laser, a sensor, a calibration, a module and a CCoMCaptureStore on a fake
 * scanner control and registers class objects, so that creation by ProgID reaches them. A thread
 * then feeds lines into the store while it holds a capture run, computing each from the current
 * laser intensity or from a centre function that also gets the sensor's width. Settings made by
 * the code under test thus come back as measured lines. Tests steer it through hooks and the
 * public fields of the parts.
 */
#include "scanserver/QuorinScannerServiceNimba35/adjust/tests/support/simulatedscanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "platform/com/classfactory.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

namespace adjusttest {
namespace {

// Hands out one object for every creation of its class.
class SingleObjectFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(SingleObjectFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return make(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  // Decides what a creation yields: the scanner control's function returns the one shared object,
  // while the capture run's makes a new object each time.
  std::function<HRESULT(REFIID, void**)> make;
};

DWORD RegisterClass(const CLSID& clsid, const char16_t* progId,
                    std::function<HRESULT(REFIID, void**)> make) {
  CComObjectNoLock<SingleObjectFactory>* factory = nullptr;
  CComObjectNoLock<SingleObjectFactory>::CreateInstance(&factory);
  // Set before the registration, because a creation may come from another thread as soon as the
  // class object is known.
  factory->make = std::move(make);
  // CreateInstance returns the object with no reference counted. This takes the first one, and the
  // registration holds its own, which keeps the factory alive until the cookie is revoked.
  CComPtr<IUnknown> held(factory->GetUnknown());
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(clsid, held, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The ProgID stays registered for the rest of the test program.
  static std::mutex mutex;
  static std::set<std::u16string> registered;
  std::lock_guard lock(mutex);
  // The insert succeeds only for the first scanner using a ProgID; later ones register just their
  // class object under the same CLSID.
  if (registered.insert(progId).second) {
    platform::ClassRegistration entry{&clsid, progId, nullptr, u"Test class", u"free"};
    EXPECT_EQ(platform::RegisterClassEntries(entry, platform::ThisModule(),
                                             platform::ServerKind::InprocServer),
              S_OK);
  }
  return cookie;
}

constexpr CLSID kTestScannerControlClsid = {
    0x1D0C7E52, 0x8A31, 0x4C1B, {0x9E, 0x44, 0x25, 0x6B, 0x0F, 0x7A, 0x31, 0xC8}};

}  // namespace

HRESULT SimLaser::put_Intensity(LONG value) {
  // Both limits are themselves allowed. A refused value changes nothing and fires no event; an
  // accepted one is stored first, so a listener that reads back sees it.
  if (value < low || value > high) return E_INVALIDARG;
  intensity = value;
  FireDispatch(1, {variantarg::Long(value)});
  return S_OK;
}
HRESULT SimLaser::get_Intensity(LONG* value) {
  *value = intensity;
  return S_OK;
}
HRESULT SimLaser::put_HighLimit(LONG limit) {
  // The current intensity is not clamped to a new limit; only the next put_Intensity is measured
  // against it.
  high = limit;
  return S_OK;
}
HRESULT SimLaser::get_HighLimit(LONG* limit) {
  *limit = high;
  return S_OK;
}
HRESULT SimLaser::put_LowLimit(LONG limit) {
  low = limit;
  return S_OK;
}
HRESULT SimLaser::get_LowLimit(LONG* limit) {
  *limit = low;
  return S_OK;
}
HRESULT SimLaser::EnableAllChannelMode() {
  channelMode = 7;
  return S_OK;
}
HRESULT SimLaser::EnableSingleChannelMode(LONG mask) {
  channelMode = mask;
  return S_OK;
}
HRESULT SimLaser::GetChannelMode(LONG* mask) {
  *mask = channelMode;
  return S_OK;
}

HRESULT SimSensor::SetIntegrationLines(USHORT lines) {
  // A refusal returns before anything is recorded, so Widths() lists accepted settings only. The
  // lock covers just the list and is free again when the event fires, so a handler may call
  // Widths().
  if (refusedWidth == 0 || refusedWidth == lines) return E_FAIL;
  {
    std::lock_guard lock(m_mutex);
    m_widths.push_back(lines);
  }
  integrationLines = lines;
  FireDispatch(DISPID_OnSettingChanged,
               {variantarg::Long(M_KeskDSC_INTEGRATION_LINES), variantarg::Long(lines)});
  return S_OK;
}
std::vector<LONG> SimSensor::Widths() {
  std::lock_guard lock(m_mutex);
  return m_widths;
}
HRESULT SimSensor::GetIntegrationLines(USHORT* lines) {
  *lines = integrationLines;
  return S_OK;
}
HRESULT SimSensor::GetIntegrationTime(ULONG* microseconds) {
  *microseconds = 10u * integrationLines;
  return S_OK;
}
HRESULT SimSensor::CalculateExposurePercentage(ULONG microseconds, double* percentage) {
  *percentage = microseconds / 10.0;
  return S_OK;
}
HRESULT SimSensor::CalculateLaserPowerPercentage(USHORT power, double* percentage) {
  // Noted before the refusal, so a test can see which power was asked for even when the call
  // fails.
  askedPower = power;
  if (FAILED(refusedPower)) return refusedPower;
  *percentage = power * 100.0 / 4095;
  return S_OK;
}

// The field is 100 wide and 100 high. MakeLines puts its points at height 100 and at most 45 from
// the middle, so those beside the centre are inside the field too.
HRESULT SimCalibration::GetPreferredFOV2DCenteredChannel(LONG, double* minX, double* maxX, double* minZ,
                                                         double* maxZ) {
  *minX = -50;
  *maxX = 50;
  *minZ = 50;
  *maxZ = 150;
  return S_OK;
}

HRESULT SimSensor::SetDLPCEnabled(VARIANT_BOOL enabled) {
  dlpc = enabled != VARIANT_FALSE;
  return S_OK;
}
HRESULT SimSensor::GetDLPCEnabled(VARIANT_BOOL* enabled) {
  *enabled = dlpc ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SimModule::GetScanner(IUnknown** scanner) {
  *scanner = sensor;
  sensor->AddRef();
  return S_OK;
}
HRESULT SimModule::GetLaser(IUnknown** result) {
  *result = laser;
  laser->AddRef();
  return S_OK;
}

SimulatedScanner::SimulatedScanner(std::vector<LONG> thresholds)
    : m_thresholds(std::move(thresholds)) {
  m_control = FakeScannerControl::Make(m_controlHolder);
  CComObject<CCoMCaptureStore>* store = nullptr;
  CComObject<CCoMCaptureStore>::CreateInstance(&store);
  store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&m_control->store));
  CComObject<SimLaser>* laser = nullptr;
  CComObject<SimLaser>::CreateInstance(&laser);
  // The plain pointer gives access to the simulator's fields; m_laserHolder owns the object. The
  // sensor is kept in the same way.
  m_laser = laser;
  laser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_laserHolder));
  laser->QueryInterface(IID_DILaser, reinterpret_cast<void**>(&m_control->laser));
  CComObject<SimSensor>* sensor = nullptr;
  CComObject<SimSensor>::CreateInstance(&sensor);
  m_sensor = sensor;
  sensor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_sensorHolder));
  CComObject<SimModule>* module = nullptr;
  CComObject<SimModule>::CreateInstance(&module);
  module->sensor = m_sensorHolder;
  module->laser = m_laserHolder;
  CComObject<SimCalibration>* calibration = nullptr;
  CComObject<SimCalibration>::CreateInstance(&calibration);
  CComPtr<DIFOVCalibration2> fov;
  calibration->QueryInterface(IID_DIFOVCalibration2, reinterpret_cast<void**>(&fov));
  m_control->calibration = fov;
  m_control->module = nullptr;
  m_control->moduleHolder.Release();
  module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_control->moduleHolder));
  // The function captures this scanner, so the destructor has to revoke the class before the
  // object is gone.
  m_classCookies[0] = RegisterClass(kTestScannerControlClsid, kScannerControlProgId,
                                    [this](REFIID riid, void** object) {
                                      return m_controlHolder->QueryInterface(riid, object);
                                    });
  m_classCookies[1] = RegisterClass(CLSID_CoMCaptureRun, kCaptureRunProgId, [](REFIID riid, void** object) {
    return CCoMCaptureRun::_CreatorClass::CreateInstance(nullptr, riid, object);
  });
  // Started last, because the thread uses the store, the laser, the sensor and the thresholds at
  // once. There must be at least one threshold, as their number is the number of channels and the
  // divisor of the channel rotation.
  m_lines = std::thread([this] { MakeLines(); });
}

SimulatedScanner::~SimulatedScanner() {
  // The thread is stopped and joined first, so no line is being made while the classes are revoked
  // and the store is released.
  m_stop = true;
  m_lines.join();
  for (DWORD cookie : m_classCookies) CoRevokeClassObject(cookie);
  m_control->store.Release();
  m_control->laser.Release();
}

void SimulatedScanner::SetEmulated() {
  CComObject<SimEmulator>* emulator = nullptr;
  CComObject<SimEmulator>::CreateInstance(&emulator);
  emulator->QueryInterface(IID_DIFrameGrabber, reinterpret_cast<void**>(&m_control->frameGrabber));
}

void SimulatedScanner::SetForeignModule() {
  CComObject<SimEmulator>* foreign = nullptr;
  CComObject<SimEmulator>::CreateInstance(&foreign);
  // Only the module goes; the scanner's own holders keep laser and sensor alive, so tests can
  // still read them afterwards.
  m_control->moduleHolder.Release();
  foreign->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_control->moduleHolder));
}

void SimulatedScanner::FollowWidth(std::function<SimCentre(LONG, LONG)> centre) {
  std::lock_guard lock(m_hookMutex);
  m_centre = std::move(centre);
}

void SimulatedScanner::OnLine(std::function<void(LONG)> hook) {
  std::lock_guard lock(m_hookMutex);
  m_hook = std::move(hook);
}

void SimulatedScanner::MakeLines() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CComPtr<DICaptureStoreD> feed;
  m_control->store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
  LONG channel = 0;
  while (!m_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LONG runs = 0;
    feed->GetNumCaptureRun(&runs);
    if (runs == 0 || m_silent) continue;
    // Read once per line, so the hook, the centre function and the peak work with the same value
    // even if the laser changes meanwhile.
    const LONG intensity = m_laser->intensity;
    std::function<SimCentre(LONG, LONG)> centre;
    {
      std::lock_guard lock(m_hookMutex);
      // The hook runs under the lock, so a replaced hook is no longer running when OnLine returns.
      // The centre function is copied and called unlocked, so an old one may still finish a line
      // after FollowWidth.
      if (m_hook) m_hook(intensity);
      centre = m_centre;
    }
    std::vector<double> values(20, 30.0);
    std::vector<double> points;
    if (centre) {
      // Unsaturated points of 100 in the centre, as many saturated ones when the centre
      // saturates, and saturated points beside the centre that must not count.
      const SimCentre shown = centre(m_sensor->integrationLines, intensity);
      values.assign(static_cast<size_t>(shown.points), 100.0);
      // SimCentre{100, true} gives 100 values of 100 and 100 of 255. With no points but
      // saturation, the maximum still yields one saturated value.
      values.resize(values.size() + (shown.saturated ? std::max<LONG>(shown.points, 1) : 0), 255.0);
      for (size_t i = 0; i < values.size(); ++i) {
        // Spreads the centre evenly from -20 to just below 20: 200 values lie 0.2 apart and end at
        // 19.8. Each value needs three coordinates in the same order.
        points.insert(points.end(), {-20.0 + 40.0 * static_cast<double>(i) / static_cast<double>(values.size()), 0.0, 100.0});
      }
      for (double x : {-45.0, -30.0, 30.0, 45.0}) {
        // These 200 saturated values are in each line, even with a dark centre, so counting the
        // whole line would spoil the expected results.
        for (int i = 0; i < 50; ++i) {
          values.push_back(255.0);
          points.insert(points.end(), {x, 0.0, 100.0});
        }
      }
    } else {
      // The brightest points of a line follow the intensity; from the threshold up they clip.
      const double peak = 255.0 * intensity / m_thresholds[channel];
      // With threshold 50, intensity 25 gives 127.5, 50 gives 255, and 60 would give 306 but is
      // cut to 255. Four of the 20 values change; the others stay at 30.
      for (size_t i = 8; i < 12; ++i) values[i] = std::min(255.0, peak);
    }
    // The number rises with each line over all channels; rounds skipped for want of a run use
    // none.
    feed->AddDataElement(FakeLine::Make(++m_control->counter->current, channel, 1, false, values, points));
    channel = (channel + 1) % static_cast<LONG>(m_thresholds.size());
  }
  // Released by hand because the destructor would run only after CoUninitialize.
  feed.Release();
  CoUninitialize();
}

}  // namespace adjusttest
