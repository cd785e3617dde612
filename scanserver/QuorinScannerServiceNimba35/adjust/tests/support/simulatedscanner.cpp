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

  std::function<HRESULT(REFIID, void**)> make;
};

DWORD RegisterClass(const CLSID& clsid, const char16_t* progId,
                    std::function<HRESULT(REFIID, void**)> make) {
  CComObjectNoLock<SingleObjectFactory>* factory = nullptr;
  CComObjectNoLock<SingleObjectFactory>::CreateInstance(&factory);
  factory->make = std::move(make);
  CComPtr<IUnknown> held(factory->GetUnknown());
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(clsid, held, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The ProgID stays registered for the rest of the test program.
  static std::mutex mutex;
  static std::set<std::u16string> registered;
  std::lock_guard lock(mutex);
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
  if (value < low || value > high) return E_INVALIDARG;
  intensity = value;
  FireDispatch(1, {LongArgument(value)});
  return S_OK;
}
HRESULT SimLaser::get_Intensity(LONG* value) {
  *value = intensity;
  return S_OK;
}
HRESULT SimLaser::put_HighLimit(LONG limit) {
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

SimulatedScanner::SimulatedScanner(std::vector<LONG> thresholds)
    : m_thresholds(std::move(thresholds)) {
  m_control = FakeScannerControl::Make(m_controlHolder);
  CComObject<CCoMCaptureStore>* store = nullptr;
  CComObject<CCoMCaptureStore>::CreateInstance(&store);
  store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&m_control->store));
  CComObject<SimLaser>* laser = nullptr;
  CComObject<SimLaser>::CreateInstance(&laser);
  m_laser = laser;
  laser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_laserHolder));
  m_control->laser = m_laserHolder;
  CComObject<SimSensor>* sensor = nullptr;
  CComObject<SimSensor>::CreateInstance(&sensor);
  m_sensor = sensor;
  CComObject<SimModule>* module = nullptr;
  CComObject<SimModule>::CreateInstance(&module);
  sensor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&module->sensor));
  m_control->module = nullptr;
  m_control->moduleHolder.Release();
  module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_control->moduleHolder));
  m_classCookies[0] = RegisterClass(kTestScannerControlClsid, kScannerControlProgId,
                                    [this](REFIID riid, void** object) {
                                      return m_controlHolder->QueryInterface(riid, object);
                                    });
  m_classCookies[1] = RegisterClass(CLSID_CoMCaptureRun, kCaptureRunProgId, [](REFIID riid, void** object) {
    return CCoMCaptureRun::_CreatorClass::CreateInstance(nullptr, riid, object);
  });
  m_lines = std::thread([this] { MakeLines(); });
}

SimulatedScanner::~SimulatedScanner() {
  m_stop = true;
  m_lines.join();
  for (DWORD cookie : m_classCookies) CoRevokeClassObject(cookie);
  m_control->store.Release();
  m_control->laser.Release();
}

void SimulatedScanner::SetEmulated() {
  CComObject<SimEmulator>* emulator = nullptr;
  CComObject<SimEmulator>::CreateInstance(&emulator);
  emulator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_control->frameGrabber));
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
    const LONG intensity = m_laser->intensity;
    {
      std::lock_guard lock(m_hookMutex);
      if (m_hook) m_hook(intensity);
    }
    // The brightest points of a line follow the intensity; from the threshold up they clip.
    const double peak = 255.0 * intensity / m_thresholds[channel];
    std::vector<double> values(20, 30.0);
    for (size_t i = 8; i < 12; ++i) values[i] = std::min(255.0, peak);
    feed->AddDataElement(FakeLine::Make(++m_control->counter->current, channel, 1, false, values));
    channel = (channel + 1) % static_cast<LONG>(m_thresholds.size());
  }
  feed.Release();
  CoUninitialize();
}

}  // namespace adjusttest
