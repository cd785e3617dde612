// The power switch, the trigger switch and the frame counter over a fake sensor device object:
// the switching sequences, what reading a switch asks, and the frame counter's wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanserver/KeskDscanner/switches/ccomframecounterkeskd.h"
#include "scanserver/KeskDscanner/switches/ccompowerswitchkeskd.h"
#include "scanserver/KeskDscanner/switches/ccomsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/switches/ccomtriggerswitchkeskd.h"
#include "scanserver/KeskDscanner/module/tests/support/modulefixture.h"

namespace moduletest {
namespace {

// Drives real switch objects, created directly from their classes, against the fake sensor that
// the initialized module holds. The module and the switches write to the same call record, so a
// test clears it before the sequence it wants to compare.
class Switches : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(module->Initialize(0), S_OK);
    CComPtr<IUnknown> scanner;
    ASSERT_EQ(CComQIPtr<DICoMScannerModuleKeskD>(module.p)->GetScanner(&scanner), S_OK);
    sensor = scanner.p;
    ASSERT_EQ(CCoMPowerSwitchKeskD::CreateInstance(&power), S_OK);
    // Waits become entries in the call record, which shows their place among the device calls, as
    // in "Wait(3000)" after "Disconnect".
    static_cast<CCoMPowerSwitchKeskD*>(power.p)->SetWaitForTest([this](DWORD ms) {
      State().Record("Wait(" + std::to_string(ms) + ")");
    });
    ASSERT_EQ(power->put_KeskDServer(sensor), S_OK);
    powerSwitch = power.p;
    ASSERT_EQ(CCoMTriggerSwitchKeskD::CreateInstance(&trigger), S_OK);
    ASSERT_EQ(trigger->put_KeskDServer(sensor), S_OK);
    triggerSwitch = trigger.p;
  }
  std::vector<std::string> Calls() {
    // Copies under the lock, so the comparison works on a list that no other thread can change.
    std::lock_guard lock(State().mutex);
    return State().calls;
  }
  void ClearCalls() {
    std::lock_guard lock(State().mutex);
    State().calls.clear();
  }
  CComQIPtr<DICoKeskD> sensor;
  CComPtr<DICoMPowerSwitchKeskD> power;
  CComQIPtr<DISwitch> powerSwitch;
  CComPtr<DICoMTriggerSwitchKeskD> trigger;
  CComQIPtr<DISwitch> triggerSwitch;
};

using testing::ElementsAre;

TEST_F(Switches, PowerOnConnectsPowersAndSwitchesTheLaserOn) {
  ClearCalls();
  ASSERT_EQ(powerSwitch->put_Switch(VARIANT_TRUE), S_OK);
  EXPECT_THAT(Calls(), ElementsAre("Connect", "SetScannerPowerEnabled(1)", "LaserOn(1)"));
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(powerSwitch->get_Switch(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  ClearCalls();
  // The sensor reports itself connected now, but power and laser are sent again: switching on does
  // not first check whether they are on already.
  ASSERT_EQ(powerSwitch->put_Switch(VARIANT_TRUE), S_OK);  // connected: no second Connect
  EXPECT_THAT(Calls(), ElementsAre("SetScannerPowerEnabled(1)", "LaserOn(1)"));
}

TEST_F(Switches, PowerOffUndoesInReverseAndWaitsAfterDisconnecting) {
  // Switching on comes first because switching off does nothing on a disconnected sensor, as the
  // end of this test shows.
  ASSERT_EQ(powerSwitch->put_Switch(VARIANT_TRUE), S_OK);
  ClearCalls();
  State().disconnectResult = E_UNEXPECTED;
  // The failing Disconnect does not cut the sequence short: the wait still follows, and the caller
  // gets E_FAIL, not the sensor's E_UNEXPECTED.
  EXPECT_EQ(powerSwitch->put_Switch(1), E_FAIL);  // 1 is off
  EXPECT_THAT(Calls(), ElementsAre("GetScannerPowerEnabled", "LaserOn(0)", "SetScannerPowerEnabled(0)",
                                   "Disconnect", "Wait(3000)"));
  EXPECT_EQ(ErrorInfoNames().back(), "CCoMPowerSwitchKeskD.put_Switch");
  ClearCalls();
  ASSERT_EQ(powerSwitch->put_Switch(VARIANT_FALSE), S_OK);  // disconnected: left alone
  EXPECT_TRUE(Calls().empty());
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(powerSwitch->get_Switch(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
}

TEST_F(Switches, PowerToggleAndRefusals) {
  VARIANT_BOOL value = 5;
  EXPECT_EQ(powerSwitch->ToggleSwitch(&value), S_OK);
  // The argument is not written on success, so it keeps its 5, yet a null pointer is refused.
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(State().connected);
  EXPECT_EQ(powerSwitch->ToggleSwitch(nullptr), E_FAIL);
  EXPECT_EQ(powerSwitch->get_Switch(nullptr), E_FAIL);
  VARIANT_BOOL blocked = VARIANT_TRUE;
  EXPECT_EQ(powerSwitch->IsSwitchBlocked(&blocked), S_OK);
  EXPECT_EQ(blocked, VARIANT_FALSE);
  // This switch was never given a sensor, so the oldest entry in the chain names the missing
  // initialisation.
  CComPtr<DICoMPowerSwitchKeskD> unset;
  ASSERT_EQ(CCoMPowerSwitchKeskD::CreateInstance(&unset), S_OK);
  EXPECT_EQ(CComQIPtr<DISwitch>(unset.p)->put_Switch(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMPowerSwitchKeskD.InternalSetPowerState:NotInitialised");
}

TEST_F(Switches, TriggeringIsOnOnlyForVariantTrue) {
  ASSERT_EQ(triggerSwitch->put_Switch(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(State().triggering);
  // VARIANT_TRUE is -1, so 1 switches triggering off.
  ASSERT_EQ(triggerSwitch->put_Switch(1), S_OK);
  EXPECT_FALSE(State().triggering);
  ASSERT_EQ(triggerSwitch->put_Switch(VARIANT_TRUE), S_OK);
  // Unlike the power switch, the trigger switch accepts a null pointer here and still toggles.
  EXPECT_EQ(triggerSwitch->ToggleSwitch(nullptr), S_OK);
  EXPECT_FALSE(State().triggering);
  EXPECT_EQ(trigger->put_KeskDServer(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMTriggerSwitchKeskD.PutKeskDServer:ArgumentNull");
}

TEST_F(Switches, FrameCounterWaitsForANewNumber) {
  // The counter is given no sensor; it can work because the fixture keeps a module alive, as the
  // contrast with NeedsAScannerModule shows.
  CComPtr<DIFrameCounter> counter;
  ASSERT_EQ(CCoMFrameCounterKeskD::CreateInstance(&counter), S_OK);
  int waits = 0;
  static_cast<CCoMFrameCounterKeskD*>(counter.p)->SetWaitForTest([&](DWORD ms) {
    EXPECT_EQ(ms, 10u);
    // The number goes from 17 to 18 during the fourth wait, so the counter has to look again after
    // each wait to finish with exactly four.
    if (++waits == 4) {
      std::lock_guard lock(State().mutex);
      State().imageCounter = 18;
    }
  });
  LONG frame = 0;
  EXPECT_EQ(counter->GetCurrentValue(&frame), S_OK);
  EXPECT_EQ(frame, 17);
  EXPECT_EQ(counter->WaitForNextRTValue(&frame), S_OK);
  EXPECT_EQ(frame, 18);
  EXPECT_EQ(waits, 4);
  // The number is 18 already, and the hook setting 18 again is no change, so the counter gives up
  // after 200 waits of 10 ms, 2000 ms in all, and leaves frame alone.
  waits = 0;
  EXPECT_EQ(counter->WaitForNextRTValue(&frame), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMFrameCounterKeskD.WaitForNextRTValue:TimeOut");
  EXPECT_EQ(waits, 200);
  EXPECT_EQ(frame, 18);
}

TEST_F(Switches, TheSettingsProfileSupportsNoProfiles) {
  CComPtr<DICoMSettingsProfile> profile;
  ASSERT_EQ(CCoMSettingsProfileKeskD::CreateInstance(&profile), S_OK);
  // Without a sensor the call fails with E_FAIL; once one is set, the same call gives E_NOTIMPL,
  // so the sensor check comes first.
  EXPECT_EQ(profile->LoadCurrentProfile(nullptr), E_FAIL);
  EXPECT_EQ(profile->get_KeskDServer(nullptr), E_POINTER);
  ASSERT_EQ(profile->put_KeskDServer(sensor), S_OK);
  EXPECT_EQ(profile->LoadCurrentProfile(nullptr), E_NOTIMPL);
  CComPtr<IUnknown> held;
  EXPECT_EQ(profile->get_KeskDServer(&held), S_OK);
  // Compares COM identity, since the two pointers are for different interfaces of one object and
  // need not be equal.
  EXPECT_TRUE(held.IsEqualObject(sensor));
  VARIANT_BOOL has = 7;
  EXPECT_EQ(profile->HasProfile(nullptr, &has), E_NOTIMPL);
  EXPECT_EQ(has, 7);
}

// Uses no fixture, so no module is created. Reading fails and leaves frame at 3, while Reset
// succeeds even without a module.
TEST(FrameCounter, NeedsAScannerModule) {
  CComPtr<DIFrameCounter> counter;
  ASSERT_EQ(CCoMFrameCounterKeskD::CreateInstance(&counter), S_OK);
  LONG frame = 3;
  EXPECT_EQ(counter->GetCurrentValue(&frame), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMFrameCounterKeskD.GetCurrentValue:NoScannerModule");
  EXPECT_EQ(counter->Reset(), S_OK);
  EXPECT_EQ(counter->WaitForNextValue(&frame), E_NOTIMPL);
  EXPECT_EQ(frame, 3);
}

}  // namespace
}  // namespace moduletest
