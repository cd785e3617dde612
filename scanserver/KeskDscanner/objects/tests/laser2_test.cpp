// The laser with channels: the channel masks each method accepts, the order in which channel
// writes select and restore the sensor's write channels, the capture channel modes, per-channel
// exposure, what it records in the scanner state, its events, the DLPC results and its COM
// identity.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakelasersensor.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"

namespace {

using objtest::ErrorInfoNames;
using Calls = std::vector<std::string>;

// The parameter "channelMask" of the innermost error of chain.
std::string ChannelMaskParameter(const MException& chain) {
  // GetError(0) needs at least one entry. The empty string returned here, or for a missing
  // parameter, equals no expected mask, so the caller's comparison fails instead of the lookup.
  if (chain.GetCount() == 0) return {};
  const auto& parameters = chain.GetError(0)->GetParameters();
  const auto it = parameters.find(MString(_T("channelMask")));
  return it == parameters.end() ? std::string() : std::string(static_cast<const char*>(it->second));
}

// Puts one laser on a fake sensor that logs the calls reaching it and can be told which of them to
// fail. Each of the three sinks listens on its own event interface, so a test can tell which
// interface fired. The fixture sets up no scanner module: a test that needs one declares a
// CurrentModule, and one test relies on its absence.
class Laser2 : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CComObject<CCoMLaserKeskD2>::CreateInstance(&laser), S_OK);
    // CreateInstance hands back an object with a reference count of zero, so this takes the
    // reference that TearDown releases. The sensor is treated the same way.
    laser->AddRef();
    ASSERT_EQ(CComObject<objtest::FakeLaserSensor>::CreateInstance(&sensor), S_OK);
    sensor->AddRef();
    ASSERT_EQ(laser->put_KeskDServer(sensor->GetUnknown()), S_OK);
    intensityEvents.Advise(laser->GetUnknown(), DIID__DLaserEvents);
    modeEvents.Advise(laser->GetUnknown(), DIID__DLaser2Events);
    dlpcEvents.Advise(laser->GetUnknown(), DIID__DLaser3Events);
  }
  void TearDown() override {
    // The sinks are disconnected while the laser is still held, and COM is shut down only after
    // both objects have been released.
    intensityEvents.Unadvise();
    modeEvents.Unadvise();
    dlpcEvents.Unadvise();
    laser->Release();
    sensor->Release();
    CoUninitialize();
  }

  CComObject<CCoMLaserKeskD2>* laser = nullptr;
  CComObject<objtest::FakeLaserSensor>* sensor = nullptr;
  objtest::EventSink intensityEvents, modeEvents, dlpcEvents;
};

TEST_F(Laser2, ChannelIntensityWritesTheMaskedChannelsAndRestoresAll) {
  objtest::CurrentModule module;
  EXPECT_EQ(laser->SetIntensityChannel(3, 20), S_OK);
  // Mask 3 is bits 0 and 1, and mask 7 is all three channels. One intensity step is 64 units of
  // laser power, so step 20 is written as 20 * 64 = 1280.
  EXPECT_EQ(sensor->calls, (Calls{"SetWriteChannelsMask(3)", "SetLaserPower(1280)", "SetWriteChannelsMask(7)"}));
  EXPECT_EQ(module.Calls(), (Calls{"SetLaserIntensityState(20,3)"}));
  EXPECT_TRUE(intensityEvents.Events().empty());

  // Read channel 0 is preset to differ from the index 1 that mask 2 must select. Power 640 is step
  // 10, so adding 5 gives step 15 and a write of 15 * 64 = 960.
  sensor->readChannel = 0;
  sensor->laserPower = 640;
  sensor->calls.clear();
  EXPECT_EQ(laser->IncreaseIntensityChannel(2, 5), S_OK);
  // The channel of the mask is read, not the one the sensor had selected for reading.
  EXPECT_EQ(sensor->calls, (Calls{"SetWriteChannelsMask(2)", "SetReadChannelIndex(1)", "GetLaserPower",
                                  "SetLaserPower(960)", "SetWriteChannelsMask(7)"}));
  // The first entry is left from the set above. The increase records its new step twice, once for
  // mask 7 and once for the channel's own mask, and it fires an event where the set fired none.
  EXPECT_EQ(module.Calls(), (Calls{"SetLaserIntensityState(20,3)", "SetLaserIntensityState(15,7)",
                                   "SetLaserIntensityState(15,2)"}));
  ASSERT_EQ(intensityEvents.Events().size(), 1u);
  EXPECT_EQ(intensityEvents.Events()[0].args.at(0).lVal, 15);
  // Going below the lowest step is not an error: 15 less 100 ends at 0, whereas
  // SetIntensityChannel refuses a step of -1.
  EXPECT_EQ(laser->DecreaseIntensityChannel(4, 100), S_OK);
  EXPECT_EQ(sensor->laserPower, 0);
}

TEST_F(Laser2, ChannelMasksOutsideWhatAMethodTakesAreRefused) {
  // With a module present, a failure here can only be put down to the mask and not to
  // NoScannerModule.
  objtest::CurrentModule module;
  LONG value = 0;
  // The intensity and exposure writes refuse masks outside 1 to 7. The reads and the single
  // channel mode need exactly one channel, so they also refuse 3, 6 and 7, which have several bits
  // set.
  const struct {
    const char* method;
    std::function<HRESULT()> call;
    LONG mask;
  } cases[] = {
      {"SetIntensityChannel", [&] { return laser->SetIntensityChannel(0, 20); }, 0},
      {"SetIntensityChannel", [&] { return laser->SetIntensityChannel(8, 20); }, 8},
      {"IncreaseIntensityChannel", [&] { return laser->IncreaseIntensityChannel(-1, 1); }, -1},
      {"SetExposureTime", [&] { return laser->SetExposureTime(9, 10); }, 9},
      {"GetIntensityChannel", [&] { return laser->GetIntensityChannel(3, &value); }, 3},
      {"EnableSingleChannelMode", [&] { return laser->EnableSingleChannelMode(3); }, 3},
      {"GetExposureTime", [&] { return laser->GetExposureTime(6, &value); }, 6},
      {"GetExposureTime", [&] { return laser->GetExposureTime(7, &value); }, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), E_FAIL) << c.method << " " << c.mask;
    const MException chain = objtest::ErrorInfoChain();
    // The front name belongs to the innermost error, the same one whose channelMask parameter is
    // compared next.
    EXPECT_EQ(objtest::ErrorNames(chain).front(), std::string("CCoMLaserKeskD2.") + c.method + ":InvalidChannelMask");
    EXPECT_EQ(ChannelMaskParameter(chain), std::to_string(c.mask)) << c.method;
  }
  // The mask is checked before anything else happens, so neither the sensor nor the recorded state
  // is touched.
  EXPECT_TRUE(sensor->calls.empty());
  EXPECT_TRUE(module.Calls().empty());
}

TEST_F(Laser2, ValuesTheRegistersCannotHoldAreRefused) {
  objtest::CurrentModule module;
  // Written cut they would reach the sensor as another value (70000 as 4464, step 100 as a
  // power above the highest step's).
  EXPECT_EQ(laser->SetExposureTime(2, 70000), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD2.SetExposureTime:ArgumentOutOfRange");
  // Step 100 would be a power of 100 * 64 = 6400. The step is limited at both ends, as the -1
  // below shows.
  EXPECT_EQ(laser->SetIntensityChannel(1, 100), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD2.SetIntensityChannel:ArgumentOutOfRange");
  EXPECT_EQ(laser->SetIntensityChannel(1, -1), E_FAIL);
  // The value is refused before the write channels are selected, so there is no selection to
  // restore.
  EXPECT_TRUE(sensor->calls.empty());

  // 65535 is the largest value sixteen bits can hold, and it must arrive unchanged.
  EXPECT_EQ(laser->SetExposureTime(2, 65535), S_OK);
  EXPECT_EQ(sensor->calls, (Calls{"SetWriteChannelsMask(2)", "SetIntegrationLines(65535)", "SetWriteChannelsMask(7)"}));
  EXPECT_EQ(module.Calls(), (Calls{"SetExposureTimeState(65535,2)"}));
}

// A failed step of a channel write still selects all channels again, so that the next write
// goes to every channel, and records nothing.
TEST_F(Laser2, AFailedChannelWriteRestoresAllChannelsAndRecordsNothing) {
  // Each row names the sensor call to fail, the whole call log expected and the error the laser
  // adds. In the second row the read selection fails, so no power is read or written, but mask 7
  // is still selected at the end.
  const struct {
    const char* failing;
    std::function<HRESULT()> call;
    Calls calls;
    const char* error;
  } rows[] = {
      {"SetLaserPower", [&] { return laser->SetIntensityChannel(4, 10); },
       {"SetWriteChannelsMask(4)", "SetLaserPower(640)", "SetWriteChannelsMask(7)"},
       "CCoMLaserKeskD2.SetIntensityChannel:SetLaserPower"},
      {"SetReadChannelIndex", [&] { return laser->IncreaseIntensityChannel(2, 5); },
       {"SetWriteChannelsMask(2)", "SetReadChannelIndex(1)", "SetWriteChannelsMask(7)"},
       "CCoMLaserKeskD2.IncreaseIntensityChannel:SetReadChannelIndex"},
      {"SetIntegrationLines", [&] { return laser->SetExposureTime(1, 300); },
       {"SetWriteChannelsMask(1)", "SetIntegrationLines(300)", "SetWriteChannelsMask(7)"},
       "CCoMLaserKeskD2.SetExposureTime:SetIntegrationLines"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.failing);
    // A new module for each row starts with an empty log. The sensor is shared by the rows, so its
    // log is cleared by hand.
    objtest::CurrentModule module;
    sensor->calls.clear();
    sensor->failing = {row.failing};
    EXPECT_EQ(row.call(), E_FAIL);
    // The chain runs from the inside out: the sensor's own error, the failed step, then the method
    // alone. The last name is the row's error cut at the colon, for example
    // CCoMLaserKeskD2.SetExposureTime.
    EXPECT_EQ(ErrorInfoNames(), (Calls{"MErrorCom.MErrorCom:", row.error,
                                       std::string(row.error).substr(0, std::string(row.error).find(':'))}));
    EXPECT_EQ(sensor->calls, row.calls);
    EXPECT_EQ(sensor->writeMask, 7u);
    EXPECT_TRUE(module.Calls().empty());
  }
}

// A single channel is captured with its bit index as the sequence, so mask 4 becomes sequence 2,
// while all channels together are sequence 6. The recorded state and the event carry the mask, not
// the sequence.
TEST_F(Laser2, ChannelModesAreCaptureSequences) {
  objtest::CurrentModule module;
  EXPECT_EQ(laser->EnableSingleChannelMode(4), S_OK);
  EXPECT_EQ(sensor->sequence, 2u);
  EXPECT_EQ(laser->EnableAllChannelMode(), S_OK);
  EXPECT_EQ(sensor->sequence, 6u);
  EXPECT_EQ(module.Calls(), (Calls{"SetChannelModeState(4)", "SetChannelModeState(7)"}));
  const auto events = modeEvents.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dispid, 2);
  EXPECT_EQ(events[0].args.at(0).vt, VT_I4);
  EXPECT_EQ(events[0].args.at(0).lVal, 4);
  EXPECT_EQ(events[1].args.at(0).lVal, 7);

  // Reading turns the sequence back into a mask: 0, 1 and 2 give 1, 2 and 4, and 6 gives 7.
  // Sequences 3 and 5 stand for no mode, and the mode in their rows is not compared.
  const struct {
    ULONG sequence;
    HRESULT hr;
    LONG mode;
  } modes[] = {{0, S_OK, 1}, {1, S_OK, 2}, {2, S_OK, 4}, {6, S_OK, 7}, {3, E_FAIL, 0}, {5, E_FAIL, 0}};
  for (const auto& m : modes) {
    sensor->sequence = m.sequence;
    LONG mode = 0;
    EXPECT_EQ(laser->GetChannelMode(&mode), m.hr) << m.sequence;
    if (m.hr == S_OK) {
      EXPECT_EQ(mode, m.mode) << m.sequence;
    } else {
      EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD2.GetChannelMode:UnknownChannelMode");
    }
  }
}

// The mode change writes to the sensor first and looks for the module afterwards, so it returns
// E_FAIL with the sequence already set and no event fired.
TEST_F(Laser2, WithoutModuleTheSequenceIsStillSet) {
  EXPECT_EQ(laser->EnableAllChannelMode(), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD2.EnableAllChannelMode:NoScannerModule");
  EXPECT_EQ(sensor->calls, (Calls{"SetCaptureChannelSequence(6)"}));
  EXPECT_TRUE(modeEvents.Events().empty());
  // An intensity write needs the module before it touches the sensor, so the call count stays at
  // one.
  EXPECT_EQ(laser->SetIntensityChannel(1, 1), E_FAIL);
  EXPECT_EQ(sensor->calls.size(), 1u);
}

TEST_F(Laser2, ReadsSelectTheirChannel) {
  sensor->integrationLines = 321;
  sensor->laserPower = 128;
  LONG value = 0;
  EXPECT_EQ(laser->GetExposureTime(4, &value), S_OK);
  EXPECT_EQ(value, 321);
  EXPECT_EQ(laser->GetIntensityChannel(2, &value), S_OK);
  EXPECT_EQ(value, 2);
  // A read selects index 2 for mask 4 and index 1 for mask 2. It leaves the write mask alone and
  // restores nothing afterwards. Power 128 reads as step 128 / 64 = 2.
  EXPECT_EQ(sensor->calls, (Calls{"SetReadChannelIndex(2)", "GetIntegrationLines", "SetReadChannelIndex(1)",
                                  "GetLaserPower"}));
  sensor->failing = {"GetLaserPower"};
  EXPECT_EQ(laser->GetIntensityChannel(1, &value), E_FAIL);
  // The value still held 2 from the earlier read, so the -1 was written by the failing call.
  EXPECT_EQ(value, -1);
  sensor->failing = {"SetReadChannelIndex"};
  EXPECT_EQ(laser->GetIntensityChannel(1, &value), E_FAIL);
  EXPECT_EQ(laser->GetExposureTime(1, &value), E_FAIL);
  // Entry 0 is the sensor's own error; the laser's begins at entry 1 and names the inner
  // ExecuteGetExposureTime.
  EXPECT_EQ(ErrorInfoNames().at(1), "CCoMLaserKeskD2.ExecuteGetExposureTime:SetReadChannelIndex");
}

TEST_F(Laser2, DLPCFailuresAreNotImplementedButAMissingSensorIsAFailure) {
  EXPECT_EQ(laser->EnableDLPC(), S_OK);
  ASSERT_EQ(dlpcEvents.Events().size(), 1u);
  // The flag travels as a 16-bit integer and not as VT_BOOL, with true as -1.
  EXPECT_EQ(dlpcEvents.Events()[0].args.at(0).vt, VT_I2);
  EXPECT_EQ(dlpcEvents.Events()[0].args.at(0).iVal, -1);

  sensor->failing = {"SetDLPCEnabled"};
  EXPECT_EQ(laser->EnableDLPC(), E_NOTIMPL);
  CComPtr<IErrorInfo> info;
  // Even E_NOTIMPL leaves an error object behind, and the event count below stays at one because
  // the failed call fires nothing.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  EXPECT_EQ(dlpcEvents.Events().size(), 1u);

  CComObject<CCoMLaserKeskD2>* unattached = nullptr;
  ASSERT_EQ(CComObject<CCoMLaserKeskD2>::CreateInstance(&unattached), S_OK);
  // This laser is never given a sensor. The smart pointer takes its first reference and frees it
  // when the test ends.
  CComPtr<IUnknown> hold(unattached->GetUnknown());
  VARIANT_BOOL enabled = 0;
  EXPECT_EQ(unattached->IsDLPCEnabled(&enabled), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMLaserKeskD2.IsDLPCEnabled:NotInitialised");
}

TEST_F(Laser2, DeactivationFiresAFlagOfSixteenBits) {
  objtest::EventSink control;
  control.Advise(laser->GetUnknown(), DIID__DLaserControlEvents);
  // Only the deactivation shows up in the sink: one event, with the flag 0.
  laser->SetActivated(true);
  laser->SetActivated(false);
  const auto events = control.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args.at(0).vt, VT_I2);
  EXPECT_EQ(events[0].args.at(0).iVal, 0);
  control.Unadvise();
}

TEST_F(Laser2, ComIdentityAndDispatch) {
  IUnknown* unknown = laser->GetUnknown();
  void* laser2 = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_DILaser2, &laser2), S_OK);
  // These interfaces must share one pointer with DILaser2, so a caller gets the same dispatch
  // whichever of them it asks for.
  for (const IID* iid : {&IID_DILaser, &IID_DICoMLaserKeskD2, &IID_IDispatch}) {
    void* same = nullptr;
    ASSERT_EQ(unknown->QueryInterface(*iid, &same), S_OK);
    EXPECT_EQ(same, laser2);
    // Each successful QueryInterface added a reference, which has to be given back.
    static_cast<IUnknown*>(same)->Release();
  }
  static_cast<IUnknown*>(laser2)->Release();
  CComPtr<IUnknown> exposure;
  EXPECT_EQ(unknown->QueryInterface(IID_DIExposuretime, reinterpret_cast<void**>(&exposure)), E_NOINTERFACE);
  // Error info support is a separate list from QueryInterface: DIExposuretime was refused above,
  // yet it is reported as supported here.
  for (const IID* iid : {&IID_DICoMLaserKeskD2, &IID_DILaser, &IID_DILaser2, &IID_DILaser3,
                         &IID_DICoMLaserKeskD, &IID_DIExposuretime}) {
    EXPECT_EQ(laser->InterfaceSupportsErrorInfo(*iid), S_OK);
  }
  EXPECT_EQ(laser->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  sensor->sequence = 1;
  LONG mode = 0;
  VARIANT out;
  VariantInit(&out);
  // The output argument is passed by reference, so Invoke writes straight into mode. Member 12
  // answers as GetChannelMode does: sequence 1 is mask 2.
  out.vt = VT_BYREF | VT_I4;
  out.plVal = &mode;
  DISPPARAMS params{&out, nullptr, 1, 0};
  EXPECT_EQ(dispatch->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(mode, 2);
}

}  // namespace
