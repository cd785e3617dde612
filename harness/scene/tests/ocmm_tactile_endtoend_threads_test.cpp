// The optical CMM's roads on the scene end to end, through the API's COM interfaces only: the
// QuorinApi library and the optical-CMM driver registered as a client's machine has them, the
// driver's setting of where its server is naming loopback ports, a profile naming the driver
// (found by its ProgID) and no scanner. The tactile road: the server simulator reporting the
// Halcy with the tip of the scene's tactile path, Connect, and the tactile facet's trigger
// cycles, one for each touch that the server sends as its trigger cycle with the probe's pose
// at the touch; a second driver refused the optical CMM while the API holds it; a server that
// goes while measuring puts the connection in error, and Disconnect and Connect recover. The
// server program: the simulator's program installed as the server program, started by the
// driver with the words of its static settings file and the language's, and stopped at
// disconnection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "harness/scene/tests/support/apievents.h"
#include "harness/scene/tests/support/tactiletouches.h"
#include "harness/scene/scene_ocmm_server.h"
#include "localisers/interfaces/quorinocmmdriver.h"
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

template <class Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A client of the API with the optical-CMM driver; the server is the derived fixture's.
class OcmmApiRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_OCMM_DRIVER), S_OK);
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    m_persistence = platform::RootFolder() + "/ProgramData/Quorin/OcmmRoad/";
    ASSERT_TRUE(platform::EnsurePrivateFolder(m_persistence));
  }
  void TearDown() override {
    if (m_api) {
      m_api->Disconnect(nullptr);
      m_api->ReleaseApi(nullptr);
      m_api.Release();
    }
    scene::ClearOcmmServerAddress();
    m_controls.reset();
    CoUninitialize();
  }

  void StartApi() { apiclient::StartApi(m_persistence, m_api); }

  // A client's profile: the optical-CMM driver by its ProgID, no scanner, tactile measuring.
  CComPtr<IProfile> Profile() {
    CLSID driver{};
    EXPECT_EQ(CLSIDFromProgID(kOcmmDriverIndependentProgId, &driver), S_OK);
    apiclient::WriteProfile(m_persistence + "ocmm.profile", platform::GuidToString(driver),
                            kNoScanner);
    return tactiletouches::LoadProfile(m_api, u"ocmm", {
        {LocaliserConnectionSettings, OcmmServer::ConnectionDocument()},
        {LocaliserReadySettingsForTactile, OcmmServer::MeasurementDocument(false, false)},
        {LocaliserMeasurementSettingsForTactile, OcmmServer::MeasurementDocument(false, false)},
    });
  }

  void Connect() {
    CComPtr<IProfile> profile = Profile();
    ASSERT_TRUE(profile);
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->Connect(profile, &error), S_OK) << Message(error);
  }

  std::unique_ptr<controlsstandin::ControlsStandIn> m_controls;
  std::string m_persistence;
  CComPtr<IQuorinApi> m_api;
};

class OcmmTactileRoad : public OcmmApiRoad {
 protected:
  OcmmTactileRoad()
      : m_scene(*scene::Scene::Named("sphere")),
        m_path(scene::TactilePath::Make(m_scene)),
        m_server(HalcyWithTip(m_path ? m_path->radius() : 1.0)) {}

  void SetUp() override {
    ASSERT_TRUE(m_path);
    OcmmApiRoad::SetUp();
    if (HasFatalFailure()) return;
    std::string reason;
    ASSERT_TRUE(m_server.Start(&reason)) << reason;
    StartApi();
  }
  void TearDown() override {
    OcmmApiRoad::TearDown();
    m_server.Stop();
  }

  scene::Scene m_scene;
  std::optional<scene::TactilePath> m_path;
  OcmmServer m_server;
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
  ASSERT_NO_FATAL_FAILURE(tactiletouches::RetrieveTriggerCycles(facet, touches.size(), cycles));
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectStopsWithNoCycleLeft(facet));
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectTipsOnTouches(cycles, *m_path, m_scene));
  for (const CComPtr<ICycleTactile>& cycle : cycles) {
    CycleItem1D radius{};
    ASSERT_EQ(cycle->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(radius.status, 0u);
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

// A server that goes while measuring: the API's connection in error, Disconnect and Connect
// recover.
TEST_F(OcmmTactileRoad, AServerThatGoesWhileMeasuringEndsInErrorAndDisconnectAndConnectRecover) {
  Connect();
  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_api, facet));
  m_server.simulator().DropConnections();
  ConnectionState state = ConnectionStateConnected;
  EXPECT_TRUE(Eventually([&] {
    return m_api->GetConnectionState(&state, nullptr) == S_OK && state == ConnectionStateError;
  })) << state;
  facet.Release();
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(m_api->Disconnect(&error), S_OK) << Message(error);
  Connect();
  ASSERT_EQ(m_api->GetConnectionState(&state, nullptr), S_OK);
  EXPECT_EQ(state, ConnectionStateConnected);
  EXPECT_EQ(m_server.simulator().Count(ocmmsim::Channel::kCommand, ocmmsim::kManifest), 2u)
      << "connected anew";
}

// The server simulator gone in the middle of a tactile run, as its process's end ends it: the
// loss reported (the connection state, its event, a spontaneous error) within 5 s, no cycle after
// it, Disconnect within 5 s, and a connection to the server started again takes the touches on
// the sphere.
TEST_F(OcmmTactileRoad, AServerKilledInATactileRunIsReportedAndAServerStartedAgainTakesTheTouches) {
  apievents::Subscription events;
  ASSERT_NO_FATAL_FAILURE(events.Advise(m_api));
  Connect();
  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_api, facet));
  const std::vector<scene::Touch>& touches = m_path->touches();
  const scene::Rigid first = m_path->Tool((touches[0].arrive + touches[0].leave) / 2);
  m_server.simulator().SendCycle(0, 13, {PoseItem(first)});
  std::vector<CComPtr<ICycleTactile>> taken;
  ASSERT_NO_FATAL_FAILURE(tactiletouches::RetrieveTriggerCycles(facet, 1, taken));

  const auto killed = std::chrono::steady_clock::now();
  m_server.simulator().Stop();
  EXPECT_TRUE(events.sink()->WaitForLoss(killed + std::chrono::seconds(5)));
  ConnectionState state = ConnectionStateConnected;
  EXPECT_EQ(m_api->GetConnectionState(&state, nullptr), S_OK);
  EXPECT_EQ(state, ConnectionStateError);
  CComPtr<ICycleTactile> after;
  ASSERT_EQ(facet->RetrieveTriggerCycle(500, &after, nullptr), S_OK);
  EXPECT_FALSE(after) << "no cycle after the loss";
  facet.Release();
  const auto disconnecting = std::chrono::steady_clock::now();
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(m_api->Disconnect(&error), S_OK) << Message(error);
  EXPECT_LT(std::chrono::steady_clock::now() - disconnecting, std::chrono::seconds(5));

  std::string reason;
  ASSERT_TRUE(m_server.Restart(&reason)) << reason;
  Connect();
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_api, facet));
  for (const scene::Touch& touch : touches) {
    m_server.simulator().SendCycle(0, 13, {PoseItem(m_path->Tool((touch.arrive + touch.leave) / 2))});
  }
  std::vector<CComPtr<ICycleTactile>> cycles;
  ASSERT_NO_FATAL_FAILURE(tactiletouches::RetrieveTriggerCycles(facet, touches.size(), cycles));
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectStopsWithNoCycleLeft(facet));
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectTipsOnTouches(cycles, *m_path, m_scene));
  facet.Release();
}

// Ports the system gives on 127.0.0.1, each free again once returned (all four held until
// then, so that they differ), for the program started later to bind.
scene::OcmmPorts EphemeralPorts() {
  const int types[4] = {SOCK_DGRAM, SOCK_STREAM, SOCK_STREAM, SOCK_DGRAM};
  int sockets[4];
  std::uint16_t ports[4] = {};
  for (int i = 0; i < 4; ++i) {
    sockets[i] = socket(AF_INET, types[i], 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ports[i] = ntohs(address.sin_port);
    }
  }
  for (const int fd : sockets) close(fd);
  return {ports[0], ports[1], ports[2], ports[3]};
}

// Whether a stream socket can be bound to the port on 127.0.0.1: nothing listens there (closed
// connections that wait out their time on it do not count).
bool Free(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OcmmServerProgramRoad : public OcmmApiRoad {
 protected:
  void SetUp() override {
    OcmmApiRoad::SetUp();
    if (HasFatalFailure()) return;
    m_ports = EphemeralPorts();
    ASSERT_TRUE(m_ports.discovery && m_ports.primary && m_ports.secondary && m_ports.router);
    ASSERT_TRUE(scene::SetOcmmServerAddress(m_ports));
    ASSERT_TRUE(scene::InstallOcmmServerProgram(platform::Utf8ToUtf16(OCMM_SIMULATOR_PROGRAM)));
    m_record = platform::RootFolder() + "/server-words.txt";
    m_words = {"-nosplash", "-CTRL=tcpserver", "--report-states", "--record", m_record,
               "--discovery-port", std::to_string(m_ports.discovery),
               "--primary-port", std::to_string(m_ports.primary),
               "--secondary-port", std::to_string(m_ports.secondary),
               "--router-port", std::to_string(m_ports.router)};
    std::string parameters;
    for (const std::string& word : m_words) parameters += (parameters.empty() ? "" : " ") + word;
    const std::string folder = platform::RootFolder() + "/ProgramData/Quorin/OCMM";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/OcmmStaticSettings.mxml")
        << "<?xml version=\"1.0\"?>\n<MFilerTaggedXml>\n<QuorinOcmmStaticSettings>\n"
           "<Version type=\"uint\">1</Version>\n<Triggering>\n<Version type=\"uint\">1</Version>\n"
           "<MinTriggerFrequency type=\"float\">25</MinTriggerFrequency>\n</Triggering>\n"
           "<OrbisPath type=\"string\">C:\\Orbis\\bin\\Orbis.exe</OrbisPath>\n"
           "<OrbisCommandLineParameters type=\"string\">"
        << parameters
        << "</OrbisCommandLineParameters>\n<OrbisIPAddress type=\"string\">127.0.0.1"
           "</OrbisIPAddress>\n<ConnectionTimeoutMs type=\"uint\">15000</ConnectionTimeoutMs>\n"
           "</QuorinOcmmStaticSettings>\n</MFilerTaggedXml>\n";
    StartApi();
  }

  scene::OcmmPorts m_ports;
  std::vector<std::string> m_words;
  std::string m_record;
};

TEST_F(OcmmServerProgramRoad, TheDriverStartsTheServerProgramWithItsWordsAndStopsIt) {
  ASSERT_TRUE(Free(m_ports.primary));
  Connect();
  std::vector<std::string> words = m_words;
  words.push_back("-LANG=English");  // the API's locale, en-US
  EXPECT_EQ(Lines(m_record), words);
  EXPECT_FALSE(Free(m_ports.primary)) << "the program listens";
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(m_api->Disconnect(&error), S_OK) << Message(error);
  EXPECT_TRUE(Eventually([&] { return Free(m_ports.primary); })) << "the program has ended";
}

}  // namespace
