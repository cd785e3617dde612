// The driver's two roads end to end, through its API and its server communication to the server
// simulator on loopback: a tactile probe's triggered points reaching the API's consumer, and a
// hand-held scanner streaming over the scene, its poses reaching the consumer and the current
// position; a server that goes mid-scan.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/testing/testwait.h"
#include "simulators/scene/scene_tactile.h"

namespace ocmm_roads_test {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;

// Names the connected camera and probe but carries no tip. The empty VexscanCameraSerialNumber
// element is also the place where TipReported inserts the tip, so the two must be changed
// together.
const char kHalcyConnected[] =
    "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>500</MaxScanningRateInHz>\n"
    "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
    "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>H-17</ActiveProbeSerialNumber>\n"
    "<VexscanCameraSerialNumber/>\n<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n"
    "</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList>\n<value0>H-17</value0>\n"
    "</ConnectedHalcyList>\n<ConnectedVexscanProbeList/>\n</KArchiveXML>";

// The hardware report once the probe's tip is known: tip 2 of the given radius.
std::string TipReported(double radius) {
  std::string text = kHalcyConnected;
  // This text must occur literally in the report above; otherwise find gives npos and insert
  // throws std::out_of_range.
  const std::string at = "<VexscanCameraSerialNumber/>";
  // std::to_string writes six decimals, so 2.0 becomes "2.000000". A radius needing more digits
  // would arrive rounded and fail the exact comparison in the touch test.
  text.insert(text.find(at), "<ActiveProbeTipRadius>" + std::to_string(radius) +
                                 "</ActiveProbeTipRadius>\n<ActiveProbeTipNumber>2"
                                 "</ActiveProbeTipNumber>\n");
  return text;
}

// A failed ASSERT leaves only this helper; the caller carries on with its next value.
void SetValue(HKEY key, const char16_t* name, const std::u16string& value) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

// An installed server program that ends at once: the simulator serves instead.
void Install() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetValue(key, u"InstallPath", u"/bin/true");
  SetValue(key, u"Version", u"7.1");
  SetValue(key, u"BuildNumber", u"7.1.2044");
  RegCloseKey(key);
}

// Turns a settings object into the XML document the driver's API takes. Callers pass the result as
// a temporary, which lives until the driver call has returned.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  // AllocSysString makes a new BSTR and Attach takes it over, so the CComBSTR frees it. Plain
  // assignment would copy the string and leak the first one.
  document.Attach(text.AllocSysString());
  return document;
}

// Polls every 2 ms for up to 10 s, for results that show up some time after the call that caused
// them.
bool Eventually(const std::function<bool()>& done) {
  return testwait::Eventually(done, std::chrono::seconds(10), std::chrono::milliseconds(2));
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The axes of a pose make a right-handed orthonormal frame.
void ExpectFrame(const Item6D& pose) {
  EXPECT_NEAR(Dot(pose.axisX, pose.axisX), 1.0, 1e-9);
  EXPECT_NEAR(Dot(pose.axisY, pose.axisY), 1.0, 1e-9);
  EXPECT_NEAR(Dot(pose.axisX, pose.axisY), 0.0, 1e-9);
  const double* x = pose.axisX;
  const double* y = pose.axisY;
  // X cross Y must point along Z: the product with Z is 1 for a right-handed frame and -1 for a
  // left-handed one, which the length and angle checks above would let through.
  const double cross[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                           x[0] * y[1] - x[1] * y[0]};
  EXPECT_NEAR(Dot(cross, pose.axisZ), 1.0, 1e-9);
}

// Runs the real driver object against a simulator of its own for each test. Only the creation of
// the communication is replaced, so the driver's API and its server communication are both
// exercised.
class OcmmRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    ocmmsim::Config config;
    config.reportStates = true;
    simulator = std::make_unique<ocmmsim::Simulator>(config);
    ASSERT_TRUE(simulator->Start());
    // Set before the driver is created. The lambda captures the fixture and dereferences the
    // simulator when called, so both must outlive its use; TearDown clears it for that reason.
    MOcmmDriver::SetCommunicationFactory(
        [this](IThreadErrorHandler* threads, IRecoverableErrorHandler* recoverable) {
          return std::unique_ptr<IOcmmCommunication>(std::make_unique<MOcmmCommunication>(
              threads, recoverable, orbistest::LoopbackSettings(*simulator)));
        });
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CComObject<CCoMOcmmDriver>* object = nullptr;
    // CreateInstance returns an object with a reference count of zero. The QueryInterface below
    // takes the first reference, which the driver pointer then owns, so the raw pointer is never
    // released.
    ASSERT_EQ(CComObject<CCoMOcmmDriver>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
    ASSERT_TRUE(driver);
  }
  void TearDown() override {
    // The order matters: the driver goes while COM is still initialised and the simulator still
    // exists, then the factory that captures this fixture is cleared, and the simulator goes last.
    driver.Release();
    CoUninitialize();
    MOcmmDriver::SetCommunicationFactory(nullptr);
    simulator.reset();
  }

  HRESULT Initialise(const MOcmmMeasurementSettings& settings, ILocaliserCycleConsumer* consumer) {
    // Kept in the fixture, not in a local, so that the parameters stay alive after this call while
    // the measurement runs.
    parameters = FakeTriggerParameters::Create(consumer, 0.0);
    return driver->Initialise(Document(settings), nullptr, parameters);
  }
  LocaliserState State() {
    // Starts as Busy, a state no test expects, so a GetState that leaves it untouched cannot pass
    // for the awaited one.
    LocaliserState state = LocaliserState_Busy;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }

  std::unique_ptr<ocmmsim::Simulator> simulator;
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<FakeTriggerParameters> parameters;
};

TEST_F(OcmmRoads, ATactileProbesTriggeredPointReachesTheConsumer) {
  ASSERT_EQ(driver->Connect(Document(MOcmmConnectionSettings())), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  simulator->SendHardwareConfigChanged(TipReported(2.0));
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  // The two flags choose the road: (false, true) for the tactile tests, (true, false) for the
  // scanner tests.
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(false, true), consumer), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  EXPECT_EQ(consumer->Starts(), 1);

  // The probe's pose at (4, 5, 6) turned a quarter about Z; the tool comes out turned half a
  // turn about Y as well.
  ocmmsim::CycleItem point;
  // Twelve values: the position, then the X, Y and Z axes in turn. Here X is (0, 1, 0), Y is (-1,
  // 0, 0) and Z is (0, 0, 1). The half turn about Y negates X and Z, which gives the (0, -1, 0)
  // and (0, 0, -1) expected below.
  point.values = {4, 5, 6, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  simulator->SendCycle(0, 13, {point});
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() == 1; }));
  const LocaliserCycle cycle = consumer->Cycles()[0];
  EXPECT_EQ(cycle.index, 1);
  EXPECT_EQ(cycle.toolPose.status, 0u);
  // Exact comparison is meant: the position passes through unchanged, and turning the axes only
  // flips signs. A negated zero still compares equal to 0.
  EXPECT_EQ(cycle.toolPose.position[0], 4.0);
  EXPECT_EQ(cycle.toolPose.position[2], 6.0);
  const double x[3] = {0, -1, 0}, z[3] = {0, 0, -1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(cycle.toolPose.axisX[k], x[k]) << k;
    EXPECT_EQ(cycle.toolPose.axisZ[k], z[k]) << k;
  }
  EXPECT_NE(cycle.mountPose.status, 0u) << "no mount on a tactile probe";

  ASSERT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(consumer->Finishes(), 1);
  EXPECT_EQ(State(), LocaliserState_Idle);
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  // Fails only if the simulator is still connected and still holds subscription 0; either one
  // being gone is enough.
  EXPECT_FALSE(simulator->IsConnected() && simulator->Subscriptions().count(0));
}

// The scene's tactile path: each touch's probe pose sent as the server's trigger cycle; the
// consumer's tip centres lie at the tip radius off the object's surface, one cycle per touch in
// order.
TEST_F(OcmmRoads, TheScenesTouchesReachTheConsumerAtTheTipRadiusOffTheSurface) {
  const scene::Scene world = scene::Scene::Standard(scene::SceneObject::Kind::kSphere);
  const std::optional<scene::TactilePath> path = scene::TactilePath::Make(world);
  ASSERT_TRUE(path);
  ASSERT_EQ(driver->Connect(Document(MOcmmConnectionSettings())), S_OK);
  simulator->SendHardwareConfigChanged(TipReported(path->radius()));
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(false, true), consumer), S_OK);
  // A tracking cycle now and then, until the current position carries the tip's radius.
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  // Starts with status 0 but value 0, so the loop has to compare the value as well as the status.
  // The hardware report may take effect after the first cycles, hence up to 100 sends until the
  // reported radius shows.
  Item1D radius{};
  for (int sent = 0; sent < 100 && !(radius.status == 0 && radius.value == path->radius());
       ++sent) {
    ocmmsim::CycleItem origin;
    origin.values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Sent as 2, not as 0 like the triggered points. These cycles feed the current position and
    // must not reach the consumer, whose count is compared exactly with the touches below.
    simulator->SendCycle(2, 13, {origin});
    orbistest::PollUntil(
        [&] {
          Item6D tool{}, mount{};
          // Only the radius is of interest; the tool and mount poses are there because the call
          // fills them too.
          return data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr) == S_OK &&
                 radius.status == 0;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, 100);
  }
  // The loop also ends when its sends run out, so the radius is checked again before the touches
  // rely on it.
  ASSERT_EQ(radius.status, 0u);
  ASSERT_EQ(radius.value, path->radius());

  const std::vector<scene::Touch>& touches = path->touches();
  for (const scene::Touch& touch : touches) {
    // Takes the pose halfway through the touch: one arriving at 1.0 and leaving at 1.4 is sampled
    // at 1.2.
    const scene::Rigid tool = path->Tool((touch.arrive + touch.leave) / 2);
    ocmmsim::CycleItem item;
    item.values = {tool.translation[0], tool.translation[1], tool.translation[2]};
    // Columns form the outer loop because the server sends whole axes one after another. Swapping
    // the loops would send the transposed matrix, which is the opposite rotation.
    for (int column = 0; column < 3; ++column) {
      for (int row = 0; row < 3; ++row) item.values.push_back(tool.rotation[row][column]);
    }
    simulator->SendCycle(0, 13, {item});
  }
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() >= touches.size(); }));
  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  // The wait accepts a surplus, so the exact count is checked here; a duplicated point would show
  // up as one cycle too many.
  ASSERT_EQ(cycles.size(), touches.size());
  for (size_t i = 0; i < cycles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cycles[i].index, static_cast<LONG>(i + 1));
    EXPECT_EQ(cycles[i].toolPose.status, 0u);
    EXPECT_EQ(cycles[i].toolTipRadius.status, 0u);
    const scene::Vec3 centre{cycles[i].toolPose.position[0], cycles[i].toolPose.position[1],
                             cycles[i].toolPose.position[2]};
    // The reported position is the centre of the tip ball, not the contact point. On a sphere of
    // radius 10 a tip of radius 2 has its centre 12 from the middle, so its distance to the
    // surface equals the tip radius.
    EXPECT_NEAR(world.object().SurfaceDistance(centre), cycles[i].toolTipRadius.value, 1e-3);
    ExpectFrame(cycles[i].toolPose);
  }
  ASSERT_EQ(driver->Disable(), S_OK);
  ASSERT_EQ(driver->Disconnect(), S_OK);
}

TEST_F(OcmmRoads, AHandHeldScannersStreamReachesTheConsumerAndTheCurrentPosition) {
  ASSERT_EQ(driver->Connect(Document(MOcmmConnectionSettings())), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(true, false), consumer), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  simulator->StreamCycles(200.0);
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() >= 5; }));
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool{}, mount{};
  Item1D radius{};
  // Polled while the stream is still running, since the current position needs fresh cycles to
  // become valid. The lambda fills the outer variables, so the mount checked below is the one that
  // ended the wait.
  ASSERT_TRUE(Eventually([&] {
    return data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr) == S_OK &&
           mount.status == 0;
  }));
  simulator->StreamCycles(0.0);
  ExpectFrame(mount);
  EXPECT_NE(tool.status, 0u) << "a scanner has no tool";

  // One copy is taken and checked, so cycles still arriving after the stream was stopped cannot
  // change it during the loop.
  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  for (size_t i = 0; i < cycles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cycles[i].mountPose.status, 0u);
    ExpectFrame(cycles[i].mountPose);
    // Numbered by the server's time stamps: later cycles, larger numbers.
    if (i > 0) EXPECT_GT(cycles[i].index, cycles[i - 1].index);
  }
  ASSERT_EQ(driver->Disable(), S_OK);
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
}

TEST_F(OcmmRoads, AServerThatGoesMidScanEndsInErrorAndDisconnectAndConnectRecover) {
  CComPtr<EventSink> sink = EventSink::Create();
  // Connected to the driver before anything else happens, so that no event can be missed.
  sink->Advise(driver);
  ASSERT_EQ(driver->Connect(Document(MOcmmConnectionSettings())), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(true, false), consumer), S_OK);
  simulator->StreamCycles(200.0);
  // Waits for a first cycle, so that the connection is cut during a running scan and not before it
  // has begun.
  ASSERT_TRUE(Eventually([&] { return !consumer->Cycles().empty(); }));
  simulator->DropConnections();
  ASSERT_TRUE(Eventually([&] { return State() == LocaliserState_Error; }));
  // Awaited separately from the state, because the test assumes nothing about which of the two
  // shows first.
  EXPECT_TRUE(Eventually([&] { return !sink->Events(DISPID_OnError).empty(); }));
  // Stops the stream before reconnecting, so that the second connection does not begin with cycles
  // nobody asked for.
  simulator->StreamCycles(0.0);
  // Recovery goes through Disconnect: it must succeed from the error state and leave the driver
  // Disconnected, after which the same object can connect again to the same simulator.
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  ASSERT_EQ(driver->Connect(Document(MOcmmConnectionSettings())), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  ASSERT_EQ(driver->Disconnect(), S_OK);
}

}  // namespace ocmm_roads_test
