// The measurement device's state machine against a scriptable localiser driver and a stand-in
// scanner service: runs with and without the scanner, refusals with their messages, blocking,
// failed state changes, recovery from Error, reuse of connections, spontaneous errors and
// button events as the scheduler delivers them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakelocaliserdriver.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "api/QuorinApi/device/tests/support/fakescanner.h"
#include "framework/core/mdatetime.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "platform/process/server_link.h"

namespace {

using devicetest::ButtonRecord;
using devicetest::Caught;
using devicetest::ErrorName;
using devicetest::FakeLocaliserDriver;
using devicetest::Holds;
using devicetest::MessageOf;
using devicetest::Parameter;
using devicetest::ThreadErrors;

// The device passes these texts through unread as far as the tests go; they are told apart by how
// they appear in the driver's log, such as "Initialise 0 <Ready/>".
constexpr TCHAR kLocaliserSettings[] = _T("<LocaliserConnection/>");
constexpr TCHAR kScannerSettings[] = _T("<KeskDConnectionSettings/>");
constexpr TCHAR kReady[] = _T("<Ready/>");
constexpr TCHAR kMeasurement[] = _T("<Measurement/>");
constexpr TCHAR kUnexpected[] = _T("Command unexpected at this time.");
constexpr TCHAR kBusy[] = _T("The API is busy. Try again later.");

class Device : public testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so the apartment exists before the
  // driver, and the driver before the registration that hands it out. Every request for the driver
  // class gets this same object, which is how the tests can see a reconnect in its log.
  Device()
      : driver(FakeLocaliserDriver::Create()),
        registration(devicetest::kFakeLocaliserDriverClsid, [this](REFIID riid, void** object) {
          return driver->QueryInterface(riid, object);
        }) {
    devicetest::InstallErrorMessages();
    // The driver reports the states a localiser goes through.
    driver->during = [this](const std::u16string& command) {
      // Commands that are not listed, such as GetState and SetLocale, report no state change.
      if (command == u"Connect" || command == u"Disable" || command == u"Resume") {
        driver->FireState(LocaliserState_Idle);
      } else if (command == u"Initialise") {
        driver->FireState(LocaliserState_Running);
      } else if (command == u"Disconnect") {
        driver->FireState(LocaliserState_Disconnected);
      }
    };
    // One root object fills three of the constructor's roles, so a test finds everything sent to
    // the root in one place.
    device = std::make_unique<MHandheldMeasurementDeviceSynchronised>(&root, &scheduler, &root,
                                                                      &root);
    device->__AddEventHandler_StateChange(&states);
  }
  ~Device() override {
    // The device has to go first, while the driver, the scheduler and the recorders it points to
    // are still alive. Only then is the fixture's own reference to the driver given up.
    device.reset();
    driver->Release();
  }

  // The default is a device without a scanner. The scanner settings are passed even then.
  void Connect(const GUID& scannerId = kScannerDriverIdNone,
               const MString& localiserSettings = kLocaliserSettings) {
    device->Connect(devicetest::kFakeLocaliserDriverClsid, scannerId, localiserSettings,
                    kScannerSettings);
  }
  void InitialiseTactile() {
    // The empty third document is what makes a run tactile; a scanning run passes measurement
    // settings there.
    device->Initialise(kReady, kMeasurement, MString(), consumer, &facet);
  }
  void InitialiseScanning() {
    device->Initialise(kReady, kMeasurement, devicetest::MeasurementSettingsDocument(), consumer,
                       &facet);
  }
  // The facet learns the id when a run is activated, so at least one Initialise must have
  // succeeded before; an empty list has no last element.
  LONG RunId() { return facet.activations.Values().back(); }
  // The state changes raised so far, then forgotten.
  std::vector<DeviceState> TakeStates() {
    std::vector<DeviceState> seen = states.states.Values();
    states.states.Clear();
    return seen;
  }
  // Returns only the commands logged since the last call. If three were already taken and the
  // driver's log holds five, the first three are cut off, two are returned and logged becomes 5.
  std::vector<std::u16string> TakeLog() {
    std::vector<std::u16string> log = driver->Log();
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logged));
    logged += log.size();
    return log;
  }

  // Declared first and therefore destroyed last, so the COM objects held by the members below are
  // released before the apartment ends.
  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  CComObjectNoLock<FakeLocaliserDriver>* driver;
  devicetest::ClassRegistration registration;
  std::unique_ptr<devicetest::FakeScanner> scanner = std::make_unique<devicetest::FakeScanner>();
  CComPtr<drivertest::FakeConsumer> consumer = drivertest::FakeConsumer::Create();
  devicetest::FakeRoot root;
  devicetest::FakeFacet facet;
  devicetest::StateRecorder states;
  ThreadErrors threadErrors;
  MMeasurementDeviceScheduler scheduler{&threadErrors};
  std::unique_ptr<MHandheldMeasurementDeviceSynchronised> device;
  size_t logged = 0;
};

TEST_F(Device, ATactileRunFromConnectToDisconnect) {
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
  Connect();
  // A first connection creates the driver, which shows as GetState and SetLocale ahead of the
  // Connect command. Later tests use this pair to tell a new driver from a kept one.
  EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{u"GetState", u"SetLocale en-US",
                                                    u"Connect <LocaliserConnection/>"}));
  InitialiseTactile();
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  EXPECT_TRUE(device->IsActiveFacet(&facet));
  EXPECT_EQ(device->GetLocaliserTriggerDataConnection().p,
            static_cast<ILocaliserCycleConsumer*>(consumer.p));
  const LONG id = RunId();
  device->Start(id);
  // The consumer given to Initialise is attached to the driver once the run is started and must be
  // gone again after Stop.
  EXPECT_EQ(driver->consumer.p, static_cast<ILocaliserCycleConsumer*>(consumer.p));
  device->Stop(id);
  EXPECT_EQ(driver->consumer.p, nullptr);
  device->Disable();
  EXPECT_FALSE(device->IsActiveFacet(&facet));
  EXPECT_EQ(device->GetLocaliserTriggerDataConnection().p, nullptr);
  EXPECT_EQ(facet.revocations.Count(), 1u);
  device->Disconnect();
  // Initialise, Start and Stop together send the ready document, the measurement document and the
  // ready document again.
  EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{u"Initialise 0 <Ready/>",
                                                    u"Initialise 0 <Measurement/>",
                                                    u"Initialise 0 <Ready/>", u"Disable",
                                                    u"Disconnect"}));
  EXPECT_EQ(TakeStates(),
            (std::vector<DeviceState>{DeviceStateIdle, DeviceStateReady, DeviceStateMeasuring,
                                      DeviceStateReady, DeviceStateIdle,
                                      DeviceStateDisconnected}));
  // The localiser's limits of its last Initialise.
  const auto properties = device->GetHandheldTriggerProperties();
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->maximumTriggerFrequency, 100.0);
  EXPECT_EQ(properties->GetMaximumReconstructedPositions(), 3u);
}

// Only the first id depends on the clock. Later ones count up from it, so an id from an earlier
// run can be recognised as stale.
TEST_F(Device, MeasurementIdsStartAtTheSecondsOfCreationAndCountUp) {
  const int before = MTime(true).second;
  // Replaces the fixture's device. The state recorder was attached to the old one, so this test
  // asks for the state directly.
  device = std::make_unique<MHandheldMeasurementDeviceSynchronised>(&root, &scheduler, &root,
                                                                    &root);
  const int after = MTime(true).second;
  Connect();
  InitialiseTactile();
  const LONG first = RunId();
  // The exact id is known only if the clock showed the same second before and after construction.
  // Second 37 gives id 37, while second 0 gives 1, so that 0 is not used as an id. Otherwise only
  // the range from 1 to 59 can be checked.
  if (before == after) {
    EXPECT_EQ(first, before == 0 ? 1 : before);
  }
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 59);
  device->Disable();
  InitialiseTactile();
  // The count does not wrap at the minute: after a first id of 59 the next one is 60.
  EXPECT_EQ(RunId(), first + 1);

  // The id of the finished run is refused by Start and Stop alike, and the refusal leaves the
  // device Ready for the current run.
  const MException other = Caught([&] { device->Start(first); });
  EXPECT_EQ(ErrorName(other), _T("MHandheldMeasurementDevice.Start:InvalidMeasurementID"));
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  EXPECT_EQ(ErrorName(Caught([&] { device->Stop(first); })),
            _T("MHandheldMeasurementDevice.Stop:InvalidMeasurementID"));
  device->Stop(first + 1);  // Ready: nothing
  EXPECT_EQ(device->GetState(), DeviceStateReady);
}

// Each row brings the device into a state, makes one call and compares the error, its state
// parameter and the user's message. A refusal must leave the state as it was and raise no state
// change.
TEST_F(Device, RefusedOperationsChangeNothing) {
  // A null error marks a row whose calls must succeed. A null state marks an error that carries no
  // currentState, as with the Blocked errors, which also have their own message.
  const struct {
    const char* what;
    std::function<void()> reach;  // from Disconnected
    std::function<void()> call;
    const TCHAR* error;
    const TCHAR* state;
    const TCHAR* message;
  } rows[] = {
      {"Connect while Idle", [&] { Connect(); }, [&] { Connect(); },
       _T("MHandheldMeasurementDevice.Connect:BadState"), _T("Idle"), kUnexpected},
      {"Initialise while Busy", [&] { Connect(); device->BlockLocaliser(); },
       [&] { InitialiseTactile(); }, _T("MHandheldMeasurementDevice.Initialise:Blocked"), nullptr,
       kBusy},
      {"Initialise while Disconnected", [] {}, [&] { InitialiseTactile(); },
       _T("MHandheldMeasurementDevice.Initialise:BadState"), _T("Disconnected"), kUnexpected},
      {"Disable while Interrupted", [&] { Connect(); InitialiseTactile(); device->BlockLocaliser(); },
       [&] { device->Disable(); }, _T("MHandheldMeasurementDevice.Disable:Blocked"), nullptr,
       kBusy},
      {"Start while Interrupted", [&] { Connect(); InitialiseTactile(); device->BlockLocaliser(); },
       [&] { device->Start(RunId()); }, _T("MHandheldMeasurementDevice.Start:Blocked"), nullptr,
       kBusy},
      {"Start while Measuring",
       [&] { Connect(); InitialiseTactile(); device->Start(RunId()); },
       [&] { device->Start(RunId()); }, _T("MHandheldMeasurementDevice.Start:BadState"),
       _T("Measuring"), kUnexpected},
      {"Stop while Interrupted", [&] { Connect(); InitialiseTactile(); device->BlockLocaliser(); },
       [&] { device->Stop(RunId()); }, _T("MHandheldMeasurementDevice.Stop:BadState"),
       _T("Interrupted"), kUnexpected},
      {"Resume while Ready", [&] { Connect(); InitialiseTactile(); }, [&] { device->Resume(); },
       _T("MHandheldMeasurementDevice.Resume:BadState"), _T("Ready"), kUnexpected},
      {"BlockLocaliser while Measuring",
       [&] { Connect(); InitialiseTactile(); device->Start(RunId()); },
       [&] { device->BlockLocaliser(); }, _T("MHandheldMeasurementDevice.BlockLocaliser:BadState"),
       _T("Measuring"), kUnexpected},
      {"UnblockLocaliser while Ready", [&] { Connect(); InitialiseTactile(); },
       [&] { device->BlockLocaliser(); device->UnblockLocaliser(); device->UnblockLocaliser(); },
       nullptr, nullptr, nullptr},
      {"properties while Disconnected", [] {}, [&] { device->GetLocaliserProperties(); },
       _T("MHandheldMeasurementDevice.GetLocaliserProperties:BadState"), _T("Disconnected"),
       kUnexpected},
      {"presets while Disconnected", [] {},
       [&] { device->EnumerateScannerDynamicSettingsPresets(); },
       _T("MHandheldMeasurementDevice.EnumerateScannerDynamicSettingsPresets:BadState"),
       _T("Disconnected"), kUnexpected},
      {"scanner calibration handle", [&] { Connect(); },
       [&] { device->CreateScannerCalibrationHandle(); },
       _T("MHandheldMeasurementDevice.CreateScannerCalibrationHandle:NotImplemented"), nullptr,
       _T("An internal error occurred.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Leads back to Disconnected from whatever the previous row left behind, be it Measuring, Busy
    // or Interrupted, so the rows do not depend on their order.
    device->Disconnect();
    row.reach();
    // Taken after reach has run, and the changes so far are thrown away, so that only effects of
    // the tested call can show up below.
    const DeviceState state = device->GetState();
    TakeStates();
    // The row without an error blocks once and unblocks twice; the second unblock must be ignored
    // and the device must end up Ready.
    if (!row.error) {
      row.call();
      EXPECT_EQ(device->GetState(), DeviceStateReady);
      continue;
    }
    const MException error = Caught(row.call);
    EXPECT_EQ(ErrorName(error), row.error);
    // When the row names no state, the parameter has to come back empty.
    EXPECT_EQ(Parameter(error, _T("currentState")), row.state ? row.state : _T(""));
    EXPECT_EQ(MessageOf(error), row.message);
    EXPECT_EQ(device->GetState(), state);
    EXPECT_TRUE(TakeStates().empty());
  }
}

TEST_F(Device, OperationsWithNothingToDoRaiseNoStateChange) {
  device->Disconnect();
  Connect();
  // Drops the changes raised by Disconnect and Connect, so the check covers the three calls made
  // while Idle. Resume is accepted here although it is refused in Ready.
  TakeStates();
  device->Disable();
  device->Resume();
  device->UnblockScanner();
  EXPECT_TRUE(TakeStates().empty());
}

TEST_F(Device, ConnectWithoutLocaliserSettingsEndsInError) {
  const MException error = Caught([&] { Connect(kScannerDriverIdNone, MString()); });
  // Index 0 picks the error the failure began with; without an index the name is that of the outer
  // error which Connect put around it.
  EXPECT_EQ(ErrorName(error, 0),
            _T("MHandheldMeasurementDevice.OpenDriverConnections:NoLocaliserConnectionSettings"));
  EXPECT_EQ(ErrorName(error), _T("MHandheldMeasurementDevice.Connect:Execute"));
  EXPECT_EQ(MessageOf(error), _T("An internal error occurred."));
  // A failed Connect does not fall back to Disconnected. The device stays in Error, and Disconnect
  // is one way out of it.
  EXPECT_EQ(device->GetState(), DeviceStateError);
  device->Disconnect();
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
}

// The localiser and the scanner are blocked separately, and the device is open again only when
// both have been released. Idle turns into Busy and Ready into Interrupted, and each goes back to
// where it came from.
TEST_F(Device, BlockingFromIdleAndFromReady) {
  Connect(kScannerDriverIdKeskD);
  for (DeviceState open : {DeviceStateIdle, DeviceStateReady}) {
    const DeviceState blocked = open == DeviceStateIdle ? DeviceStateBusy : DeviceStateInterrupted;
    // The second pass builds on the first one, which left the device connected and Idle.
    if (open == DeviceStateReady) InitialiseTactile();
    TakeStates();
    device->BlockLocaliser();
    device->BlockLocaliser();  // ignored
    EXPECT_EQ(device->GetState(), blocked);
    // The returned object is dropped at once and the scanner nevertheless stays blocked: the block
    // ends with UnblockScanner, not with the pointer.
    EXPECT_NE(device->BlockScanner(), nullptr);
    // A second scanner block is an error, while a second localiser block is ignored.
    EXPECT_EQ(ErrorName(Caught([&] { device->BlockScanner(); })),
              _T("MHandheldMeasurementDevice.BlockScanner:AlreadyBlocked"));
    device->UnblockLocaliser();
    // Still blocked, because the scanner has not been released yet.
    EXPECT_EQ(device->GetState(), blocked);
    device->UnblockScanner();
    EXPECT_EQ(device->GetState(), open);
    // Several block and unblock calls add up to just two state changes: the first block and the
    // last release.
    EXPECT_EQ(TakeStates(), (std::vector<DeviceState>{blocked, open}));
  }
}

// The scanner runs at 200 and the localiser manages 100, so the factor is 200 / 100 + 1 = 3. The
// localiser is told to expect 200 / 3, about 66.7, and the scanner skips 2 pulses between
// triggers, one less than the factor.
TEST_F(Device, AScanningRunTriggersTheLocaliserEveryFactorthFrame) {
  driver->maximum = 100.0;
  scanner->frameRate = 200.0;
  scanner->sensorType = CComVariant(u"KeskG2 D100");
  Connect(kScannerDriverIdKeskDG2);
  InitialiseScanning();
  // The laser is already on after Initialise, before the run is started.
  EXPECT_TRUE(scanner->laserOn);
  const auto properties = device->GetHandheldTriggerProperties();
  EXPECT_EQ(properties->scannerFrequency, 200.0);
  EXPECT_EQ(properties->GetSubSamplingFactor(), 3u);
  // Forgets the calls made during Connect and Initialise, so the count below belongs to Start
  // alone.
  scanner->ClearCalls();
  device->Start(RunId());
  EXPECT_NEAR(driver->expectedFrequency, 200.0 / 3, 1e-9);
  EXPECT_EQ(scanner->CountCalls(u"SetTriggerSkipPulseCount 2"), 1u);
  EXPECT_TRUE(scanner->triggerOn);
  device->Stop(RunId());
  EXPECT_FALSE(scanner->triggerOn);
  // Stop ends the triggering but not the acquisition, so the run can be started again. Disable is
  // what ends the acquisition and turns the laser off.
  EXPECT_EQ(scanner->readyClients, 1);  // still acquiring
  EXPECT_EQ(driver->consumer.p, nullptr);
  device->Disable();
  EXPECT_EQ(scanner->readyClients, 0);
  EXPECT_FALSE(scanner->laserOn);
}

// A scanner is connected, but the run has no measurement settings, so neither laser, acquisition
// nor trigger may be touched and the localiser's expected frequency stays 0.
TEST_F(Device, ATactileRunLeavesTheScannerAlone) {
  Connect(kScannerDriverIdKeskD);
  scanner->ClearCalls();
  InitialiseTactile();
  device->Start(RunId());
  device->Stop(RunId());
  device->Disable();
  EXPECT_EQ(scanner->CountCalls(u"LaserOn"), 0u);
  EXPECT_EQ(scanner->CountCalls(u"ReadyScanner"), 0u);
  EXPECT_EQ(scanner->CountCalls(u"Switch"), 0u);
  EXPECT_EQ(driver->expectedFrequency, 0.0);
}

// Connect tolerates the scanner's failure, since tactile runs do not need it. The failure counts
// only when a scanning run is initialised, and then the facet must not have been activated.
TEST_F(Device, AScannerThatDoesNotConnectFailsOnlyTheScanningRun) {
  scanner->Fail(u"Connect", E_FAIL);
  Connect(kScannerDriverIdKeskD);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  const MException error = Caught([&] { InitialiseScanning(); });
  EXPECT_EQ(ErrorName(error), _T("MHandheldMeasurementDevice.Initialise:Execute"));
  EXPECT_EQ(device->GetState(), DeviceStateError);
  EXPECT_EQ(device->GetHandheldTriggerProperties(), nullptr);
  EXPECT_EQ(facet.activations.Count(), 0u);
}

// An error from outside any command arrives while measuring. The device has to undo the whole run
// by itself: trigger, acquisition and laser off, and the facet revoked exactly once.
TEST_F(Device, TheLaserIsSwitchedOffWhenAScanningRunFails) {
  Connect(kScannerDriverIdKeskD);
  InitialiseScanning();
  device->Start(RunId());
  device->HandleSpontaneousError(MException(MError(_T("Test"), _T("Run"), _T("Broke"))));
  EXPECT_EQ(device->GetState(), DeviceStateError);
  EXPECT_FALSE(scanner->triggerOn);
  EXPECT_EQ(scanner->readyClients, 0);
  EXPECT_FALSE(scanner->laserOn);
  EXPECT_EQ(facet.revocations.Count(), 1u);
}

TEST_F(Device, AFailedStepLeavesTheDeviceInErrorAndResumeRecovers) {
  Connect();
  // The entry makes the driver's Initialise return this code until results is cleared.
  driver->results[u"Initialise"] = LOCALISER_E_BLOCKED;
  const MException error = Caught([&] { InitialiseTactile(); });
  // Holds finds the localiser's error inside the chain, while the outermost error is the general
  // one of the failed operation.
  EXPECT_TRUE(Holds(error, _T("MLocaliserControlConnection.HandleCommandError:Blocked")));
  EXPECT_EQ(ErrorName(error), _T("MHandheldMeasurementDevice.Initialise:Execute"));
  // The user is told the specific reason from inside the chain and not the general internal error
  // that a failed Connect shows above.
  EXPECT_EQ(MessageOf(error), _T("The command is currently unavailable because the localizer ")
                              _T("is busy. Try again when the current operation is finished."));
  EXPECT_EQ(device->GetState(), DeviceStateError);
  // The facet is revoked although the run never reached Ready.
  EXPECT_EQ(facet.revocations.Count(), 1u);
  driver->results.clear();
  TakeLog();
  device->Resume();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // The driver last reported Running (its Initialise began before it refused).
  EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{u"Disable"}));
}

// The state the localiser reported last decides how Resume recovers. From Running it is disabled,
// from Error resumed, and from Disconnected connected again with the settings of the earlier
// Connect. If it is Busy or Interrupted, no recovery is possible and Resume fails.
TEST_F(Device, TheRecoveryBringsTheLocaliserBackFromWhereItWas) {
  const struct {
    LocaliserState reported;
    std::vector<std::u16string> log;
    DeviceState result;
  } rows[] = {
      {LocaliserState_Running, {u"Disable"}, DeviceStateIdle},
      {LocaliserState_Error, {u"Resume"}, DeviceStateIdle},
      {LocaliserState_Disconnected, {u"Connect <LocaliserConnection/>"}, DeviceStateIdle},
      {LocaliserState_Busy, {}, DeviceStateError},
      {LocaliserState_Interrupted, {}, DeviceStateError},
  };
  Connect();
  for (const auto& row : rows) {
    // Puts the device into Error again; every row ends in Idle, so each starts from the same
    // point.
    device->HandleSpontaneousError(MException(MError(_T("Test"), _T("Run"), _T("Broke"))));
    // Sent after the error, so it is the last report that Resume finds.
    driver->FireState(row.reported);
    TakeLog();
    TakeStates();
    if (row.result == DeviceStateError) {
      const MException error = Caught([&] { device->Resume(); });
      EXPECT_TRUE(Holds(error, row.reported == LocaliserState_Busy
                                   ? _T("MHandheldMeasurementDeviceStateError.TransitionTo_Idle:")
                                     _T("LocaliserBusy")
                                   : _T("MHandheldMeasurementDeviceStateError.TransitionTo_Idle:")
                                     _T("LocaliserInterrupted")));
      // The failed Resume raises Error once more even though the device was already in that state.
      EXPECT_EQ(TakeStates(), (std::vector<DeviceState>{DeviceStateError}));
      // Once the localiser reports Idle the same Resume succeeds, which also shows that a failed
      // recovery can be repeated.
      driver->FireState(LocaliserState_Idle);
      device->Resume();
    } else {
      device->Resume();
      EXPECT_EQ(TakeLog(), row.log);
    }
    EXPECT_EQ(device->GetState(), DeviceStateIdle);
  }
}

// Disconnect has to reach its end without raising even if switching off the trigger, the
// acquisition, the laser and the localiser all fail; an exception here would fail the test.
TEST_F(Device, DisconnectFromMeasuringCompletesWhenEveryStopFails) {
  Connect(kScannerDriverIdKeskD);
  InitialiseScanning();
  device->Start(RunId());
  for (const char16_t* call : {u"Switch", u"FinishScanner", u"LaserOn"}) scanner->Fail(call, E_FAIL);
  driver->results[u"Disable"] = LOCALISER_E_PRECONDITION;
  device->Disconnect();
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
  EXPECT_EQ(facet.revocations.Count(), 1u);
}

TEST_F(Device, ALostDriverIsReplacedByTheRecovery) {
  Connect();
  // This code means that the driver itself is gone, unlike a command that is merely refused. The
  // connection then counts as broken, and later calls on it are turned away without a new driver.
  driver->results[u"Initialise"] = RPC_E_DISCONNECTED;
  Caught([&] { InitialiseTactile(); });
  EXPECT_EQ(device->GetState(), DeviceStateError);
  EXPECT_EQ(ErrorName(Caught([&] { device->GetLocaliserProperties(); })),
            _T("MLocaliserControlConnection.GetProperties:DriverConnectionBroken"));
  driver->results.clear();
  driver->state = LocaliserState_Disconnected;
  TakeLog();
  device->Resume();
  // GetState and SetLocale show that Resume created a new driver connection and did not reuse the
  // broken one.
  EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{u"GetState", u"SetLocale en-US",
                                                    u"Connect <LocaliserConnection/>"}));
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
}

TEST_F(Device, AWorkingLocaliserConnectionIsKeptAcrossDisconnect) {
  Connect();
  device->Disconnect();
  TakeLog();
  Connect();
  // The missing GetState and SetLocale show that the driver connection was kept and only the
  // localiser was connected again.
  EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{u"Connect <LocaliserConnection/>"}));
}

// While Disconnected the error is passed on without a state change. From Idle the first error
// leads to Error, and the second changes nothing more, but the root hears of all three.
TEST_F(Device, SpontaneousErrorsReachTheRootInEveryState) {
  const MException error(MError(_T("Test"), _T("Thread"), _T("Broke")));
  device->HandleSpontaneousError(error);  // Disconnected: reported only
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
  Connect();
  TakeStates();
  device->HandleSpontaneousError(error);
  device->HandleSpontaneousError(error);
  EXPECT_EQ(device->GetState(), DeviceStateError);
  EXPECT_EQ(TakeStates(), (std::vector<DeviceState>{DeviceStateError}));
  EXPECT_EQ(root.errors.Count(), 3u);
}

// Button 1 comes before there is an active facet and goes to the root. Button 2 is consumed by the
// facet and stops there. Button 3 is seen by the facet but not consumed, so the root gets it as
// well. A status message without an active facet is dropped and does not go to the root.
TEST_F(Device, ButtonEventsGoToTheActiveFacetFirstStatusMessagesOnlyToIt) {
  Connect();
  device->HandleLocaliserButtonEvent(1, ButtonEvent_Down);
  device->OnLocaliserStatusMessage(_T("dropped"));
  InitialiseTactile();
  device->HandleLocaliserButtonEvent(2, ButtonEvent_ShortUp);
  facet.consumeButtons = false;
  device->HandleLocaliserButtonEvent(3, ButtonEvent_LongUp);
  device->OnLocaliserStatusMessage(_T("warm"));
  EXPECT_EQ(facet.buttons.Values(), (std::vector<ButtonRecord>{{2, ButtonEvent_ShortUp},
                                                               {3, ButtonEvent_LongUp}}));
  EXPECT_EQ(root.buttons.Values(), (std::vector<ButtonRecord>{{1, ButtonEvent_Down},
                                                              {3, ButtonEvent_LongUp}}));
  EXPECT_EQ(facet.statusMessages.Values(), (std::vector<MString>{_T("warm")}));
}

// Forgetting is for a facet that must not be called any more. The device remains Ready and can be
// disabled as usual, but buttons go straight to the root.
TEST_F(Device, AForgottenFacetIsNoLongerCalledAndTheRunGoesOnWithoutIt) {
  Connect();
  InitialiseTactile();
  devicetest::FakeFacet other;
  device->ForgetFacet(&other);  // not the active facet: nothing changes
  EXPECT_TRUE(device->IsActiveFacet(&facet));
  device->ForgetFacet(&facet);
  EXPECT_FALSE(device->IsActiveFacet(&facet));
  device->HandleLocaliserButtonEvent(4, ButtonEvent_Down);
  device->OnLocaliserStatusMessage(_T("after"));
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  device->Disable();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  EXPECT_EQ(facet.buttons.Count(), 0u);
  EXPECT_EQ(facet.statusMessages.Count(), 0u);
  // Disable would normally revoke the facet; a forgotten one does not get even that call.
  EXPECT_EQ(facet.revocations.Count(), 0u);
  EXPECT_EQ(root.buttons.Values(), (std::vector<ButtonRecord>{{4, ButtonEvent_Down}}));
}

// The facet's failure is reported and leaves the device in Error, but the run is over all the
// same: the facet is no longer active.
TEST_F(Device, AFailingRevokeEndsTheRunAndTheDeviceIsInError) {
  Connect();
  InitialiseTactile();
  facet.failRevoke = true;
  const MException error = Caught([&] { device->Disable(); });
  EXPECT_TRUE(Holds(error, _T("MHandheldMeasurementDevice.EndMeasurementRun:Revoke")));
  EXPECT_EQ(device->GetState(), DeviceStateError);
  EXPECT_FALSE(device->IsActiveFacet(&facet));
}

// A scanner block outlives both the error and the recovery. Resume therefore ends in Busy and not
// in Idle, and the device opens only when the holder releases the scanner.
TEST_F(Device, AScannerStillHeldAfterTheRecoveryKeepsTheDeviceBusy) {
  Connect(kScannerDriverIdKeskD);
  device->BlockScanner();
  device->HandleSpontaneousError(MException(MError(_T("Test"), _T("Run"), _T("Broke"))));
  device->Resume();
  EXPECT_EQ(device->GetState(), DeviceStateBusy);
  device->UnblockScanner();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
}

// The one is added even when the division is exact, so 200 and 100 give 3, and 150 and 100 give 2.
// A scanner that is not faster gives 1, and so does an unknown frequency (NaN) on either side. The
// quotient 1e12 would not fit a ULONG and is limited to 65536.
TEST(SubSamplingFactor, IsTheIntegerQuotientPlusOneWhenTheScannerIsFaster) {
  const struct {
    double scanner;
    double localiser;
    ULONG factor;
  } rows[] = {{200, 100, 3}, {150, 100, 2}, {100, 100, 1}, {50, 100, 1},
              {std::nan(""), 100, 1}, {200, std::nan(""), 1}, {1e12, 1, 65536}};
  for (const auto& row : rows) {
    EXPECT_EQ(MHandheldMeasurementDevice::CalculateSubSamplingFactor(row.scanner, row.localiser),
              row.factor)
        << row.scanner << " / " << row.localiser;
  }
}

}  // namespace
