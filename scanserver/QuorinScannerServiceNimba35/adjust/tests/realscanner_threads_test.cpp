// Both auto-adjusters on the real line-scanner library, as the service runs them: the scanner
// module and its sensor device, connected on loopback to the controller simulator rendering the
// plane scene's laser line at the laser power and exposure it was set to, feed the service's
// capture store; the adjusters reach them through the service's scanner control. What they
// find follows from the scene's intensity model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/core/tests/support/comclass.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/KeskDscanner/objects/tests/support/loopbackcontroller.h"
#include "scanserver/KeskDscanner/switches/ccomframecounterkeskd.h"
#include "scanserver/KeskDscanner/switches/ccompowerswitchkeskd.h"
#include "scanserver/KeskDscanner/switches/ccomsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/switches/ccomtriggerswitchkeskd.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterintensity.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterrsw.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/interfaces/testing/lifetickresponder.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_image_source.h"

namespace {

using comtestsupport::ClassRegistration;
using comtestsupport::Maker;

using servicetest::Responder;

// The scene's frames as the line scanner's sensor sends them, all at the scene time t (the
// scene stands still, so its line is traced once), with the laser power and integration lines
// each was rendered at.
class SensorFrames : public scansim::ImageSource {
 public:
  SensorFrames(std::shared_ptr<const scene::Scene> scene, double t)
      : m_source(std::move(scene), [t] { return t; }) {}
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    m_source.Render(frame, block);
    std::lock_guard lock(m_mutex);
    m_frames.push_back({frame.laserPower, frame.integrationLines});
  }
  struct Settings {
    std::uint16_t laserPower, integrationLines;
  };
  std::vector<Settings> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }

 private:
  scene::SceneImageSource m_source;
  std::mutex m_mutex;
  std::vector<Settings> m_frames;
};

// Sets a bool value below the scanner service key, as the service's settings are kept.
void SetServiceBool(const TCHAR* subKey, const TCHAR* name, bool value) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + subKey);
  registry.SetRootKey(1);
  registry.WriteBool(name, value);
}

// The errors of the calling thread's error information, innermost first.
std::string Errors() { return ::testing::PrintToString(objtest::ErrorInfoNames()); }

// How the brightest tenth of the scene's line shows at a laser power and exposure, which is
// what both adjusters judge a line by: those columns have their centre on a pixel row, so they
// peak at the background plus the line's peak, give or take one and a half times the pixel
// noise; they are surely below the sensor's clip at 255, surely clipped, or either.
struct Shown {
  bool clear = false, clipped = false;
};
Shown LineAt(const scene::ScannerModel& m, std::uint16_t power, std::uint16_t lines) {
  const double brightest = m.background + m.PeakAt(power, lines), margin = 1.5 * m.noise;
  return {brightest + margin < 254.5, brightest - margin >= 254.5};
}

// The results the intensity bisection can reach from lo and hi when a candidate that is
// surely clear is judged unsaturated, one surely clipped saturated, and any other either.
void Bisections(LONG lo, LONG hi, LONG low, const std::function<Shown(LONG)>& shown, std::set<LONG>& results) {
  if (lo == hi) {
    results.insert(lo);
    return;
  }
  const LONG mid = lo + (hi - lo + 1) / 2;
  const Shown s = shown(mid);
  if (!s.clear) Bisections(lo, std::max(low, mid - 1), low, shown, results);
  if (!s.clipped) Bisections(mid, hi, low, shown, results);
}

// The widths the rolling-shutter search can end at after its first probe: a clear width keeps
// its unclipped central points and is accepted, a clipped one is saturated without gaining
// points and is rejected; widths 2 and 3 are tried, then the search bisects towards 45.
void Widths(LONG current, LONG upper, bool bisect, const std::function<Shown(LONG)>& shown,
            std::set<LONG>& results) {
  if (current == upper) {
    results.insert(current);
    return;
  }
  const LONG next = bisect ? (upper + current + 1) / 2 : current + 1;
  const Shown s = shown(next);
  if (!s.clipped) Widths(next, upper, bisect || next > 2, shown, results);
  if (!s.clear) {
    if (bisect) {
      Widths(current, std::max<LONG>(1, next - 1), bisect, shown, results);
    } else {
      Widths(next - 1, next - 1, bisect, shown, results);
    }
  }
}

// The class T made as its class object makes it.
template <class T>
Maker ClassOf() {
  return [](REFIID riid, void** object) { return T::_CreatorClass::CreateInstance(nullptr, riid, object); };
}

class RealScanner : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    scene = std::make_shared<const scene::Scene>(*scene::Scene::Named("plane"));
    const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/Configuration";
    std::filesystem::create_directories(folder);
    const std::string calibration = folder + "/scene.cal", configuration = folder + "/ScannerService.cfg";
    ASSERT_TRUE(scene::WriteCalibration(*scene, MString(calibration.c_str())));
    ASSERT_TRUE(scene::WriteServiceConfiguration(MString(configuration.c_str()), _T("scene.cal")));
    objtest::NameConfigurationFile(configuration);
    std::ifstream in(calibration, std::ios::binary);
    scansim::Bytes map(std::istreambuf_iterator<char>(in), {});
    auto recording = std::make_unique<SensorFrames>(scene, scene->duration() / 2);
    source = recording.get();
    // The adjusters judge lines of frames from the third after a change on, and give up on a
    // line that has not come within two seconds. The stripe filter holds nine frames back, so
    // through it that needs twelve frames within the two seconds, a pace that the road cannot
    // keep under the sanitizers on a loaded machine; the filter only smooths the line's rows,
    // which neither adjuster looks at, so the lines skip it and come three frames after a
    // change. Five frames a second keep that well inside the adjusters' waits with little work
    // per second, so a loaded machine keeps the pace.
    SetServiceBool(_T("Scanner Service\\Conversion"), _T("Bypass filter"), true);
    scansim::SimulatorOptions options;
    options.imagesPerSecond = 5;
    simulator = std::make_unique<scansim::ScanControllerSimulator>(options, std::move(recording));
    simulator->WithModel([&](scansim::ControllerModel& model) { model.PutFile("/settings/calmap.scm", map); });
    std::string reason;
    ASSERT_TRUE(simulator->Start(&reason)) << reason;
    Serve();
    ASSERT_EQ(CCoMScannerControl::CreateInstance(&service), S_OK);
    CComObject<Responder>* responder = nullptr;
    CComObject<Responder>::CreateInstance(&responder);
    CComPtr<IUnknown> held(responder->GetUnknown());
    ASSERT_EQ(service->Initialise(held), S_OK) << Errors();
    CComPtr<DIScannerControlD> control;
    ASSERT_EQ(service->QueryInterface(IID_DIScannerControlD, reinterpret_cast<void**>(&control)), S_OK);
    CComPtr<IUnknown> module;
    ASSERT_EQ(control->GetScannerModule(&module), S_OK);
    CComPtr<DICoMScannerModuleKeskD> keskD;
    ASSERT_EQ(module->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&keskD)), S_OK);
    CComPtr<IUnknown> sensor;
    ASSERT_EQ(keskD->GetScanner(&sensor), S_OK);
    ASSERT_EQ(sensor->QueryInterface(IID_DICoKeskDControl, reinterpret_cast<void**>(&sensorControl)), S_OK);
    ASSERT_EQ(sensorControl->Connect(nullptr), S_OK) << Errors();
    ASSERT_EQ(sensor->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)), S_OK);
    NarrowToTheLine();
    if (HasFatalFailure()) return;
    CComPtr<DICoMScannerControl> scannerControl;
    service->QueryInterface(IID_DICoMScannerControl, reinterpret_cast<void**>(&scannerControl));
    ASSERT_EQ(scannerControl->GetLaser(&laser), S_OK);
    ASSERT_NE(laser, nullptr);
  }
  void TearDown() override {
    laser.Release();
    capture.Release();
    if (sensorControl) sensorControl->Disconnect();
    sensorControl.Release();
    service.Release();
    classes.clear();
    if (simulator) simulator->Stop();
    CoUninitialize();
  }

  // The video window only as wide as the sensor columns the line lies in, whole rows high: the
  // lines keep every point while a frame's pixels, sent, copied and searched, shrink to a
  // sliver, so the frames keep their pace under the sanitizers. A sensor column is a row of the
  // scene's image.
  void NarrowToTheLine() {
    constexpr int kMargin = 32;  // sensor columns either side: the line's profile and more
    double first = scene->scanner().rows, last = 0;
    for (const scene::LinePoint& p : scene->LaserLine(scene->duration() / 2)) {
      first = std::min(first, p.row);
      last = std::max(last, p.row);
    }
    ASSERT_LE(first, last) << "the camera must see the line";
    // The sensor takes a window that starts on an even column other than 0 and is of even width.
    const int x1 = std::max(2, static_cast<int>(first) - kMargin) & ~1;
    const int x2 = x1 + ((static_cast<int>(last) + kMargin - x1 + 2) & ~1) - 1;
    ASSERT_EQ(capture->SetVideoWindow(static_cast<USHORT>(x1), 0, static_cast<USHORT>(x2), 1023), S_OK)
        << Errors();
  }

  // The driver's classes and the service's, as the service's process serves them; the sensor
  // device is made pointing at the simulator.
  void Serve() {
    auto serve = [this](const CLSID& clsid, const char16_t* progId, Maker make) {
      classes.push_back(std::make_unique<ClassRegistration>(clsid, std::move(make), progId, CLSCTX_INPROC_SERVER));
    };
    scansim::ScanControllerSimulator* controller = simulator.get();
    serve(CLSID_CoKeskD, kKeskDProgId, [controller](REFIID riid, void** object) {
      CComObject<CCoKeskD>* sensor = nullptr;
      HRESULT hr = CComObject<CCoKeskD>::CreateInstance(&sensor);
      if (FAILED(hr)) return hr;
      CComPtr<IUnknown> held(sensor->GetUnknown());
      objtest::PointAtSimulator(*sensor, *controller);
      return held->QueryInterface(riid, object);
    });
    serve(CLSID_CoMScannerModuleKeskD, u"Quorin.KeskDscanner.ScannerModuleKeskD.3",
          ClassOf<CCoMScannerModuleKeskD>());
    serve(CLSID_CoMTriggerSwitchKeskD, kTriggerSwitchKeskDProgId, ClassOf<CCoMTriggerSwitchKeskD>());
    serve(CLSID_CoMPowerSwitchKeskD, kPowerSwitchKeskDProgId, ClassOf<CCoMPowerSwitchKeskD>());
    serve(CLSID_CoMFOVCalibrationKeskD, kFOVCalibrationKeskDProgId, ClassOf<CCoMFOVCalibrationKeskD>());
    serve(CLSID_CoMFrameCounterKeskD, kFrameCounterKeskDProgId, ClassOf<CCoMFrameCounterKeskD>());
    serve(CLSID_CoMSettingsProfileKeskD, kSettingsProfileKeskDProgId, ClassOf<CCoMSettingsProfileKeskD>());
    serve(CLSID_CoMLaserKeskD, kLaserKeskDProgId, ClassOf<CCoMLaserKeskD>());
    serve(CLSID_CoMLaserKeskD2, kLaserKeskD2ProgId, ClassOf<CCoMLaserKeskD2>());
    serve(CLSID_CoMScannerImageM, kScannerImageMProgId, ClassOf<CCoMScannerImageM>());
    serve(CLSID_CoMScannerLineKeskD, kScannerLineKeskDProgId, ClassOf<CCoMScannerLineKeskD>());
    serve(CLSID_CoMScannerControl, kScannerControlProgId, ClassOf<CCoMScannerControl>());
    serve(CLSID_CoMCaptureRun, kCaptureRunProgId, ClassOf<CCoMCaptureRun>());
  }

  std::shared_ptr<const scene::Scene> scene;
  SensorFrames* source = nullptr;
  std::unique_ptr<scansim::ScanControllerSimulator> simulator;
  std::vector<std::unique_ptr<ClassRegistration>> classes;
  CComPtr<DIScannerService> service;
  CComPtr<DICoKeskDControl> sensorControl;
  CComPtr<DICoKeskDstsCapture> capture;
  CComPtr<DILaser> laser;
};

TEST_F(RealScanner, TheIntensityBisectionEndsAtTheHighestIntensityBelowTheClip) {
  constexpr USHORT kLines = 20;
  ASSERT_EQ(capture->SetIntegrationLines(kLines), S_OK);
  LONG start = -1, low = -1, high = -1;
  ASSERT_EQ(laser->get_Intensity(&start), S_OK);
  ASSERT_EQ(laser->get_LowLimit(&low), S_OK);
  ASSERT_EQ(laser->get_HighLimit(&high), S_OK);
  const scene::ScannerModel& model = scene->scanner();
  // The driver's laser power is its intensity times 64.
  auto shown = [&](LONG intensity) { return LineAt(model, static_cast<std::uint16_t>(intensity * 64), kLines); };
  std::set<LONG> expected;
  const Shown atStart = shown(start);
  if (!atStart.clear) Bisections(low, std::max(low, start - 1), low, shown, expected);
  if (!atStart.clipped) Bisections(start, high, low, shown, expected);
  ASSERT_LE(expected.size(), 2u) << "the scene must decide the search";
  ASSERT_GT(*expected.begin(), low) << "the clip must lie inside the laser's range";
  ASSERT_LT(*expected.rbegin(), high);

  CComPtr<DIAutoAdjusterIntensity> adjuster;
  ASSERT_EQ(CCoMAutoAdjusterIntensity::_CreatorClass::CreateInstance(nullptr, IID_DIAutoAdjusterIntensity,
                                                                     reinterpret_cast<void**>(&adjuster)),
            S_OK);
  ASSERT_EQ(adjuster->Run(0), S_OK);
  LONG optimal = -1;
  ASSERT_EQ(adjuster->GetOptimalIntensity(&optimal), S_OK);
  EXPECT_TRUE(expected.count(optimal)) << optimal << ", expected " << *expected.begin() << " or "
                                       << *expected.rbegin();
  LONG now = -1;
  EXPECT_EQ(laser->get_Intensity(&now), S_OK);
  EXPECT_EQ(now, optimal) << "the laser is left at the optimum";
  double percentage = -1;
  EXPECT_EQ(adjuster->GetOptimalLaserPowerPercentage(&percentage), S_OK);
  EXPECT_GT(percentage, 0.0);
  EXPECT_LE(percentage, 100.0);
}

TEST_F(RealScanner, TheRollingShutterSearchEndsAtTheWidestWidthBelowTheClip) {
  LONG before = -1;
  ASSERT_EQ(laser->get_Intensity(&before), S_OK);
  CComPtr<DIAutoAdjusterRSW> adjuster;
  ASSERT_EQ(CCoMAutoAdjusterRSW::_CreatorClass::CreateInstance(nullptr, IID_DIAutoAdjusterRSW,
                                                               reinterpret_cast<void**>(&adjuster)),
            S_OK);
  ASSERT_EQ(adjuster->Run(0), S_OK);
  LONG width = -1;
  ASSERT_EQ(adjuster->OptimalRollingShutterWidth(&width), S_OK);

  // The probes run at intensity 50, or at 63 when the narrowest width showed no unclipped
  // central point; from width 2 on, every frame has the one laser power.
  std::set<std::uint16_t> powers;
  for (const SensorFrames::Settings& f : source->Frames()) {
    if (f.integrationLines >= 2 && f.laserPower != 0) powers.insert(f.laserPower);
  }
  ASSERT_EQ(powers.size(), 1u);
  const std::uint16_t power = *powers.begin();
  EXPECT_TRUE(power == 50 * 64 || power == 63 * 64) << power;
  const scene::ScannerModel& model = scene->scanner();
  std::set<LONG> expected;
  Widths(1, 45, false, [&](LONG w) { return LineAt(model, power, static_cast<std::uint16_t>(w)); }, expected);
  ASSERT_LE(expected.size(), 2u) << "the scene must decide the search";
  ASSERT_GT(*expected.begin(), 3) << "the search must reach its bisection";
  ASSERT_LT(*expected.rbegin(), 45);
  EXPECT_TRUE(expected.count(width)) << width << ", expected " << *expected.begin() << " or "
                                     << *expected.rbegin();

  USHORT lines = 0;
  EXPECT_EQ(capture->GetIntegrationLines(&lines), S_OK);
  EXPECT_EQ(lines, width) << "the sensor is left at the width found";
  CComPtr<DIAutoAdjusterExposureTime> exposure;
  ASSERT_EQ(adjuster->QueryInterface(IID_DIAutoAdjusterExposureTime, reinterpret_cast<void**>(&exposure)), S_OK);
  LONG time = 0;
  EXPECT_EQ(exposure->GetOptimalExposureTime(&time), S_OK);
  ULONG sensorTime = 0;
  EXPECT_EQ(capture->GetIntegrationTime(&sensorTime), S_OK);
  EXPECT_EQ(static_cast<ULONG>(time), sensorTime);
  LONG after = -1;
  EXPECT_EQ(laser->get_Intensity(&after), S_OK);
  EXPECT_EQ(after, before) << "the laser intensity is put back";
}

}  // namespace
