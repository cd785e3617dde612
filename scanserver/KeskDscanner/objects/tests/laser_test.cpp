// The single-channel laser: intensity steps to laser power and back, the range and module
// checks before anything is sent, the DLPC and rolling shutter of the sensor, the scanner
// state it records, its events and its COM identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakelasersensor.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"

namespace {

using objtest::ErrorInfoNames;
using Calls = std::vector<std::string>;

// Drives a real laser object against a fake sensor and compares three results of an operation: the
// HRESULT with its error chain, the calls that reached the sensor, and the events or module calls
// that followed. SetUp creates both objects but leaves them unconnected, so a test calls Attach
// when it wants a sensor and puts a CurrentModule on its stack when the operation needs a scanner
// module. Reading the error chain clears it, so a failure's names can be taken only once, before
// the next call.
class Laser : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CComObject<CCoMLaserKeskD>::CreateInstance(&laser), S_OK);
    // A new object starts without a reference of its own; this one belongs to the fixture and is
    // given back in TearDown.
    laser->AddRef();
    ASSERT_EQ(CComObject<objtest::FakeLaserSensor>::CreateInstance(&sensor), S_OK);
    sensor->AddRef();
    // The laser has three separate outgoing interfaces. With one sink for each, a test can tell
    // that an operation fired on one of them and stayed silent on another.
    intensityEvents.Advise(laser->GetUnknown(), DIID__DLaserEvents);
    dlpcEvents.Advise(laser->GetUnknown(), DIID__DLaser3Events);
    controlEvents.Advise(laser->GetUnknown(), DIID__DLaserControlEvents);
  }
  void TearDown() override {
    // The sinks are disconnected while the laser still exists and COM is still initialised; the
    // fixture's references go after that.
    intensityEvents.Unadvise();
    dlpcEvents.Unadvise();
    controlEvents.Unadvise();
    laser->Release();
    sensor->Release();
    CoUninitialize();
  }
  void Attach() {
    ASSERT_EQ(laser->put_KeskDServer(sensor->GetUnknown()), S_OK);
  }
  // The intensity is read from the first argument of each event. at(0) throws if an event came
  // without arguments, so a malformed event cannot pass as a zero.
  std::vector<LONG> Intensities() {
    std::vector<LONG> values;
    for (const auto& event : intensityEvents.Events()) values.push_back(event.args.at(0).lVal);
    return values;
  }

  CComObject<CCoMLaserKeskD>* laser = nullptr;
  CComObject<objtest::FakeLaserSensor>* sensor = nullptr;
  objtest::EventSink intensityEvents, dlpcEvents, controlEvents;
};

TEST_F(Laser, IntensityStepsAreLaserPowerInUnitsOf64) {
  objtest::CurrentModule module;
  Attach();
  ASSERT_EQ(laser->put_Intensity(63), S_OK);
  // One intensity step is 64 power units, so 63 is written as 63 * 64 = 4032.
  EXPECT_EQ(sensor->calls, (Calls{"SetLaserPower(4032)"}));
  EXPECT_EQ(Intensities(), (std::vector<LONG>{63}));
  EXPECT_EQ(module.Calls(), (Calls{"SetLaserIntensityState(63,7)"}));

  // Reading divides by 64 and drops the remainder: 100 gives 1 and 63 gives 0. The result is not
  // clamped to the high limit, so a register of 65535 reads as 1023, a value that put_Intensity
  // would refuse.
  const struct {
    USHORT power;
    LONG intensity;
  } reads[] = {{100, 1}, {63, 0}, {4032, 63}, {0xFFFF, 1023}};
  for (const auto& read : reads) {
    sensor->laserPower = read.power;
    // Neither a successful read nor the failure value -1 can produce -5, so an output left
    // unwritten would show.
    LONG intensity = -5;
    EXPECT_EQ(laser->get_Intensity(&intensity), S_OK);
    EXPECT_EQ(intensity, read.intensity) << read.power;
  }
}

TEST_F(Laser, OutOfRangeIntensityIsRefusedBeforeAnythingIsSent) {
  objtest::CurrentModule module;
  Attach();
  // 64 and -1 are the first values outside 0 to 63. 1000 would still fit the 16-bit register as
  // 64000, so its refusal comes from the limit and not from an overflow.
  for (LONG intensity : {64, -1, 1000}) {
    EXPECT_EQ(laser->put_Intensity(intensity), E_FAIL) << intensity;
    EXPECT_EQ(ErrorInfoNames(), (Calls{"CCoMLaserKeskD.ExecutePutIntensity:ArgumentOutOfRange",
                                       "CCoMLaserKeskD.put_Intensity"}));
  }
  EXPECT_TRUE(sensor->calls.empty());
  EXPECT_TRUE(intensityEvents.Events().empty());
  EXPECT_TRUE(module.Calls().empty());
}

TEST_F(Laser, IncreaseAndDecreaseClampToTheLimits) {
  objtest::CurrentModule module;
  Attach();
  // The amount is signed and the result is held within 0 to 63. 60 + 10 = 70 is written as 63, and
  // 10 - 100 as 0. A negative amount reverses the direction: increasing 10 by -20 ends at 0, and
  // decreasing 5 by -3 gives 8.
  const struct {
    LONG start, amount, written;
    bool increase;
  } cases[] = {{60, 10, 63, true}, {10, 100, 0, false}, {10, 5, 15, true}, {10, -20, 0, true},
               {5, -3, 8, false}};
  for (const auto& c : cases) {
    // The start value goes straight into the fake's register, so it fires no event and the event
    // count below covers the steps alone.
    sensor->laserPower = static_cast<USHORT>(c.start << 6);
    const HRESULT hr = c.increase ? laser->IncreaseIntensity(c.amount) : laser->DecreaseIntensity(c.amount);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sensor->laserPower, c.written << 6) << c.start << " " << c.amount;
    EXPECT_EQ(Intensities().back(), c.written);
  }
  // A step that was clamped still fires exactly one event, carrying the value written and not the
  // one asked for.
  EXPECT_EQ(Intensities().size(), std::size(cases));
}

TEST_F(Laser, AReadFailureIsReportedWithMinusOne) {
  Attach();
  sensor->failing = {"GetLaserPower"};
  LONG intensity = 0;
  EXPECT_EQ(laser->get_Intensity(&intensity), E_FAIL);
  // The output is overwritten with -1 on failure, so a caller that ignores the HRESULT does not
  // take the old 0 for a real intensity.
  EXPECT_EQ(intensity, -1);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoMLaserKeskD.get_Intensity");
  // The sensor is still set to fail its read, yet the chain names only the null argument: the
  // pointer is checked before the sensor is asked.
  EXPECT_EQ(laser->get_Intensity(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Calls{"CCoMLaserKeskD.get_Intensity:ArgumentNull",
                                     "CCoMLaserKeskD.get_Intensity"}));
}

TEST_F(Laser, LimitsAreFixed) {
  // No sensor is attached, so the limits must not depend on one. The start values differ from the
  // expected answers to expose an output that was never written.
  LONG high = 0, low = -1;
  EXPECT_EQ(laser->get_HighLimit(&high), S_OK);
  EXPECT_EQ(laser->get_LowLimit(&low), S_OK);
  EXPECT_EQ(high, 63);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(laser->put_HighLimit(50), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Calls{"CCoMLaserKeskD.put_HighLimit:NotImplemented",
                                     "CCoMLaserKeskD.put_HighLimit"}));
  EXPECT_EQ(laser->put_LowLimit(1), E_FAIL);
}

TEST_F(Laser, WithoutSensorOrModuleNothingIsSent) {
  // The output starts as a valid pointer to prove that the getter stores null when no server is
  // set, while still answering S_OK.
  IUnknown* held = sensor->GetUnknown();
  EXPECT_EQ(laser->get_KeskDServer(&held), S_OK);
  EXPECT_EQ(held, nullptr);
  // Sensor and module are both absent here, and the missing sensor is the one reported, so it is
  // checked first.
  EXPECT_EQ(laser->put_Intensity(10), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.ExecutePutIntensity:NotInitialised");
  EXPECT_EQ(laser->EnableDLPC(), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.EnableDLPC:NotInitialised");
  EXPECT_EQ(laser->put_KeskDServer(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.put_KeskDServer:ArgumentNull");

  Attach();  // but no scanner module
  EXPECT_EQ(laser->put_Intensity(10), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.ExecutePutIntensity:NoScannerModule");
  EXPECT_EQ(laser->SetRollingShutterWidth(100), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.SetRollingShutterWidth:NoScannerModule");
  EXPECT_TRUE(sensor->calls.empty());
  EXPECT_TRUE(intensityEvents.Events().empty());
  EXPECT_TRUE(dlpcEvents.Events().empty());

  IUnknown* back = nullptr;
  EXPECT_EQ(laser->get_KeskDServer(&back), S_OK);
  EXPECT_EQ(back, sensor->GetUnknown());
  // The getter hands out a reference of its own, which the caller has to release.
  back->Release();
}

TEST_F(Laser, DLPCSwitchFiresAndItsQueriesAnswerNotImplementedOnFailure) {
  // There is no CurrentModule in this test: the DLPC calls work without a scanner module, unlike
  // put_Intensity and SetRollingShutterWidth.
  Attach();
  EXPECT_EQ(laser->EnableDLPC(), S_OK);
  EXPECT_EQ(laser->DisableDLPC(), S_OK);
  // The sensor receives VARIANT_BOOL values, where true is -1.
  EXPECT_EQ(sensor->calls, (Calls{"SetDLPCEnabled(-1)", "SetDLPCEnabled(0)"}));
  const auto events = dlpcEvents.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args.at(0).vt, VT_BOOL);
  EXPECT_EQ(events[0].args.at(0).boolVal, VARIANT_TRUE);
  EXPECT_EQ(events[1].args.at(0).boolVal, VARIANT_FALSE);

  EXPECT_EQ(laser->SetDLPC(12, 3, 4, 5, 6, 7, 8, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, 9, 3000),
            S_OK);
  // The fake logs five of the twelve arguments: the first two, the first and third flags, and the
  // last. Both logged flags are VARIANT_TRUE, hence -1.
  EXPECT_EQ(sensor->calls.back(), "SetDLPC(12,3,-1,-1,3000)");
  USHORT rws = 0, ueTarget = 0, maxLp = 0;
  BYTE b[6] = {};
  VARIANT_BOOL flags[3] = {};
  EXPECT_EQ(laser->GetDLPC(&rws, &b[0], &ueTarget, &b[1], &b[2], &b[3], &b[4], &flags[0], &flags[1],
                           &flags[2], &b[5], &maxLp),
            S_OK);
  EXPECT_EQ(rws, 11);
  EXPECT_EQ(maxLp, 4000);

  sensor->failing = {"SetDLPCEnabled", "GetDLPCEnabled", "SetDLPC"};
  VARIANT_BOOL enabled = 0;
  // The sensor answers E_FAIL for all three failing calls, but IsDLPCEnabled and SetDLPC turn that
  // into E_NOTIMPL while EnableDLPC passes on E_FAIL.
  EXPECT_EQ(laser->IsDLPCEnabled(&enabled), E_NOTIMPL);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoMLaserKeskD.IsDLPCEnabled");
  EXPECT_EQ(laser->SetDLPC(1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 8, 9), E_NOTIMPL);
  EXPECT_EQ(laser->EnableDLPC(), E_FAIL);
  // The sensor's own failure is the innermost entry and has an empty name; the step that failed
  // and the public method are added around it.
  EXPECT_EQ(ErrorInfoNames(), (Calls{"MErrorCom.MErrorCom:", "CCoMLaserKeskD.EnableDLPC:SetDLPCEnabled",
                                     "CCoMLaserKeskD.EnableDLPC"}));
  // Still the two events from the start of the test: a switch that the sensor refused is not
  // announced.
  EXPECT_EQ(dlpcEvents.Events().size(), 2u);
}

TEST_F(Laser, RollingShutterWidthIsTheSensorsIntegrationLines) {
  objtest::CurrentModule module;
  Attach();
  EXPECT_EQ(laser->SetRollingShutterWidth(1000), S_OK);
  // 65535 is the largest width a 16-bit register holds and must still be accepted.
  EXPECT_EQ(laser->SetRollingShutterWidth(65535), S_OK);
  LONG width = 0;
  EXPECT_EQ(laser->GetRollingShutterWidth(&width), S_OK);
  EXPECT_EQ(width, 65535);
  // A width the 16-bit register cannot hold is refused rather than written cut (70000 would
  // reach the sensor as 4464).
  for (LONG refused : {70000, -1}) {
    EXPECT_EQ(laser->SetRollingShutterWidth(refused), E_FAIL);
    EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD.SetRollingShutterWidth:ArgumentOutOfRange");
  }
  EXPECT_EQ(sensor->calls, (Calls{"SetIntegrationLines(1000)", "SetIntegrationLines(65535)",
                                  "GetIntegrationLines"}));
  // The width is recorded in the scanner state once per accepted write. The refused widths left no
  // trace here, nor in the sensor's calls above.
  EXPECT_EQ(module.Calls(), (Calls{"SetExposureTimeState(1000,7)", "SetExposureTimeState(65535,7)"}));
  sensor->failing = {"SetIntegrationLines"};
  EXPECT_EQ(laser->SetRollingShutterWidth(5), E_FAIL);
  // The count stays at two because the state is recorded only after the sensor has taken the
  // width; otherwise it would claim a width the sensor does not have.
  EXPECT_EQ(module.Calls().size(), 2u);
}

TEST_F(Laser, OnlyDeactivationIsAnnounced) {
  laser->SetActivated(true);
  laser->SetActivated(true);
  EXPECT_TRUE(controlEvents.Events().empty());
  laser->SetActivated(false);
  // Repeating a state is silent, so only the change from active to inactive produces the single
  // event.
  laser->SetActivated(false);
  const auto events = controlEvents.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args.at(0).vt, VT_BOOL);
  EXPECT_EQ(events[0].args.at(0).boolVal, VARIANT_FALSE);
}

TEST_F(Laser, ComIdentityAndDispatch) {
  IUnknown* unknown = laser->GetUnknown();
  // Serving an interface and supporting error information for it are separate answers: the
  // connection point container is served but reports S_FALSE. DILaser3 is served although DILaser2
  // is not, so a client cannot infer one from the other.
  const struct {
    const IID* iid;
    bool served;
    HRESULT errorInfo;
  } interfaces[] = {{&IID_DILaser, true, S_OK},         {&IID_DICoMLaserKeskD, true, S_OK},
                    {&IID_DILaser3, true, S_OK},        {&IID_DIExposuretime, true, S_OK},
                    {&IID_IConnectionPointContainer, true, S_FALSE},
                    {&IID_DILaser2, false, S_FALSE},    {&IID_DICoMLaserKeskD2, false, S_FALSE}};
  for (const auto& i : interfaces) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(SUCCEEDED(unknown->QueryInterface(*i.iid, reinterpret_cast<void**>(&got))), i.served);
    EXPECT_EQ(laser->InterfaceSupportsErrorInfo(*i.iid), i.errorInfo);
  }
  CComPtr<DILaser> dispatch;
  ASSERT_EQ(unknown->QueryInterface(IID_DILaser, reinterpret_cast<void**>(&dispatch)), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // Late-bound clients reach the property by its number. Dispatch id 2 answers 63, the same value
  // as get_HighLimit, and as a property read it takes no arguments.
  EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.lVal, 63);
}

}  // namespace
