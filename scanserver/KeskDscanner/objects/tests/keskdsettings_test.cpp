// Sensor device object's setting families against the simulated controller: the event each
// setter raises and the cache field it keeps, the unit conversions, the table checks, the
// locally computed values and the errors of the direct and the catching methods.
#include <gtest/gtest.h>

#include <functional>

#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

using objtest::ErrorInfoNames;
using Names = std::vector<std::string>;

constexpr std::uint16_t kSetRowDelay = 2552, kSetSensorWindow = 2531, kCalculateFrameRate = 2658;

// The members are public because the lambdas in the setter table reach them through a plain
// reference to this class, which protected access would not allow from the derived test classes.
class KeskDSettings : public objtest::SensorFixture {
 public:
  void SetUp() override {
    SensorFixture::SetUp();
    // Connects before each test, so the commands of the connection are already in the log and
    // tests that look at the log take a mark first.
    Connect();
    capture = Query<DICoKeskDstsCapture2>(IID_DICoKeskDstsCapture2);
    intensity = Query<DICoKeskDstsImageIntensity>(IID_DICoKeskDstsImageIntensity);
    triggering = Query<DICoKeskDstsTriggering>(IID_DICoKeskDstsTriggering);
    sensor = Query<DICoKeskDstsSensor>(IID_DICoKeskDstsSensor);
    laser = Query<DICoKeskDstsLaserPower>(IID_DICoKeskDstsLaserPower);
    compression = Query<DICoKeskDstsHWImageCompression>(IID_DICoKeskDstsHWImageCompression);
    roi = Query<DICoKeskDstsDynamicROI>(IID_DICoKeskDstsDynamicROI);
    spot = Query<DICoKeskDstsSpotLaser>(IID_DICoKeskDstsSpotLaser);
    led = Query<DICoKeskDstsLEDControl>(IID_DICoKeskDstsLEDControl);
    dlpc = Query<DICoKeskDstsDLPControl>(IID_DICoKeskDstsDLPControl);
    advanced = Query<DICoKeskDstsAdvanced>(IID_DICoKeskDstsAdvanced);
  }
  void TearDown() override {
    // All interfaces are given up before the base class ends the fixture, so none of them holds
    // the device object beyond it.
    capture.Release();
    intensity.Release();
    triggering.Release();
    sensor.Release();
    laser.Release();
    compression.Release();
    roi.Release();
    spot.Release();
    led.Release();
    dlpc.Release();
    advanced.Release();
    SensorFixture::TearDown();
  }
  // The last settings event.
  objtest::Event LastEvent() {
    const auto events = settings.Events();
    // Without events an empty one is returned; a caller then sees a wrong argument count instead
    // of reading past the end of the list.
    return events.empty() ? objtest::Event{} : events.back();
  }
  // Takes a fresh copy of the cache with each call, so a value read earlier does not follow later
  // setters.
  MDeviceInfoDigitalScanner Scanner() { return object->GetDeviceInfo().GetScannerSettings(); }
  MDeviceInfoDigitalChannel Channel() { return object->GetDeviceInfo().GetChannelSettings(); }
  void SetCachedPrescaler(USHORT prescaler) {
    // Goes through the real setter, so the controller and the cache agree on the prescaler. A
    // failed assertion leaves this helper but not the calling test.
    ASSERT_EQ(advanced->SetFPGACounterPrescaller(prescaler), S_OK);
  }
  static CComVariant Array(VARTYPE vt, LONG lower, ULONG count) {
    // The structure takes the element count first and the lower bound second, the reverse of this
    // function's parameters.
    SAFEARRAYBOUND bound{count, lower};
    CComVariant table;
    table.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    // The returned variant owns the array and destroys it, so callers need no clean-up of their
    // own.
    table.parray = SafeArrayCreate(vt, 1, &bound);
    return table;
  }

  CComPtr<DICoKeskDstsCapture2> capture;
  CComPtr<DICoKeskDstsImageIntensity> intensity;
  CComPtr<DICoKeskDstsTriggering> triggering;
  CComPtr<DICoKeskDstsSensor> sensor;
  CComPtr<DICoKeskDstsLaserPower> laser;
  CComPtr<DICoKeskDstsHWImageCompression> compression;
  CComPtr<DICoKeskDstsDynamicROI> roi;
  CComPtr<DICoKeskDstsSpotLaser> spot;
  CComPtr<DICoKeskDstsLEDControl> led;
  CComPtr<DICoKeskDstsDLPControl> dlpc;
  CComPtr<DICoKeskDstsAdvanced> advanced;
};

// A setter, the event it raises (code, type, the value's low 32 bits) and the cached value it
// leaves (-1: none to check).
struct SetterCase {
  const char* name;
  // Takes the fixture as an argument, so the table can be built once and run in a loop against the
  // current test.
  std::function<HRESULT(KeskDSettings&)> set;
  int code;
  VARTYPE vt;
  std::uint32_t value;
  std::function<long long(KeskDSettings&)> cached;
};

std::uint32_t Low32(const CComVariant& v) {
  switch (v.vt) {
    case VT_CY: return v.cyVal.Lo;
    case VT_UI1: return v.bVal;
    // VARIANT_TRUE is -1; going through 16 bits gives 0xFFFF and not 0xFFFFFFFF, which is the form
    // the table expects.
    case VT_BOOL: return static_cast<std::uint16_t>(v.boolVal);
    default: return static_cast<std::uint32_t>(v.lVal);
  }
}

TEST_F(KeskDSettings, SettersRaiseTheirSettingAndKeepTheCache) {
  auto none = [](KeskDSettings&) { return -1LL; };
  // Several arguments share one event value: the LED state 1, 2, 500 is 1 | 2 << 8 | 500 << 16,
  // and four gains fill one byte each, giving 0x04030201. Triggering 1 is raised as false. The
  // pulse width is raised in seconds as a double, so the number in its row is not compared, but
  // 0.004 is cached as 4000 microseconds.
  const SetterCase cases[] = {
      {"SetSensorWindow", [](KeskDSettings& t) { return t.capture->SetSensorWindow(1, 2, 3, 4); },
       M_KeskDSC_SENSOR_WINDOW, VT_CY, 1 | 2u << 16, none},
      {"SetRowDelay", [](KeskDSettings& t) { return t.capture->SetRowDelay(12); },
       M_KeskDSC_ROW_DELAY, VT_I4, 12, [](KeskDSettings& t) { return (long long)t.Channel().RowDelay; }},
      {"SetFrameDelay", [](KeskDSettings& t) { return t.capture->SetFrameDelay(13); },
       M_KeskDSC_FRAME_DELAY, VT_I4, 13, [](KeskDSettings& t) { return (long long)t.Channel().FrameDelay; }},
      {"SetIntegrationTime", [](KeskDSettings& t) { return t.capture->SetIntegrationTime(4321); },
       M_KeskDSC_INTEGRATION_TIME, VT_I4, 4321,
       [](KeskDSettings& t) { return (long long)t.Channel().IntergrationTime; }},
      {"EnableSubsampling", [](KeskDSettings& t) { return t.capture->EnableSubsampling(2, 1, 0, 0, 3); },
       M_KeskDSC_ENABLE_SUBSAMPLING, VT_CY, 1 | 3u << 24,
       [](KeskDSettings& t) { return (long long)t.Channel().SubsamplMode; }},
      {"SetIntensityOffset", [](KeskDSettings& t) { return t.intensity->SetIntensityOffset(9); },
       M_KeskDSC_INTENSITY_OFFSET, VT_UI1, 9,
       [](KeskDSettings& t) { return (long long)t.Channel().IntensityOffset; }},
      {"SetIntensityGain", [](KeskDSettings& t) { return t.intensity->SetIntensityGain(1, 2, 3, 4, 5); },
       M_KeskDSC_INTENSITY_GAIN, VT_CY, 0x04030201u,
       [](KeskDSettings& t) { return (long long)t.Channel().IntensityGain3; }},
      {"SetIntensityLUTValue", [](KeskDSettings& t) { return t.intensity->SetIntensityLUTValue(7, 200); },
       M_KeskDSC_INTENSITY_LUT_VALUE, VT_I4, 7u << 16 | 200,
       [](KeskDSettings& t) { return (long long)t.Channel().IntensityLUT[7]; }},
      {"SetTriggering(1)", [](KeskDSettings& t) { return t.triggering->SetTriggering(1); },
       M_KeskDSC_TRIGGERING, VT_BOOL, 0, none},
      {"SetTriggerActiveState", [](KeskDSettings& t) { return t.triggering->SetTriggerActiveState(VARIANT_TRUE); },
       M_KeskDSC_TRIGGER_ACTIVE_STATE, VT_BOOL, 0xFFFF,
       [](KeskDSettings& t) { return (long long)t.Scanner().TrigrActiveState; }},
      {"SetTriggerRepeatPulseCount", [](KeskDSettings& t) { return t.triggering->SetTriggerRepeatPulseCount(6); },
       M_KeskDSC_TRIGGER_REPEAT_PULSE_COUNT, VT_I4, 6,
       [](KeskDSettings& t) { return (long long)t.Scanner().TrigrRepeatPulseCount; }},
      {"SetTriggerPulseWidthS", [](KeskDSettings& t) { return t.triggering->SetTriggerPulseWidthS(0.004); },
       M_KeskDSC_TRIGGER_PULSE_WIDTH_S, VT_R8, 0xFFFFFFFF,
       [](KeskDSettings& t) { return (long long)t.Scanner().TrigrSinglePulseWidth; }},
      {"SetLaserPower", [](KeskDSettings& t) { return t.laser->SetLaserPower(1000); },
       M_KeskDSC_LASER_POWER, VT_I4, 1000, [](KeskDSettings& t) { return (long long)t.Channel().LaserPower; }},
      {"SetLinearisationLPLUTValue", [](KeskDSettings& t) { return t.laser->SetLinearisationLPLUTValue(4095, 77); },
       M_KeskDSC_LINEARISATION_LPLUT_VALUE, VT_I4, 4095u << 16 | 77,
       [](KeskDSettings& t) { return (long long)t.Channel().LaserPowerLinearizTable[4095]; }},
      {"SetLaserEnabled", [](KeskDSettings& t) { return t.laser->SetLaserEnabled(VARIANT_TRUE); },
       M_KeskDSC_LASER_ENABLED, VT_BOOL, 0xFFFF, none},
      {"SetImageHWCompressionMethod", [](KeskDSettings& t) { return t.compression->SetImageHWCompressionMethod(2); },
       M_KeskDSC_IMAGE_HW_COMPRESSION_METHOD, VT_UI1, 2,
       [](KeskDSettings& t) { return (long long)t.Channel().HWImgComprMethod; }},
      {"SetImageHWCompressionMaxCentroidWidth", [](KeskDSettings& t) { return t.compression->SetImageHWCompressionMaxCentroidWidth(40); },
       M_KeskDSC_IMAGE_HW_COMPRESSION_MAX_CENTROID_WIDTH, VT_I4, 40,
       [](KeskDSettings& t) { return (long long)t.Channel().HWImgComprMaxSegmentWidth; }},
      {"SetDynamicROISkippedFrames", [](KeskDSettings& t) { return t.roi->SetDynamicROISkippedFrames(3); },
       M_KeskDSC_DYNAMIC_ROI_SKIPPED_FRAMES, VT_I4, 3,
       [](KeskDSettings& t) { return (long long)t.Channel().DROISkippedFrames; }},
      {"SetSpotLaserAuto", [](KeskDSettings& t) { return t.spot->SetSpotLaserAuto(100, 900); },
       M_KeskDSC_SPOT_LASER_AUTO, VT_I4, 100 | 900u << 16, none},
      {"SetLEDState", [](KeskDSettings& t) { return t.led->SetLEDState(1, 2, 500); },
       M_KeskDSC_LED_STATE, VT_I4, 1 | 2u << 8 | 500u << 16, none},
      {"SetFPGACounterPrescaller", [](KeskDSettings& t) { return t.advanced->SetFPGACounterPrescaller(27); },
       M_KeskDSC_FPGA_COUNTER_PRESCALLER, VT_I4, 27,
       [](KeskDSettings& t) { return (long long)t.Scanner().FPGA_CounterPrescaller; }},
  };
  // The setter for skipped frames raises its event but leaves the cached field alone, so the value
  // from before the loop is what must be found after it.
  const long long skippedFramesBefore = Channel().DROISkippedFrames;
  for (const SetterCase& c : cases) {
    // Stops at the first failing setter, because the last event would then belong to the case
    // before it.
    ASSERT_EQ(c.set(*this), S_OK) << c.name;
    const objtest::Event event = LastEvent();
    ASSERT_EQ(event.args.size(), 2u) << c.name;
    EXPECT_EQ(event.args[0].lVal, c.code) << c.name;
    EXPECT_EQ(event.args[1].vt, c.vt) << c.name;
    if (c.vt != VT_R8) {
      EXPECT_EQ(Low32(event.args[1]), c.value) << c.name;
    }
  }
  // Each case's cache, read once every setter has run.
  const long long expectedCache[] = {-1, 12, 13, 4321, 2, 9, 4, 200, -1, 1, 6, 4000, 1000, 77,
                                     -1, 2, 40, skippedFramesBefore, -1, -1, 27};
  // Goes by position, so a case added to the table needs its value at the same place here. Reading
  // after all the setters also shows that none has overwritten another's field; the entries of -1
  // are skipped.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const long long cached = cases[i].cached(*this);
    if (expectedCache[i] >= 0) {
      EXPECT_EQ(cached, expectedCache[i]) << cases[i].name;
    }
  }
  // None of the setters above may have touched this field, so it still has the value of a default
  // object.
  EXPECT_EQ(Channel().IntensityLowLight, MDeviceInfoDigitalChannel().IntensityLowLight);
}

TEST_F(KeskDSettings, TriggerTimesAreCachedInMicroseconds) {
  SetCachedPrescaler(27);
  // The argument is in ticks. Ticks times prescaler divided by 27 gives microseconds, so with a
  // prescaler of 27 the number stays 1000.
  ASSERT_EQ(triggering->SetTriggerSinglePulseDelay(1000), S_OK);
  EXPECT_EQ(Scanner().TrigrSinglePulseDelay, 1000u);
  SetCachedPrescaler(0);
  ASSERT_EQ(triggering->SetTriggerSinglePulseDelay(1000), S_OK);
  // With a prescaler of zero ticks have no length, and the cache holds all ones in place of a
  // time.
  EXPECT_EQ(Scanner().TrigrSinglePulseDelay, 0xFFFFFFFFu);
  // The variant taking seconds does not depend on the prescaler, which is still zero here: 0.0025
  // seconds are 2500 microseconds.
  ASSERT_EQ(triggering->SetTriggerRepeatPulseDelayS(0.0025), S_OK);
  EXPECT_EQ(Scanner().TrigrRepeatPulseDelay, 2500u);
  const objtest::Event event = LastEvent();
  EXPECT_EQ(event.args.at(0).lVal, M_KeskDSC_TRIGGER_REPEAT_PULSE_DELAY_S);
  EXPECT_EQ(event.args.at(1).vt, VT_R8);
  EXPECT_DOUBLE_EQ(event.args.at(1).dblVal, 0.0025);
}

TEST_F(KeskDSettings, TablesAreCheckedForTypeAndSize) {
  // The right number of entries in the wrong type, so the type check has to answer before the size
  // is looked at.
  EXPECT_EQ(intensity->SetIntensityLUT(Array(VT_UI2, 0, 1024)), E_INVALIDARG);
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.SetIntensityLUT:InvalidArgumentType"}));
  // The right type but one entry short of 1024.
  EXPECT_EQ(intensity->SetIntensityLUT(Array(VT_UI1, 0, 1023)), E_INVALIDARG);
  const Names names = ErrorInfoNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "CCoKeskD.SetIntensityLUT:InvalidArgumentSize");
  // This table reaches up to index 4095, as the setter table shows, so 4095 values are one too
  // few.
  EXPECT_EQ(laser->SetLinearisationLPLUT(Array(VT_UI2, 0, 4095)), E_INVALIDARG);
  // A variant that declares two-byte values for an array of 1024 bytes: not read past them.
  CComVariant bytes = Array(VT_UI1, 0, 1024);
  // Just the variant's type is changed; the array itself still has one-byte elements. Taken as
  // 1024 two-byte values, it would be read to byte 2048, twice its length.
  bytes.vt = VT_ARRAY | VT_UI2;
  EXPECT_EQ(laser->SetPerLineLPTable(bytes), E_INVALIDARG);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.SetPerLineLPTable:InvalidArgumentSize");
  // No refused table may have raised an event.
  EXPECT_TRUE(settings.Events().empty());

  // A lower bound of 1 is accepted: what counts is the number of entries, and the first one lands
  // at index 0.
  CComVariant lut = Array(VT_UI1, 1, 1024);
  BYTE* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(lut.parray, reinterpret_cast<void**>(&data)), S_OK);
  // Falls from 255 and starts again every 256 entries, so neighbours differ and a shift by one
  // place shows: index 0 holds 255, index 1 holds 254.
  for (int i = 0; i < 1024; ++i) data[i] = static_cast<BYTE>(255 - i % 256);
  // The lock taken by the access is given back before the array is passed on, as a locked array
  // cannot be destroyed.
  SafeArrayUnaccessData(lut.parray);
  ASSERT_EQ(intensity->SetIntensityLUT(lut), S_OK);
  EXPECT_EQ(Channel().IntensityLUT[0], 255);
  EXPECT_EQ(LastEvent().args.at(0).lVal, M_KeskDSC_INTENSITY_LUT);
  // Cache and controller are checked separately, since either could be right without the other.
  const auto sent = simulator.WithModel([](scansim::ControllerModel& m) { return m.IntensityLut(); });
  ASSERT_EQ(sent.size(), 1024u);
  EXPECT_EQ(sent[1], 254);

  CComVariant read;
  ASSERT_EQ(intensity->GetIntensityLUT(&read), S_OK);
  // The type is asserted first because the data is read as single bytes below.
  ASSERT_EQ(read.vt, VT_ARRAY | VT_UI1);
  BYTE* readData = nullptr;
  ASSERT_EQ(SafeArrayAccessData(read.parray, reinterpret_cast<void**>(&readData)), S_OK);
  EXPECT_EQ(readData[1], 254);
  SafeArrayUnaccessData(read.parray);
}

TEST_F(KeskDSettings, LocalValuesAreComputedWithoutACommand) {
  const std::size_t mark = Mark();
  double percentage = 0;
  ASSERT_EQ(capture->CalculateExposurePercentage(5000, &percentage), S_OK);
  // 5000 is half of an exposure range of 10000.
  EXPECT_DOUBLE_EQ(percentage, 50.0);
  // For scanner type 30 exposures are tripled when a profile is applied, so the way back divides
  // by three: 50 percent become 16.6667.
  module.laserScannerType = 30;
  ASSERT_EQ(capture->CalculateExposurePercentage(5000, &percentage), S_OK);
  EXPECT_NEAR(percentage, 16.6667, 1e-3);
  ASSERT_EQ(laser->CalculateLaserPowerPercentage(4095, &percentage), S_OK);
  EXPECT_DOUBLE_EQ(percentage, 100.0);
  // A null result pointer is caught within the method, which adds its own name and returns E_FAIL
  // rather than E_POINTER.
  EXPECT_EQ(laser->CalculateLaserPowerPercentage(1, nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.CalculateLaserPowerPercentage:ArgumentNull",
                                     "CCoKeskD.CalculateLaserPowerPercentage"}));
  double celsius = 0;
  ASSERT_EQ(sensor->GetTemperature(0, &celsius), S_OK);
  // A raw reading of 0 is absolute zero, so the conversion goes from kelvin to degrees Celsius.
  EXPECT_DOUBLE_EQ(celsius, -273.15);
  LONG type = -1;
  ASSERT_EQ(sensor->GetScannerType(&type), S_OK);
  // Stays 0 although the module's scanner type was set to 30 above; the two are not the same
  // value.
  EXPECT_EQ(type, 0);
  // Both start with values other than those expected, so the call has to write each of them.
  double period = 0, offset = 1;
  ASSERT_EQ(capture->GetCaptureTimeParameters(&period, &offset), S_OK);
  EXPECT_EQ(period, 1.0);
  EXPECT_EQ(offset, 0.0);
  EXPECT_TRUE(CommandsSince(mark).empty());
}

TEST_F(KeskDSettings, ArgumentsAreConvertedAsTheControllerTakesThem) {
  double hz = 0;
  ASSERT_EQ(capture->CalculateFrameRate(2, 1, 0, 0, 3, 8, 8, 600, 1024, &hz), S_OK);
  // The log also holds the commands of the connection, so the calculation is picked out by its
  // class id.
  for (const auto& c : simulator.Commands()) {
    if (c.classId == kCalculateFrameRate) {
      EXPECT_EQ(c.body.at(0), 0x62);
    }
  }
  ASSERT_EQ(triggering->SetTriggerSkipPulseCount(3), S_OK);
  ULONG mode = 0;
  ASSERT_EQ(triggering->GetTriggerMode(&mode), S_OK);
  // After a skip count of 3 has been set, the controller reports trigger mode 2.
  EXPECT_EQ(mode, 2u);
  BYTE subsamplingMode = 9;
  ASSERT_EQ(capture->EnableSubsampling(1, 0, 0, 0, 0), S_OK);
  // Unwanted results may be null here, whereas GetRowDelay refuses its single null pointer.
  ASSERT_EQ(capture->GetSubsampling(nullptr, &subsamplingMode, nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(subsamplingMode, 1);

  ASSERT_EQ(dlpc->SetDLPC(300, 1, 2, 3, 4, 5, 6, VARIANT_TRUE, 1, VARIANT_FALSE, 7, 8), S_OK);
  const objtest::Event event = LastEvent();
  EXPECT_EQ(event.args.at(0).lVal, M_KeskDSC_DLPC);
  // The type has to be known before the elements are read as 32-bit values.
  ASSERT_EQ(event.args.at(1).vt, VT_ARRAY | VT_UI4);
  ULONG* values = nullptr;
  ASSERT_EQ(SafeArrayAccessData(event.args[1].parray, reinterpret_cast<void**>(&values)), S_OK);
  EXPECT_EQ(values[0], 300u);
  // VARIANT_TRUE is widened with its sign, so it fills all 32 bits.
  EXPECT_EQ(values[7], 0xFFFFFFFFu);
  // The event does not follow the argument order throughout: index 8 holds 0, although the ninth
  // argument is 1.
  EXPECT_EQ(values[8], 0u);
  EXPECT_EQ(values[11], 8u);
  SafeArrayUnaccessData(event.args[1].parray);
}

TEST_F(KeskDSettings, ControllerFailuresChangeNothingAndAreReportedByMethodKind) {
  simulator.WithModel([](scansim::ControllerModel& m) {
    // The two failing commands belong to the two kinds of method: SetSensorWindow returns the
    // mapped controller result directly, while SetRowDelay catches an exception and returns
    // E_FAIL.
    m.SetStatus(kSetSensorWindow, 290000);
    m.SetStatus(kSetRowDelay, 250301);
  });
  const MDeviceInfoKeskD before = object->GetDeviceInfo();
  EXPECT_EQ(capture->SetSensorWindow(1, 2, 3, 4), M_ERR_NOT_SUPPORTED);
  Names names = ErrorInfoNames();
  ASSERT_FALSE(names.empty());
  // In the direct kind the name of the failed command is the outermost one.
  EXPECT_EQ(names.back(), "CCoKeskD.SetSensorWindow:CmdSetSensorWindow");
  EXPECT_EQ(capture->SetRowDelay(99), E_FAIL);
  names = ErrorInfoNames();
  ASSERT_GE(names.size(), 2u);
  // The catching kind puts the method's own name behind that of the command, so the command is
  // last but one.
  EXPECT_EQ(names[names.size() - 2], "CCoKeskD.SetRowDelay:CmdSetRowDelay");
  EXPECT_EQ(names.back(), "CCoKeskD.SetRowDelay");
  // The cache is written after the command has succeeded, so the refused 99 must not be found in
  // it.
  EXPECT_EQ(Channel().RowDelay, before.GetChannelSettings().RowDelay);
  EXPECT_TRUE(settings.Events().empty());
  USHORT delay = 0;
  EXPECT_EQ(capture->GetRowDelay(nullptr), E_POINTER);
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.GetRowDelay:ArgumentNull"}));
  // The simulated failure is tied to the setter's command, so reading the delay still works.
  EXPECT_EQ(capture->GetRowDelay(&delay), S_OK);
}

TEST_F(KeskDSettings, IntegrationLinesAndDlpcReachTheScannerModule) {
  ASSERT_EQ(capture->SetIntegrationLines(321), S_OK);
  // The module gets the number of lines and reloads once for it; switching DLPC below makes the
  // second reload.
  EXPECT_EQ(module.exposureLines.load(), 321);
  EXPECT_EQ(module.reloads.load(), 1);
  EXPECT_EQ(LastEvent().args.at(0).lVal, M_KeskDSC_INTEGRATION_LINES);
  ASSERT_EQ(dlpc->SetDLPCEnabled(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(module.dlpcEnabled.load());
  EXPECT_EQ(module.reloads.load(), 2);

  // Takes the current module away, so both calls below find none to inform.
  CurrentScannerModule::Unregister(&module);
  const std::size_t events = settings.Events().size();
  const std::size_t mark = Mark();
  EXPECT_EQ(capture->SetIntegrationLines(5), E_FAIL);
  EXPECT_EQ(dlpc->SetDLPCEnabled(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.SetDLPCEnabled:NoScannerModule", "CCoKeskD.SetDLPCEnabled"}));
  // The missing module is noticed after the controller has been addressed: the commands have gone
  // out although both calls return E_FAIL.
  EXPECT_EQ(CommandsSince(mark), (Names{"SetIntegrationLines", "GetIntegrationTime", "SetDLPCEnabled"}));
  // An event would announce a setting that was not carried through, so the count stays as it was.
  EXPECT_EQ(settings.Events().size(), events);
  // Restores the registration the fixture started with. The checks above are non-fatal apart from
  // those before the removal, so this line is reached even if one fails.
  CurrentScannerModule::Register(&module);
}

}  // namespace
