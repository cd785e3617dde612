// The measurement page's scanner access on the scanner's road: the API, the scanner service and
// the line-scanner driver registered as a client's machine has them, the scanner controller
// simulator on loopback rendering the scene. Initialised on the API's scanner calibration facet,
// it applies laser profiles (seen in the controller's command log), brings the scanner's
// tracking cycles, with its line on the scene's plane, to the page's preview and runs the
// scanner service's adjusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/KeskDScannerCtrls/stlasersettings.h"
#include "api/KeskDScannerCtrls/tests/multithreadedapartment.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/testing/stubs.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/scancontroller/sim_protocol.h"

using platform::ui::testing::PumpUntil;

namespace {

// A preview that counts the cycles it was set and keeps those with a scanner line: their field
// of view and scanner points.
class CountingPreview : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  struct Line {
    FieldOfView fieldOfView{};
    std::vector<ScanPoint2D> points;
  };

  BEGIN_COM_MAP(CountingPreview)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (dispid != DISPID_2DScanPreview_SetCycle || params->cArgs != 1 || params->rgvarg[0].vt != VT_UNKNOWN) {
      return DISP_E_MEMBERNOTFOUND;
    }
    CComQIPtr<ICycleScanning> cycle(params->rgvarg[0].punkVal);
    if (!cycle) return S_OK;
    ++cycles;
    Line line;
    ULONG length = 0, required = 0;
    cycle->GetScannerPoints(0, &length, nullptr, &required);
    line.points.resize(required);
    if (required > 0 && cycle->GetScannerPoints(required, &length, line.points.data(), &required) == S_OK &&
        cycle->GetFieldOfView(&line.fieldOfView) == S_OK) {
      line.points.resize(length);
      lines.push_back(std::move(line));
    }
    return S_OK;
  }
  int cycles = 0;
  std::vector<Line> lines;
};

// The largest distance from the scene's object of every `step`-th point of a scanner line (x and
// z in the laser plane), for the scanner's pose at scene time t.
double Farthest(const scene::Scene& scenery, double t, const std::vector<ScanPoint2D>& points,
                std::size_t step = 1) {
  const scene::Rigid pose = scenery.ScannerPose(t);
  double farthest = 0;
  for (std::size_t i = 0; i < points.size(); i += step) {
    const scene::Vec3 p{points[i].position[0], 0, points[i].position[1]};
    farthest = std::max(farthest, std::abs(scenery.object().SurfaceDistance(pose.Apply(p))));
  }
  return farthest;
}

// The scene time, in half milliseconds from `from` to `to`, at which the line lies closest to
// the object: the arm's pose when the frame was taken.
double TimeOfLine(const scene::Scene& scenery, const std::vector<ScanPoint2D>& points, double from,
                  double to) {
  const std::size_t step = std::max<std::size_t>(1, points.size() / 32);
  double best = from, nearest = HUGE_VAL;
  for (double t = from; t <= to; t += 0.0005) {
    const double distance = Farthest(scenery, t, points, step);
    if (distance < nearest) {
      nearest = distance;
      best = t;
    }
  }
  return best;
}

// The page: its window hands the posted tracking cycles to the access object.
class Page final : public stLaserSettingsPage {
 public:
  Page() {
    CComObject<CCoMKeskDMeasSettings>* settings = nullptr;
    EXPECT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&settings), S_OK);
    m_settings = settings;
    m_held = static_cast<IXmlBstrSerializable*>(settings);
    CComObject<CountingPreview>* preview = nullptr;
    EXPECT_EQ(CComObject<CountingPreview>::CreateInstance(&preview), S_OK);
    m_preview = preview;
    m_previewHeld = preview;
    static const bool registered = [] {
      WNDCLASSEXW page{sizeof(WNDCLASSEXW), 0, Proc, 0, 0, nullptr, nullptr, nullptr, nullptr,
                       nullptr, u"LaserRoadPage", nullptr};
      return RegisterClassExW(&page) != 0;
    }();
    EXPECT_TRUE(registered);
    m_window = CreateWindowExW(0, u"LaserRoadPage", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Page() { DestroyWindow(m_window); }

  CCoMKeskDMeasSettings* GetKeskDMeasurementSettings() override { return m_settings; }
  HWND GetPageWindow() override { return m_window; }
  IDispatch* GetScanPreview() override { return m_preview; }

  stLaserSettings access{this};
  int Cycles() const { return m_preview->cycles; }
  const std::vector<CountingPreview::Line>& Lines() const { return m_preview->lines; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kTrackingCycleMessage && page) {
      page->access.ShowLatestTrackingCycle();
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }

  CCoMKeskDMeasSettings* m_settings = nullptr;
  CComPtr<IXmlBstrSerializable> m_held;
  CountingPreview* m_preview = nullptr;
  CComPtr<IDispatch> m_previewHeld;
  HWND m_window = nullptr;
};

class LaserSettingsOnTheRoad : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string reason;
    ASSERT_TRUE(scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                            QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                           &reason))
        << reason;
    profile = scan.Profile(&reason);
    ASSERT_TRUE(profile) << reason;
    ASSERT_TRUE(scan.Connect(profile, &reason)) << reason;
    page = std::make_unique<Page>();
  }
  void TearDown() override {
    page.reset();
    profile.Release();
    scan.Stop();
    CoUninitialize();
  }

  bool Initialise() {
    CComPtr<IUnknown> facet;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(scan.api()->CreateMeasurementFacet(IID_IMeasurementFacetScannerCalibration, &facet, &error), S_OK);
    const bool ready = page->access.Initialise(facet, &error);
    EXPECT_EQ(error, nullptr) << scene::ErrorText(error);
    return ready;
  }

  // The values of the laser power commands the controller received since `from`.
  std::vector<int> LaserPowers(std::size_t from) const {
    std::vector<int> powers;
    const auto commands = scan.road().controller().Commands();
    for (std::size_t i = from; i < commands.size(); ++i) {
      const auto& body = commands[i].body;
      if (commands[i].classId == scansim::id::kSetLaserPower && body.size() >= 2) {
        powers.push_back(body[0] << 8 | body[1]);
      }
    }
    return powers;
  }

  static MLaserProfileSettings Profile(double laserPower) {
    MLaserProfileSettings profile;
    profile.SetLaserPowerPercentage(laserPower);
    // 1% of the head's 10000 µs: the scene's reference exposure, at which the line neither
    // fades nor saturates.
    profile.SetExposurePercentage(1);
    profile.SetDLPCEnabled(false);
    return profile;
  }

  MultithreadedApartment apartment;
  std::shared_ptr<const scene::Scene> scenery =
      std::make_shared<scene::Scene>(*scene::Scene::Named("plane"));
  mutable scene::ApiScan scan{scenery, 10};
  CComPtr<IProfile> profile;
  std::unique_ptr<Page> page;
};

TEST_F(LaserSettingsOnTheRoad, AppliesProfilesAndShowsTheTrackingCyclesWhileReady) {
  ASSERT_TRUE(Initialise());
  EXPECT_TRUE(page->access.IsReady());
  EXPECT_TRUE(Initialise()) << "ready: true at once";

  const std::size_t before = scan.road().controller().Commands().size();
  ASSERT_TRUE(page->access.ApplyLaserProfile(Profile(100)));
  ASSERT_TRUE(page->access.ApplyLaserProfile(Profile(50)));
  const std::vector<int> powers = LaserPowers(before);
  ASSERT_EQ(powers.size(), 2u);
  EXPECT_GT(powers[0], 0);
  EXPECT_LE(std::abs(2 * powers[1] - powers[0]), 1) << "half the power: " << powers[0] << " " << powers[1];

  EXPECT_TRUE(PumpUntil([&] { return page->Cycles() >= 3; }, 30000))
      << "tracking cycles reach the preview: " << page->Cycles();

  page->access.Release();
  EXPECT_FALSE(page->access.IsReady());
  EXPECT_FALSE(page->access.ApplyLaserProfile(Profile(50)));
}

// The cycles that reach the preview carry the scanner's line: every point lies on the scene's
// plane for the arm's pose at some moment of the last seconds, inside the cycle's field of
// view, and the line has a point for nearly every sensor column the scene lights then.
TEST_F(LaserSettingsOnTheRoad, TheTrackingCyclesCarryTheScannersLineOnTheScenesPlane) {
  ASSERT_TRUE(Initialise());
  ASSERT_TRUE(page->access.ApplyLaserProfile(Profile(50)));
  ASSERT_TRUE(PumpUntil([&] { return page->Lines().size() >= 3; }, 30000))
      << "cycles with a scanner line reach the preview: " << page->Lines().size() << " of " << page->Cycles();
  const double now = scan.road().arm().Now();
  for (const CountingPreview::Line& line : page->Lines()) {
    const FieldOfView& fov = line.fieldOfView;
    EXPECT_GT(fov.width, 0);
    EXPECT_GT(fov.height, 0);
    for (const ScanPoint2D& point : line.points) {
      ASSERT_LE(std::abs(point.position[0] - fov.center[0]), fov.width / 2) << point.position[0];
      ASSERT_LE(std::abs(point.position[1] - fov.center[1]), fov.height / 2) << point.position[1];
    }
    const double t = TimeOfLine(*scenery, line.points, std::max(0.0, now - 6), now);
    EXPECT_LT(Farthest(*scenery, t, line.points), 0.1) << "on the plane at " << t << " s";
    const std::size_t lit = scenery->LaserLine(t).size();
    EXPECT_GT(lit, 900u) << "the plane crosses the sensor's columns";
    EXPECT_GE(line.points.size() + lit / 50, lit) << "a point in nearly every lit column";
    EXPECT_LE(line.points.size(), lit + lit / 50);
  }
}

TEST_F(LaserSettingsOnTheRoad, TheScannerServicesAdjustersGiveAPercentage) {
  ASSERT_TRUE(Initialise());
  double exposure = -1, power = -1;
  CString text;
  EXPECT_TRUE(page->access.DetectExposure(&exposure, &text)) << platform::Utf16ToUtf8(static_cast<const TCHAR*>(text));
  EXPECT_GE(exposure, 0);
  EXPECT_LE(exposure, 100);
  EXPECT_TRUE(page->access.DetectLaserPower(&power, &text)) << platform::Utf16ToUtf8(static_cast<const TCHAR*>(text));
  EXPECT_GE(power, 0);
  EXPECT_LE(power, 100);
}

TEST(LaserSettingsDetection, WithoutTheScannerServiceTheLookupsResultIsReported) {
  scene::MachineRoot root;  // nothing registered
  ASSERT_TRUE(root.made());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    Page page;
    double exposure = -1, power = -1;
    CString text;
    EXPECT_FALSE(page.access.DetectExposure(&exposure, &text));
    EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const TCHAR*>(text)),
              "Automatic detection of the exposure failed because the required component could not "
              "be created. (0x800401F3)");
    EXPECT_EQ(exposure, 0);
    EXPECT_FALSE(page.access.DetectLaserPower(&power, &text));
    EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const TCHAR*>(text)),
              "Automatic detection of the laser power failed because the required component could "
              "not be created. (0x800401F3)");
    EXPECT_EQ(power, -1) << "untouched";
  }
  CoUninitialize();
}

}  // namespace
