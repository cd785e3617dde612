// The region-of-interest pages on the scanner's road: the API, the scanner service and the
// line-scanner driver registered as a client's machine has them, connected to the scanner
// controller simulator on loopback. Selected, a page reaches the scanner through the API's
// scanner calibration facet, asks the controller for the frame rate of its region (the
// simulator answers 123.5 frames a second to any region) and keeps the trackbars' choice in
// the measurement settings; a disconnection leaves it disabled.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/driver.h"
#include "simulators/scancontroller/sim_protocol.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Find;
using platform::ui::testing::PumpUntil;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

namespace {

constexpr double kSimulatedFrameRate = 123.5;

// The scene's sensor of 1024 lines of 1280 pixels, calibrated from pixel 4 over 1272 pixels of
// each of the 1024 lines: the lengths of the regions the controller is asked about.
constexpr int kCalibratedWidth = 1272, kCalibratedHeight = 1024;
constexpr int kHalfWidth = 636;  // 50% of the width, a multiple of 4 already

// A map holding one scanner measurement settings object.
class SettingsMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(SettingsMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override { return E_NOTIMPL; }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    *object = type == ScannerMeasurementSettings ? held.p : nullptr;
    if (*object) (*object)->AddRef();
    return *object ? S_OK : E_FAIL;
  }
  CComPtr<IXmlBstrSerializable> held;
};

// The process's multithreaded apartment, which the road's servers join, while the test's own
// thread is the pages' single-threaded one.
class MultithreadedApartment {
 public:
  MultithreadedApartment()
      : m_thread([this] {
          scene::Apartment apartment;
          std::unique_lock lock(m_mutex);
          m_up = true;
          m_changed.notify_all();
          m_changed.wait(lock, [this] { return m_done; });
        }) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_up; });
  }
  ~MultithreadedApartment() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_up = false, m_done = false;
  std::thread m_thread;
};

struct FrameRateRequest {
  int xLength = 0, yLength = 0;
};

class RoiPageOnTheRoad : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                            QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                           &reason))
        << reason;
    profile = scan.Profile(&reason);
    ASSERT_TRUE(profile) << reason;
    ASSERT_TRUE(scan.Connect(profile, &reason)) << reason;
  }
  void TearDown() override {
    host.reset();
    profile.Release();
    scan.Stop();
  }

  // The control's page, handed a map with a measurement settings object of the library whose
  // region is stored as (x, y) and the API; then selected.
  HWND Select(const char16_t* progId, BYTE x, BYTE y) {
    host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    EXPECT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    EXPECT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &settings), S_OK);
    std::string xml = StoredSettings();
    for (const auto& [name, value] : {std::pair{"VideoWin_ROIPercentX", x}, {"VideoWin_ROIPercentY", y}}) {
      const std::size_t at = xml.find(VideoWindowTag(name, 100));
      EXPECT_NE(at, std::string::npos) << xml;
      if (at != std::string::npos) xml.replace(at, VideoWindowTag(name, 100).size(), VideoWindowTag(name, value));
    }
    EXPECT_EQ(settings->ReadXmlBstr(CComBSTR(std::u16string(xml.begin(), xml.end()).c_str())), S_OK);
    CComObject<SettingsMap>* map = nullptr;
    EXPECT_EQ(CComObject<SettingsMap>::CreateInstance(&map), S_OK);
    CComPtr<IProfileSettingsObjectMap> held(map);
    map->held = settings;
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(scan.api())}), S_OK);
    commandsBefore = scan.road().controller().Commands().size();
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    return GetWindow(host->control(), GW_CHILD);
  }

  // The frame-rate requests the controller received since the page was selected.
  std::vector<FrameRateRequest> FrameRateRequests() const {
    std::vector<FrameRateRequest> requests;
    const auto commands = scan.road().controller().Commands();
    for (std::size_t i = commandsBefore; i < commands.size(); ++i) {
      if (commands[i].classId != scansim::id::kCalculateFrameRate) continue;
      // Big-endian: the subsampling byte, row delay, frame delay, x and y lengths.
      const auto& body = commands[i].body;
      if (body.size() < 9) continue;
      requests.push_back({body[5] << 8 | body[6], body[7] << 8 | body[8]});
    }
    return requests;
  }

  std::string StoredSettings() {
    CComBSTR xml;
    EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
    std::string text;
    for (const char16_t* c = xml.m_str; c && *c; ++c) text += static_cast<char>(*c);
    return text;
  }

  std::string VideoWindowTag(const char* name, int value) {
    return "<" + std::string(name) + " type=\"byte\">" + std::to_string(value) + "</" + name + ">";
  }

  MultithreadedApartment apartment;
  std::shared_ptr<const scene::Scene> scenery =
      std::make_shared<scene::Scene>(*scene::Scene::Named("plane"));
  mutable scene::ApiScan scan{scenery, 10};
  CComPtr<IProfile> profile;
  CComPtr<IXmlBstrSerializable> settings;
  std::size_t commandsBefore = 0;
  std::unique_ptr<ControlHost> host;
};

TEST_F(RoiPageOnTheRoad, TheFirstGenerationPageComputesTheRateOfItsRegionAndKeepsTheChoice) {
  UiDriver driver;
  const HWND page = Select(u"KeskDScannerCtrls.RoiSettingsCtrl.1", 100, 100);
  for (int id : {227, 231, 232}) EXPECT_TRUE(IsWindowEnabled(Find(page, id))) << id;
  EXPECT_EQ(TextOf(Find(page, 227)), "124") << kSimulatedFrameRate << " rounded up";
  ASSERT_FALSE(FrameRateRequests().empty());
  EXPECT_EQ(FrameRateRequests().back().xLength, kCalibratedWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight);
  host->Snapshot("keskd_roi_page_connected");

  driver.ExpectMessageBox("When the field of view is changed, a qualification update is required.", IDOK);
  platform::ui::testing::MoveTrackbar(Find(page, 231), 2);  // Z 50%
  platform::ui::testing::MoveTrackbar(Find(page, 232), 1);  // Y 50%: no second warning
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(FrameRateRequests().back().xLength, kHalfWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight / 2);
  const std::string stored = StoredSettings();
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentX", 50)), std::string::npos) << stored;
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentY", 50)), std::string::npos) << stored;

  std::string reason;
  ASSERT_TRUE(scan.Disconnect(&reason)) << reason;
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(Find(page, 231)); }))
      << "a disconnection leaves the page disabled";
}

TEST_F(RoiPageOnTheRoad, AStoredRegionIsSnappedToTheSecondGenerationStepsAndWrittenBack) {
  const HWND page = Select(u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", 75, 76);
  EXPECT_EQ(SendMessageW(Find(page, 231), TBM_GETPOS, 0, 0), 1) << "Z 75 is a tie: 50";
  EXPECT_EQ(SendMessageW(Find(page, 232), TBM_GETPOS, 0, 0), 0) << "Y 76 is nearer 100";
  const std::string stored = StoredSettings();
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentX", 50)), std::string::npos) << stored;
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentY", 100)), std::string::npos) << stored;
  EXPECT_EQ(FrameRateRequests().back().xLength, kHalfWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight);
  EXPECT_EQ(TextOf(Find(page, 227)), "124") << kSimulatedFrameRate << " rounded, halves up";
  host->Snapshot("keskd_roi_g2_page_connected");
}

}  // namespace
