// The optical CMM's tactile road on the scene end to end, through the API's COM interfaces only:
// the QuorinApi library and the optical-CMM driver registered as a client's machine has them,
// the driver's setting of where its server is naming the server simulator's loopback ports, the
// server reporting the Halcy with the tip of the scene's tactile path, a profile naming the
// driver (found by its ProgID) and no scanner, Connect, and the tactile facet's trigger cycles,
// one for each touch that the server sends as its trigger cycle with the probe's pose at the
// touch. A second driver is refused the optical CMM while the API holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "harness/scene/scene_ocmm_server.h"
#include "localisers/QuorinOcmmDriver/quorinocmmdriver.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_tactile.h"

namespace {

using apiclient::kNoScanner;
using apiclient::Message;
using apiclient::Register;
using scene::OcmmServer;

double Distance(const scene::Vec3& a, const double* b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The server's report of its hardware: one camera, the Halcy as its active probe with tip 2 of
// the radius given.
std::string HalcyWithTip(double radius) {
  char tipRadius[64];
  std::snprintf(tipRadius, sizeof tipRadius, "%.17g", radius);
  return std::string(
             "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>500</MaxScanningRateInHz>\n"
             "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
             "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>H-17"
             "</ActiveProbeSerialNumber>\n<ActiveProbeTipRadius>") +
         tipRadius +
         "</ActiveProbeTipRadius>\n<ActiveProbeTipNumber>2</ActiveProbeTipNumber>\n"
         "<VexscanCameraSerialNumber/>\n<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n"
         "</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList>\n<value0>H-17</value0>\n"
         "</ConnectedHalcyList>\n<ConnectedVexscanProbeList/>\n</KArchiveXML>";
}

// The probe's pose as the server's 6D value: origin, then the X, Y and Z axes.
ocmmsim::CycleItem PoseItem(const scene::Rigid& pose) {
  ocmmsim::CycleItem item;
  item.values = {pose.translation[0], pose.translation[1], pose.translation[2]};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) item.values.push_back(pose.rotation[row][column]);
  }
  return item;
}

class OcmmTactileRoad : public ::testing::Test {
 protected:
  OcmmTactileRoad()
      : m_scene(*scene::Scene::Named("sphere")),
        m_path(scene::TactilePath::Make(m_scene)),
        m_server(HalcyWithTip(m_path ? m_path->radius() : 1.0)) {}

  void SetUp() override {
    ASSERT_TRUE(m_path);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_OCMM_DRIVER), S_OK);
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    std::string reason;
    ASSERT_TRUE(m_server.Start(&reason)) << reason;
    m_persistence = platform::RootFolder() + "/ProgramData/Quorin/OcmmRoad/";
    ASSERT_TRUE(platform::EnsurePrivateFolder(m_persistence));
    StartApi();
  }
  void TearDown() override {
    if (m_api) {
      m_api->Disconnect(nullptr);
      m_api->ReleaseApi(nullptr);
      m_api.Release();
    }
    m_server.Stop();
    m_controls.reset();
    CoUninitialize();
  }

  void StartApi() {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&m_api.p)),
              S_OK);
    CComPtr<IQuorinApiSettings> settings;
    ASSERT_EQ(m_api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(m_persistence).c_str()));
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->InitialiseApi(settings, &error), S_OK) << Message(error);
  }

  // A client's profile: the optical-CMM driver by its ProgID, no scanner, tactile measuring.
  CComPtr<IProfile> Profile() {
    CLSID driver{};
    EXPECT_EQ(CLSIDFromProgID(kOcmmDriverIndependentProgId, &driver), S_OK);
    apiclient::WriteProfile(m_persistence + "ocmm.profile", platform::GuidToString(driver),
                            kNoScanner);
    CComPtr<IProfileStore> store;
    CComPtr<IProfile> profile;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(m_api->GetProfileStore(&store, nullptr), S_OK);
    EXPECT_EQ(store->LoadProfile(CComBSTR(u"ocmm"), &profile, &error), S_OK) << Message(error);
    if (!profile) return nullptr;
    const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
        {LocaliserConnectionSettings, OcmmServer::ConnectionDocument()},
        {LocaliserReadySettingsForTactile, OcmmServer::MeasurementDocument(false, false)},
        {LocaliserMeasurementSettingsForTactile, OcmmServer::MeasurementDocument(false, false)},
    };
    for (const auto& [type, document] : documents) {
      error.Release();
      EXPECT_EQ(profile->SetXmlInfo(type, document, &error), S_OK) << Message(error);
    }
    return profile;
  }

  void Connect() {
    CComPtr<IProfile> profile = Profile();
    ASSERT_TRUE(profile);
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->Connect(profile, &error), S_OK) << Message(error);
  }

  scene::Scene m_scene;
  std::optional<scene::TactilePath> m_path;
  OcmmServer m_server;
  std::unique_ptr<controlsstandin::ControlsStandIn> m_controls;
  std::string m_persistence;
  CComPtr<IQuorinApi> m_api;
};

TEST_F(OcmmTactileRoad, TheTouchesGiveTheTipsCentresAtItsRadiusOffTheSurface) {
  Connect();
  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_api, facet));

  const std::vector<scene::Touch>& touches = m_path->touches();
  for (const scene::Touch& touch : touches) {
    const scene::Rigid resting = m_path->Tool((touch.arrive + touch.leave) / 2);
    m_server.simulator().SendCycle(0, 13, {PoseItem(resting)});
  }
  std::vector<CComPtr<ICycleTactile>> cycles;
  for (size_t k = 0; k < touches.size(); ++k) {
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(20000, &cycle, nullptr), S_OK);
    ASSERT_TRUE(cycle) << "touch " << k;
    cycles.push_back(cycle);
  }
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(facet->Stop(&error), S_OK) << Message(error);
  CComPtr<ICycleTactile> extra;
  ASSERT_EQ(facet->RetrieveTriggerCycle(0, &extra, nullptr), S_OK);
  EXPECT_FALSE(extra) << "one cycle a touch, none twice";

  for (size_t k = 0; k < cycles.size(); ++k) {
    SCOPED_TRACE(k);
    CycleItem6D tip{};
    CycleItem1D radius{};
    ASSERT_EQ(cycles[k]->GetProbeTipPose(&tip), S_OK);
    ASSERT_EQ(cycles[k]->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(tip.status, 0u);
    EXPECT_EQ(radius.status, 0u);
    EXPECT_DOUBLE_EQ(radius.value, m_path->radius()) << "the reported tip's";
    // The touches in their order: the centre is the one the path rests the tip on, at the
    // radius off the object's own surface.
    EXPECT_LT(Distance(touches[k].centre, tip.position), 1e-3) << "within 1 um";
    const scene::Vec3 centre{tip.position[0], tip.position[1], tip.position[2]};
    EXPECT_NEAR(m_scene.object().SurfaceDistance(centre), m_path->radius(), 1e-3);
  }
  facet.Release();
}

TEST_F(OcmmTactileRoad, ASecondDriverIsRefusedTheOpticalCmmWhileTheApiHoldsIt) {
  Connect();
  CComPtr<ILocaliserDriverControl> second;
  ASSERT_EQ(CoCreateInstance(CLSID_CCoMOcmmDriver, nullptr, CLSCTX_LOCAL_SERVER,
                             IID_ILocaliserDriverControl, reinterpret_cast<void**>(&second.p)),
            S_OK);
  CComPtr<drivertest::EventSink> sink = drivertest::EventSink::Create();
  sink->Advise(second);
  EXPECT_EQ(second->Connect(OcmmServer::ConnectionDocument()), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  EXPECT_EQ(sink->Events(DISPID_OnError)[0].texts[0],
            u"Cannot connect. The driver is in use by another application.");
  EXPECT_EQ(m_server.simulator().Count(ocmmsim::Channel::kCommand, ocmmsim::kManifest), 1u)
      << "only the API's driver reached the server";
  ASSERT_EQ(second->Disconnect(), S_OK) << "out of Error";
  // Once the API lets go of the optical CMM, a driver may have it.
  ASSERT_EQ(m_api->Disconnect(nullptr), S_OK);
  ASSERT_EQ(second->Connect(OcmmServer::ConnectionDocument()), S_OK);
  EXPECT_EQ(second->Disconnect(), S_OK);
}

}  // namespace
