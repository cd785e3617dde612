// The emulator's laser and switches as the frame-grabber module drives them: the intensity
// stepped by one between 0 and 64 and set to any value, each change announced; the DLPC flag
// announced and its twelve values kept; switches that only remember VARIANT_TRUE as on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/comptr.h"
#include "scanserver/FrameEmulator/tests/support/framegrabbermodule.h"
#include "scanserver/interfaces/testing/eventsink.h"

namespace {

// Gives an empty pointer both for a null object and for an interface the object refuses, so a
// caller can test for support by testing the pointer.
template <class I>
CComPtr<I> QueryEmulator(IUnknown* object, const IID& iid) {
  CComPtr<I> result;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&result));
  return result;
}

// The order of the members matters. The registration comes first, because the object is created by
// ProgID in the initialiser list and needs the served classes; at the end it goes last, after the
// interface pointers have been released.
class EmulatorLaser : public testing::Test {
 protected:
  EmulatorLaser()
      : object(emulatortest::CreateByProgId(kEmulatorLaserProgId)),
        laser(QueryEmulator<DILaser>(object, IID_DILaser)),
        laser3(QueryEmulator<DILaser3>(object, IID_DILaser3)) {
    // One sink for each event interface of the same object, so that intensity and DLPC events are
    // counted apart.
    intensityEvents.Advise(object, DIID__DLaserEvents);
    dlpcEvents.Advise(object, DIID__DLaser3Events);
  }
  ~EmulatorLaser() override {
    // Disconnects the sinks in the destructor body, while both they and the laser still exist; the
    // members are destroyed only afterwards.
    intensityEvents.Unadvise();
    dlpcEvents.Unadvise();
  }
  // Returns the announced intensities in the order they were received and checks on the way that
  // each event carries dispatch id 1.
  std::vector<LONG> Intensities() {
    std::vector<LONG> values;
    for (const auto& event : intensityEvents.Events()) {
      EXPECT_EQ(event.dispid, 1);
      values.push_back(event.args.at(0).lVal);
    }
    return values;
  }

  emulatortest::Registration registration;
  CComPtr<IUnknown> object;
  CComPtr<DILaser> laser;
  CComPtr<DILaser3> laser3;
  objtest::EventSink intensityEvents;
  objtest::EventSink dlpcEvents;
};

TEST_F(EmulatorLaser, TheIntensityStepsByOneInsideItsLimitsAndIsAnnounced) {
  ASSERT_TRUE(laser && laser3);
  LONG limit = -1;
  ASSERT_EQ(laser->get_HighLimit(&limit), S_OK);
  EXPECT_EQ(limit, 64);
  ASSERT_EQ(laser->get_LowLimit(&limit), S_OK);
  EXPECT_EQ(limit, 0);
  // The setter reports success but has no effect: the high limit reads back as 64, not 10.
  EXPECT_EQ(laser->put_HighLimit(10), S_OK);
  EXPECT_EQ(laser->put_LowLimit(10), S_OK);
  ASSERT_EQ(laser->get_HighLimit(&limit), S_OK);
  EXPECT_EQ(limit, 64);

  ASSERT_EQ(laser->put_Intensity(64), S_OK);
  // The argument is not the step width. At the limit, increasing by 5 leaves 64, and decreasing by
  // 9 then gives 63.
  ASSERT_EQ(laser->IncreaseIntensity(5), S_OK);
  ASSERT_EQ(laser->DecreaseIntensity(9), S_OK);
  ASSERT_EQ(laser->put_Intensity(0), S_OK);
  ASSERT_EQ(laser->DecreaseIntensity(1), S_OK);
  ASSERT_EQ(laser->IncreaseIntensity(1), S_OK);
  // Only the stepping keeps to the limits; a value set directly is stored as it is, even above 64.
  ASSERT_EQ(laser->put_Intensity(200), S_OK);
  LONG intensity = -1;
  ASSERT_EQ(laser->get_Intensity(&intensity), S_OK);
  EXPECT_EQ(intensity, 200);
  // Seven calls give seven events, including those that change nothing: the increase at 64
  // announces 64 again and the decrease at 0 announces 0 again.
  EXPECT_EQ(Intensities(), (std::vector<LONG>{64, 64, 63, 0, 0, 1, 200}));
  EXPECT_EQ(laser->get_Intensity(nullptr), E_POINTER);
}

TEST_F(EmulatorLaser, TheDLPCFlagIsAnnouncedAndItsValuesKept) {
  // Starts as the opposite of the expected answer, so the check passes only if the call writes the
  // flag.
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(laser3->IsDLPCEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ASSERT_EQ(laser3->EnableDLPC(), S_OK);
  ASSERT_EQ(laser3->IsDLPCEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  ASSERT_EQ(laser3->DisableDLPC(), S_OK);
  // One event for enabling and one for disabling; reading the flag in between adds none.
  const auto events = dlpcEvents.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args.at(0).vt, VT_BOOL);
  EXPECT_EQ(events[0].args.at(0).boolVal, VARIANT_TRUE);
  EXPECT_EQ(events[1].args.at(0).boolVal, VARIANT_FALSE);

  // The numbers all differ, so two exchanged values would show, and 1000, 3000 and 1200 do not fit
  // into a byte, so a shortened one would too.
  ASSERT_EQ(laser3->SetDLPC(1000, 2, 3000, 4, 5, 6, 7, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                            11, 1200),
            S_OK);
  EXPECT_EQ(dlpcEvents.Events().size(), 2u) << "storing the values fires nothing";
  USHORT rws = 0, ueTargetLp = 0, maxLp = 0;
  BYTE ueThreshold = 0, oeThreshold = 0, oeTargetInt = 0, targetInt = 0, spike = 0, peak = 0;
  // Each flag starts different from the value expected of it, hence greedy alone starts at 1.
  VARIANT_BOOL visel = 0, greedy = 1, freeze = 0;
  // One null pointer among the twelve refuses the whole call. The first output stays 0 although
  // its own pointer is valid, so the pointers are checked before anything is written.
  EXPECT_EQ(laser3->GetDLPC(&rws, &ueThreshold, &ueTargetLp, &oeThreshold, &oeTargetInt,
                            &targetInt, &spike, &visel, &greedy, nullptr, &peak, &maxLp),
            E_POINTER);
  EXPECT_EQ(rws, 0) << "nothing written";
  ASSERT_EQ(laser3->GetDLPC(&rws, &ueThreshold, &ueTargetLp, &oeThreshold, &oeTargetInt,
                            &targetInt, &spike, &visel, &greedy, &freeze, &peak, &maxLp),
            S_OK);
  EXPECT_EQ(rws, 1000);
  EXPECT_EQ(ueThreshold, 2);
  EXPECT_EQ(ueTargetLp, 3000);
  EXPECT_EQ(oeThreshold, 4);
  EXPECT_EQ(oeTargetInt, 5);
  EXPECT_EQ(targetInt, 6);
  EXPECT_EQ(spike, 7);
  EXPECT_EQ(visel, VARIANT_TRUE);
  EXPECT_EQ(greedy, VARIANT_FALSE);
  EXPECT_EQ(freeze, VARIANT_TRUE);
  EXPECT_EQ(peak, 11);
  EXPECT_EQ(maxLp, 1200);
  EXPECT_EQ(laser3->IsDLPCEnabled(nullptr), E_POINTER);
}

TEST(EmulatorSwitches, OnlyVariantTrueSwitchesOn) {
  emulatortest::Registration registration;
  for (const char16_t* progId : {kEmulatorPowerSwitchProgId, kEmulatorVideoSwitchProgId}) {
    CComPtr<IUnknown> object = emulatortest::CreateByProgId(progId);
    CComPtr<DISwitch> power = QueryEmulator<DISwitch>(object, IID_DISwitch);
    ASSERT_TRUE(power);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten would be
    // noticed.
    VARIANT_BOOL on = 5;
    ASSERT_EQ(power->get_Switch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    ASSERT_EQ(power->put_Switch(VARIANT_TRUE), S_OK);
    ASSERT_EQ(power->get_Switch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    // VARIANT_TRUE is -1, so a plain 1 does not count as on and turns the switch off.
    ASSERT_EQ(power->put_Switch(1), S_OK);
    ASSERT_EQ(power->get_Switch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    // The output is the state after the toggle: off becomes on here, and the next call reports
    // off.
    ASSERT_EQ(power->ToggleSwitch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    ASSERT_EQ(power->ToggleSwitch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    ASSERT_EQ(power->IsSwitchBlocked(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(power->ToggleSwitch(nullptr), E_POINTER);
    EXPECT_EQ(power->get_Switch(nullptr), E_POINTER);
  }
  // The power switch has no connection points and no error information; the video switch a
  // container without points, and error information for its default interface.
  CComPtr<IUnknown> powerSwitch = emulatortest::CreateByProgId(kEmulatorPowerSwitchProgId);
  // An empty pointer means that the object refused the interface.
  EXPECT_FALSE(QueryEmulator<IConnectionPointContainer>(powerSwitch, IID_IConnectionPointContainer));
  EXPECT_FALSE(QueryEmulator<ISupportErrorInfo>(powerSwitch, IID_ISupportErrorInfo));
  CComPtr<IUnknown> videoSwitch = emulatortest::CreateByProgId(kEmulatorVideoSwitchProgId);
  CComPtr<IConnectionPointContainer> container =
      QueryEmulator<IConnectionPointContainer>(videoSwitch, IID_IConnectionPointContainer);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID__DLaserEvents, &point), CONNECT_E_NOCONNECTION);
  CComPtr<ISupportErrorInfo> errorInfo =
      QueryEmulator<ISupportErrorInfo>(videoSwitch, IID_ISupportErrorInfo);
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ICoMEmulatorVideoSwitch), S_OK);
  // S_FALSE is also a success code, so the exact value is compared rather than tested with
  // SUCCEEDED.
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_DISwitch), S_FALSE);
}

}  // namespace
