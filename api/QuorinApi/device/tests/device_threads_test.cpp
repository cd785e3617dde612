// The synchronised measurement device with its scheduler and the test localiser driver's server:
// driver events reach the device on the scheduler's thread under the device mutex, blocking
// follows the driver, errors put the device into Error and Resume recovers, a lost server is
// replaced, and queries answer while a command waits for the driver.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using devicetest::ButtonRecord;
using devicetest::Caught;
using devicetest::ErrorName;
using devicetest::Holds;
using devicetest::ThreadErrors;

constexpr ULONG kWaitMs = devicetest::kWaitMs;

// The fixture reaches the driver from two sides: device sends it commands, while script makes the
// driver raise events, change state or misbehave on request. script is empty until Connect has
// run.
class DeviceWithDriver : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(devicetest::RegisterTestLocaliser(), S_OK); }

  // The state recorder subscribes before the scheduler gets the device, so changes raised from the
  // scheduler's thread are recorded from the first one on.
  DeviceWithDriver() {
    devicetest::InstallErrorMessages();
    device->__AddEventHandler_StateChange(&states);
    scheduler.Enable(device.get());
  }
  // The scheduler was enabled with a raw pointer to the device, so it has to be disabled while the
  // device still exists. Member destruction alone would get this wrong: device is declared after
  // scheduler and would go first.
  ~DeviceWithDriver() override {
    scheduler.Disable();
    device.reset();
  }

  void Connect() {
    device->Connect(CLSID_TestLocaliser, kScannerDriverIdNone, _T("<TestLocaliser/>"),
                    _T("<NoScanner/>"));
    // QueryInterface writes through the address of script, so an interface kept from an earlier
    // Connect is released first instead of being overwritten and leaked.
    script.Release();
    ASSERT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
  }
  void Initialise() {
    device->Initialise(_T("<Ready/>"), _T("<Measurement/>"), MString(), nullptr, &facet);
  }
  // Waits until the device's state is state (changes raised on other threads).
  bool Reaches(DeviceState state) {
    for (int i = 0; i < 100; ++i) {
      // The count is read before the state. A change that falls between the check and the wait has
      // then already raised the count to seen + 1, and WaitFor returns at once instead of missing
      // it.
      const size_t seen = states.states.Count();
      if (device->GetState() == state) return true;
      if (!states.states.WaitFor(seen + 1)) break;
    }
    // A wait that ran out still gets one last look at the state.
    return device->GetState() == state;
  }

  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  devicetest::FakeRoot root;
  devicetest::FakeFacet facet;
  devicetest::StateRecorder states;
  ThreadErrors threadErrors;
  MMeasurementDeviceScheduler scheduler{&threadErrors};
  // root fills three of the device's roles at once. The device keeps pointers to root and
  // scheduler, so both are declared above it.
  std::unique_ptr<MHandheldMeasurementDeviceSynchronised> device =
      std::make_unique<MHandheldMeasurementDeviceSynchronised>(&root, &scheduler, &root, &root);
  CComPtr<ITestLocaliserControl> script;
};

TEST_F(DeviceWithDriver, ButtonEventsReachTheFacetOnTheSchedulerThreadInOrder) {
  Connect();
  Initialise();
  // An unconsumed press travels on from the facet to root, which both the wait and the second
  // comparison below rely on.
  facet.consumeButtons = false;
  for (BYTE button = 1; button <= 3; ++button) {
    ASSERT_EQ(script->FireButtonEvent(button, ButtonEvent_ShortUp), S_OK);
  }
  // The presses arrive on another thread, so the third one at root is awaited before either list
  // is read.
  ASSERT_TRUE(root.buttons.WaitFor(3));
  EXPECT_EQ(facet.buttons.Values(),
            (std::vector<ButtonRecord>{{1, ButtonEvent_ShortUp}, {2, ButtonEvent_ShortUp},
                                       {3, ButtonEvent_ShortUp}}));
  EXPECT_EQ(root.buttons.Values(), facet.buttons.Values());
  for (const std::thread::id& thread : facet.buttons.Threads()) {
    EXPECT_NE(thread, std::this_thread::get_id());
  }
}

TEST_F(DeviceWithDriver, TheDeviceIsBusyWhileTheDriverIs) {
  Connect();
  ASSERT_EQ(script->Block(), S_OK);
  ASSERT_TRUE(Reaches(DeviceStateBusy));
  ASSERT_EQ(script->Unblock(), S_OK);
  ASSERT_TRUE(Reaches(DeviceStateIdle));
}

TEST_F(DeviceWithDriver, ALocaliserInterruptedWhileMeasuringPutsTheDeviceIntoError) {
  Connect();
  Initialise();
  // Start takes the value the facet recorded at its latest activation, so Initialise has to come
  // first; back() on an empty list is undefined.
  device->Start(facet.activations.Values().back());
  ASSERT_EQ(script->ChangeState(LocaliserState_Interrupted), S_OK);
  ASSERT_TRUE(Reaches(DeviceStateError));
  ASSERT_TRUE(root.errors.WaitFor(1));
  EXPECT_EQ(ErrorName(root.errors.Values()[0]),
            _T("MHandheldMeasurementDevice.BlockLocaliser:BadState"));
  EXPECT_EQ(facet.revocations.Count(), 1u);
}

TEST_F(DeviceWithDriver, ADriverErrorPutsTheDeviceIntoErrorAndResumeRecovers) {
  Connect();
  ASSERT_EQ(script->RaiseError(CComBSTR(u"Overheated"), FALSE), S_OK);
  ASSERT_TRUE(Reaches(DeviceStateError));
  ASSERT_TRUE(root.errors.WaitFor(1));
  EXPECT_TRUE(Holds(root.errors.Values()[0], _T("MTestLocaliserDriver.Device:Overheated")));
  // The driver's report of its own state may trail its error: a recovery that found it
  // still Idle fails the next run, whose Error the next Resume leaves with the driver's Resume.
  bool ready = false;
  // Up to five rounds with 50 ms before each but the first, so at most 200 ms of sleep. A throwing
  // Initialise leaves ready false and the next round resumes again; Idle after Resume is required
  // in every round.
  for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device->Resume();
    EXPECT_EQ(device->GetState(), DeviceStateIdle);
    try {
      Initialise();
      ready = true;
    } catch (const MException&) {
    }
  }
  EXPECT_TRUE(ready);
  EXPECT_EQ(device->GetState(), DeviceStateReady);
}

TEST_F(DeviceWithDriver, ALostServerIsReplacedOnResume) {
  Connect();
  ASSERT_EQ(script->LoseConnection(TRUE), S_OK);
  // The device notices the lost server only through this command, whose failure puts it into
  // Error.
  Caught([&] { Initialise(); });
  EXPECT_EQ(device->GetState(), DeviceStateError);
  // Resume leads back to Idle, not Ready, so the run has to be initialised again.
  device->Resume();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  Initialise();
  EXPECT_EQ(device->GetState(), DeviceStateReady);
}

TEST_F(DeviceWithDriver, QueriesAnswerAndEventsWaitWhileACommandWaitsForTheDriver) {
  Connect();
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Initialise, TestLocaliserBehaviour_Block, 0),
            S_OK);
  // The command will hang in the driver, so it runs on a thread of its own, which needs its own
  // COM initialisation.
  auto initialising = std::async(std::launch::async, [&] {
    devicetest::Apartment threadApartment;
    Initialise();
  });
  ASSERT_EQ(script->WaitUntilBlocked(kWaitMs), S_OK);
  // The answer comes at once and is still the state from before the unfinished command.
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // Delivered while Initialise holds the device: it waits and then finds the run's facet.
  size_t buttonsAtActivation = 1;
  facet.onActivate = [&] { buttonsAtActivation = facet.buttons.Count(); };
  ASSERT_EQ(script->FireButtonEvent(6, ButtonEvent_Down), S_OK);
  ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  ASSERT_EQ(script->ReleaseBlocked(), S_OK);
  ASSERT_EQ(initialising.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
  // get rethrows whatever Initialise threw on the other thread.
  initialising.get();
  ASSERT_TRUE(facet.buttons.WaitFor(1));
  EXPECT_EQ(facet.buttons.Values()[0], (ButtonRecord{6, ButtonEvent_Down}));
  EXPECT_EQ(root.buttons.Count(), 0u);
  EXPECT_EQ(buttonsAtActivation, 0u);
}

TEST_F(DeviceWithDriver, AFailedOperationLeavesTheMutexFree) {
  Caught([&] {
    device->Connect(CLSID_TestLocaliser, kScannerDriverIdNone, MString(), _T("<NoScanner/>"));
  });
  // A second thread is needed here: a mutex that its owner may lock again would let this thread in
  // even if it were still held.
  auto other = std::async(std::launch::async, [&] { device->Disconnect(); });
  ASSERT_EQ(other.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
  other.get();
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
}

}  // namespace
