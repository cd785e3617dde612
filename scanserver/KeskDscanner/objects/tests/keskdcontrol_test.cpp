// Sensor device object's connection and settings roads against the simulated controller: what
// Connect sends and does on a fresh and on a connected object and how it fails, the command order
// of a settings document for each sensor type, the video window correction and refusals, the
// capture start, and the calibration map transfer kept inside the configuration folder.
#include <gtest/gtest.h>

#include "framework/filers/mregistryfiler.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "simulators/scancontroller/sim_protocol.h"
#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

using objtest::Document;
using objtest::ErrorInfoNames;
using Names = std::vector<std::string>;

constexpr std::uint16_t kSetTriggering = 2558, kStartCapture = 2521,
                        kSetTriggerRepeatPulseDelay = 2570;
// The high word is the major version; the low word is the minor version times 1000 plus the patch.
// So 2005 stands for 2.5 and 1010 for 1.10, just as 1005 is reported as 3.1.5 in the refusal test.
constexpr std::uint32_t kVersion325 = (3u << 16) | 2005u, kVersion4110 = (4u << 16) | 1010u;

class KeskDControl : public objtest::SensorFixture {
 protected:
  CComPtr<DICoKeskDControl> Control() { return Query<DICoKeskDControl>(IID_DICoKeskDControl); }
  HRESULT Apply(const MDeviceInfoKeskD& settings) {
    CComBSTR deviceClass(u"MDeviceInfoKeskD");
    // The class name goes along as an argument of its own and is checked by ApplySettings, so a
    // test of a wrong name has to call ApplySettings itself. The temporary interface pointer keeps
    // its reference until the call has returned.
    return Control()->ApplySettings(Document(settings, _T("MDeviceInfoKeskD")), deviceClass);
  }
  static CComBSTR ConnectionDocument(const char* address) {
    MKeskDConnectionSettings settings;
    settings.SetServerIP(address);
    return Document(settings, _T("KeskDConnectionSettings"));
  }
  // Index 0 to 3 picks x1, y1, x2 or y2. The values come from the simulator's model, so they show
  // what was received and not what the object has cached.
  std::uint16_t VideoWindow(int i) {
    std::uint16_t w[4];
    simulator.WithModel([&](scansim::ControllerModel& m) { m.VideoWindow(&w[0], &w[1], &w[2], &w[3]); });
    return w[i];
  }
};

TEST_F(KeskDControl, ConnectOnAFreshObjectConnectsDownloadsInitialisesPrimesAndReloads) {
  const std::size_t mark = Mark();
  ASSERT_EQ(object->Connect(), S_OK);
  // The names are compared as a whole and in order, so an added, missing or moved command fails
  // the test. FileGet fetches the calibration map, and the closing StartCapture and StopCapture
  // are the priming.
  EXPECT_EQ(CommandsSince(mark),
            (Names{"GetSensorInfo", "FileGet", "GetImageHWCompressionFixedThreshold",
                   "SetLaserEnabled", "SetSpotLaserEnabled", "SetLEDState", "StartCapture",
                   "StopCapture"}));
  EXPECT_EQ(ReadFile(LocalMap()), "map");
  EXPECT_EQ(module.postConnectSerial.load(), 12345);
  EXPECT_EQ(calibration->reloads.load(), 1);
  const auto events = status.Events();
  // Connecting raises a single status event, whose arguments are the code first and the outcome
  // second.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args.at(0).lVal, M_KeskDSTC_CONNECT);
  EXPECT_EQ(events[0].args.at(1).boolVal, VARIANT_TRUE);
}

TEST_F(KeskDControl, ConnectWithADocumentOnAConnectedObjectAppliesTheConnectSettingsOnly) {
  Connect();
  const std::size_t mark = Mark();
  // The object is already connected, so neither the sensor information nor the map is fetched
  // again and no capture is primed. The document's other address is there to show that it does not
  // replace the one in use.
  ASSERT_EQ(Control()->Connect(ConnectionDocument("127.0.0.2")), S_OK);
  EXPECT_EQ(CommandsSince(mark), (Names{"SetTriggering", "SetLaserEnabled", "SetSpotLaserEnabled",
                                        "SetLEDState", "SetDLPCEnabled"}));
  // One reload belongs to the first connection and one to this call, so applying connect settings
  // also reloads the calibration.
  EXPECT_EQ(calibration->reloads.load(), 2);
  // The address stays the one connected to: a reconnection reaches the simulator again.
  object->GetClient()->Disconnect();
  Connect();
}

TEST_F(KeskDControl, RefusedFirmwareNamesBothVersions) {
  // Build 1005 under major version 3 is 3.1.5, one minor version below the 3.2.5 that this sensor
  // type needs.
  SetSensorType("Kesk D 2000", (3u << 16) | 1005u);
  EXPECT_EQ(object->Connect(), E_FAIL);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description;
  info->GetDescription(&description);
  std::string text;
  // Keeps the low byte of each UTF-16 unit, which is enough as long as the document is plain
  // ASCII.
  for (char16_t c : description.View()) text.push_back(static_cast<char>(c));
  MException chain;
  ASSERT_TRUE(ReadExceptionChain(MString(text.c_str()), chain));
  // The chain runs from the cause to the outermost method: index 0 names the reason, the last
  // entry the method that reported it.
  ASSERT_EQ(chain.GetCount(), 2);
  EXPECT_EQ(chain.GetError(0)->GetName(), MString(_T("CCoKeskD.Connect:FirmwareVersionError")));
  EXPECT_EQ(chain.GetError(1)->GetName(), MString(_T("CCoKeskD.Connect")));
  const MError* error = chain.GetError(0);
  const MErrorParameters& parameters = error->GetParameters();
  // The count is asserted first because at() throws for a parameter that is not there.
  ASSERT_EQ(parameters.count(MString(_T("currentVersion"))), 1u);
  EXPECT_EQ(parameters.at(MString(_T("currentVersion"))), MString(_T("3.1.5")));
  ASSERT_EQ(parameters.count(MString(_T("expectedVersion"))), 1u);
  EXPECT_EQ(parameters.at(MString(_T("expectedVersion"))), MString(_T("3.2.5")));
  EXPECT_EQ(calibration->reloads.load(), 0);
}

TEST_F(KeskDControl, FailingConnectSettingsDisconnectOnlyAFreshConnection) {
  // SetTriggering is the first of the connect settings, so its failure comes after the connection
  // is open but before the other settings are sent.
  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetTriggering, 250301); });
  EXPECT_EQ(Control()->Connect(ConnectionDocument("127.0.0.1")), E_FAIL);
  const Names names = ErrorInfoNames();
  ASSERT_GE(names.size(), 2u);
  // Counted from the end, since errors of the controller link may stand before the two names given
  // by the object.
  EXPECT_EQ(names[names.size() - 2], "CCoKeskD.ApplyConnectSettings:SetTriggering");
  EXPECT_EQ(names.back(), "CCoKeskD.Connect");
  // Starts as true so that IsConnected has to write the false expected below; the second half of
  // the test relies on the reverse.
  VARIANT_BOOL connected = VARIANT_TRUE;
  object->IsConnected(&connected);
  EXPECT_EQ(connected, VARIANT_FALSE);

  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetTriggering, 0); });
  Connect();
  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetTriggering, 250301); });
  // This time the connection was there before the call. The same failure is returned, but a
  // connection that the call did not open must stay up.
  EXPECT_EQ(Control()->Connect(ConnectionDocument("127.0.0.1")), E_FAIL);
  object->IsConnected(&connected);
  EXPECT_EQ(connected, VARIANT_TRUE);
}

TEST_F(KeskDControl, FailingCapturePrimingReturnsTheMappedControllerResult) {
  // The same command fails with two controller codes: 290000 has a result of its own, while 250301
  // ends as the general E_FAIL.
  for (const auto& [status, expected] : {std::pair{290000, M_ERR_NOT_SUPPORTED},
                                        std::pair{250301, E_FAIL}}) {
    // Copied into a plain variable because a structured binding could not be captured by a lambda
    // before C++20.
    const int code = status;
    simulator.WithModel([code](scansim::ControllerModel& m) { m.SetStatus(kStartCapture, code); });
    EXPECT_EQ(object->Connect(), expected) << status;
    // These two checks fix the order within Connect: the map is downloaded before the priming and
    // is therefore present, while the reload follows the priming and is not reached.
    EXPECT_EQ(ReadFile(LocalMap()), "map");
    EXPECT_EQ(calibration->reloads.load(), 0);
    // Without this the second status would meet an object whose connection may still be open, and
    // not a fresh one.
    object->GetClient()->Disconnect();
  }
}

// The settings road of each sensor type, as the controller receives it.
struct TypeCase {
  const char* sensorType;
  std::uint32_t serverBuild;
  Names commands;
};

TEST_F(KeskDControl, SettingsDocumentsAreSentInTheOrderOfEachSensorType) {
  // The part that the three later sensor types begin with. The video window is sent twice, before
  // and after the two delays.
  const Names common = {"SetVideoWindow", "SetRowDelay", "SetFrameDelay", "SetVideoWindow",
                        "SetIntegrationTime", "GetIntegrationLines"};
  // This type has commands of its own for the intensity table and offset, the compression
  // thresholds, the prescaler and the repeat pulses. It gets neither SetTriggerMode nor
  // SetTriggerSkipPulseCount.
  const Names kesk = {"SetDynamicROI", "DisableSubsampling", "SetVideoWindow",
                      "SetRowDelay", "SetFrameDelay", "SetVideoWindow", "SetIntegrationTime",
                      "GetIntegrationLines", "SetIntensityLUT", "SetIntensityOffset",
                      "SetIntensityGain", "SetDLPC", "SetDLPCEnabled", "SetImageHWCompression",
                      "SetImageHWCompressionMethod", "SetImageHWCompressionFixedThreshold",
                      "SetImageHWCompressionDynamicThreshold",
                      "SetImageHWCompressionMaxCentroidWidth",
                      "SetImageHWCompressionMaxCentroidCntPerLine", "SetFPGACounterPrescaller",
                      "SetLinearisationLPLUT", "SetTriggerActiveState",
                      "SetTriggerSinglePulseDelayS", "SetTriggerRepeatPulseDelay",
                      "SetTriggerPulseWidthS", "SetTriggerRepeatPulseWidth",
                      "SetTriggerRepeatPulseCount", "SetDynamicROISkippedFrames", "SetLP"};
  // The names are appended in the order of sending; as the vectors are compared element by
  // element, moving one here changes what the test demands.
  Names others = common;
  for (const char* name :
       {"SetIntensityGain", "SetDLPC", "SetDLPCEnabled", "SetImageHWCompression",
        "SetImageHWCompressionMethod", "SetTriggerActiveState", "SetTriggerSinglePulseDelayS",
        "SetTriggerPulseWidthS", "SetTriggerMode", "SetTriggerSkipPulseCount", "SetLP"}) {
    others.push_back(name);
  }
  // Three sensor types share one list, so a command added for just one of them needs a list of its
  // own here.
  const TypeCase cases[] = {{"Kesk D 2000", kVersion325, kesk},
                            {"KeskG2 D 100", kVersion4110, others},
                            {"Vinta D 50", kVersion4110, others},
                            {"Brio D 10", kVersion4110, others}};
  for (const TypeCase& c : cases) {
    SetSensorType(c.sensorType, c.serverBuild);
    Connect();
    // Taken after Connect, so that the commands of the connection stay out of the comparison.
    const std::size_t mark = Mark();
    EXPECT_EQ(Apply(MDeviceInfoKeskD()), S_OK) << c.sensorType;
    EXPECT_EQ(CommandsSince(mark), c.commands) << c.sensorType;
    // The sensor information is fetched by a fresh connection; without disconnecting, the next
    // type would not be noticed.
    object->GetClient()->Disconnect();
  }
}

TEST_F(KeskDControl, AnotherSettingsClassIsRefusedAndTheCacheKept) {
  Connect();
  const MDeviceInfoKeskD before = object->GetDeviceInfo();
  MDeviceInfoKeskD settings;
  // The value in the refused document has to differ from the cached one, or a cache overwritten by
  // mistake would look untouched.
  settings.GetChannelSettings().RowDelay = 77;
  CComBSTR wrongClass(u"MDeviceInfo");
  const std::size_t mark = Mark();
  EXPECT_EQ(Control()->ApplySettings(Document(settings, _T("MDeviceInfoKeskD")), wrongClass),
            E_FAIL);
  EXPECT_EQ(ErrorInfoNames(),
            (Names{"CCoKeskD.ApplySettings:InvalidSettingsClass", "CCoKeskD.ApplySettings"}));
  // The class is checked before the first command, so a refused document leaves the controller as
  // it was.
  EXPECT_TRUE(CommandsSince(mark).empty());
  EXPECT_EQ(object->GetDeviceInfo().GetChannelSettings().RowDelay,
            before.GetChannelSettings().RowDelay);
}

TEST_F(KeskDControl, AppliedSettingsBecomeTheCacheThatAnEmptyStartCaptureApplies) {
  Connect();
  MDeviceInfoKeskD settings;
  settings.GetChannelSettings().RowDelay = 77;
  ASSERT_EQ(Apply(settings), S_OK);
  EXPECT_EQ(object->GetDeviceInfo().GetChannelSettings().RowDelay, 77u);
  const std::size_t mark = Mark();
  // A null document means that the cached settings are applied before the capture starts.
  ASSERT_EQ(Control()->StartCapture(nullptr), S_OK);
  const Names sent = CommandsSince(mark);
  // Whatever settings commands the cache brings, the start has to come last, so that no frame is
  // captured with half of them.
  EXPECT_EQ(sent.back(), "StartCapture");
  EXPECT_EQ(simulator.WithModel([](scansim::ControllerModel& m) { return m.Capturing(); }), true);
}

TEST_F(KeskDControl, AStartCaptureDocumentThatCannotBeAppliedStartsNoCapture) {
  Connect();
  MDeviceInfoKeskD settings;
  // A window without width cannot be applied, so StartCapture has to end there and not go on with
  // the window of before.
  settings.GetChannelSettings().VideoWin_W = 0;
  const std::size_t mark = Mark();
  CComBSTR document = Document(settings, _T("MDeviceInfoKeskD"));
  EXPECT_EQ(Control()->StartCapture(document), E_FAIL);
  // Settings sent before the refusal are allowed; what must not appear among them is the start
  // itself.
  for (const std::string& name : CommandsSince(mark)) EXPECT_NE(name, "StartCapture");
}

// The video window of a document as the controller receives it.
struct WindowCase {
  const char* sensorType;
  std::uint32_t serverBuild;
  USHORT x1, width;
  USHORT expectedX1, expectedX2;
};

TEST_F(KeskDControl, TheDocumentsVideoWindowIsCorrectedToTheSensorsSteps) {
  // The start is moved and the end follows, so the width survives: 0 with 600 becomes 4 to 603, or
  // 2 to 601 on the second type. A start of 5 goes up to 8 and a width of 639 up to 640, giving 8
  // to 647. The last case already fits and stays as it is.
  const WindowCase cases[] = {{"Kesk D 2000", kVersion325, 0, 600, 4, 603},
                              {"Vinta D 50", kVersion4110, 0, 600, 2, 601},
                              {"Kesk D 2000", kVersion325, 5, 639, 8, 647},
                              {"Kesk D 2000", kVersion325, 300, 600, 300, 899}};
  for (const WindowCase& c : cases) {
    SetSensorType(c.sensorType, c.serverBuild);
    Connect();
    MDeviceInfoKeskD settings;
    settings.GetChannelSettings().VideoWin_x1 = c.x1;
    settings.GetChannelSettings().VideoWin_W = c.width;
    EXPECT_EQ(Apply(settings), S_OK) << c.x1;
    EXPECT_EQ(VideoWindow(0), c.expectedX1) << c.x1;
    EXPECT_EQ(VideoWindow(2), c.expectedX2) << c.x1;
    // Each case needs a fresh connection, as the sensor type is learnt while connecting.
    object->GetClient()->Disconnect();
  }
}

TEST_F(KeskDControl, WindowsOutsideTheSensorOrOfZeroSizeAreRefusedEvenWithCorrection) {
  // Ends are inclusive, so the last column is 1279 and the last row 1023; the first two cases lie
  // one beyond. In the third, x2 is x1 minus 1, which is a width of zero.
  struct Case {
    USHORT x1, y1, x2, y2;
    const char* error;
  } cases[] = {{4, 0, 1280, 1023, "CCoKeskD.CheckVideoWindowSettings:VideoWindowOutsideSensor"},
               {4, 0, 1279, 1024, "CCoKeskD.CheckVideoWindowSettings:VideoWindowOutsideSensor"},
               {8, 0, 7, 1023, "CCoKeskD.CheckVideoWindowSettings:VideoWindowHasZeroSize"}};
  for (const Case& c : cases) {
    // Copies, because CheckVideoWindowSettings corrects its arguments in place and the original is
    // still needed for the comparison below.
    USHORT x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    try {
      CCoKeskD::CheckVideoWindowSettings(CCoKeskD::kSensorKesk, x1, y1, x2, y2, true);
      // Reached when nothing was thrown; the window was then accepted, which is a failure even
      // though no assertion would have noticed it.
      ADD_FAILURE() << c.error;
    } catch (const MException& e) {
      EXPECT_EQ(std::string(static_cast<const char*>(e.GetError(0)->GetName())), c.error);
    }
    // A refusal must come without a partial correction: the caller's start is unchanged.
    EXPECT_EQ(x1, c.x1);
  }
  // The window 0 to 599 is the one corrected to 4 to 603 above. With the last argument false it is
  // refused instead.
  USHORT x1 = 0, y1 = 0, x2 = 599, y2 = 1023;
  EXPECT_THROW(CCoKeskD::CheckVideoWindowSettings(CCoKeskD::kSensorKesk, x1, y1, x2, y2, false),
               MException);
}

TEST_F(KeskDControl, ASkipCountIsRefusedOnFirstGenerationHeadsAfterTheRepeatCount) {
  Connect();
  MDeviceInfoKeskD settings;
  // Any skip count other than the default makes the difference here: the default document is
  // accepted by this sensor type without a skip command.
  settings.GetScannerSettings().TrigrSkipCount = 1;
  const std::size_t mark = Mark();
  EXPECT_EQ(Apply(settings), E_FAIL);
  const Names names = ErrorInfoNames();
  ASSERT_GE(names.size(), 1u);
  EXPECT_EQ(names[0], "CCoKeskD.ApplyDeviceSettings:SetTriggerSkipPulseCountNotSupported");
  // The refusal comes in the middle of the document. Everything up to the repeat count has reached
  // the controller and stays there, while the skipped frames and the laser power that would follow
  // are not sent.
  EXPECT_EQ(CommandsSince(mark).back(), "SetTriggerRepeatPulseCount");
}

TEST_F(KeskDControl, APrescalerOfZeroSendsAllOnesAsTicksAndDlpcKeepsTheLaserPower) {
  Connect();
  MDeviceInfoKeskD settings;
  // A prescaler of zero gives no tick length to divide by, so the times cannot be converted in the
  // usual way.
  settings.GetScannerSettings().FPGA_CounterPrescaller = 0;
  settings.GetChannelSettings().DLPCEnabled = true;
  const std::size_t mark = Mark();
  ASSERT_EQ(Apply(settings), S_OK);
  const Names sent = CommandsSince(mark);
  // With DLPC off the document ends with SetLP, as in the list of this sensor type above; with
  // DLPC on that command is left out.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SetLP"), 0);
  for (const auto& c : simulator.Commands()) {
    if (c.classId == kSetTriggerRepeatPulseDelay) {
      // The delay travels as two bytes, and without a usable prescaler both are all ones, whatever
      // time the document holds.
      EXPECT_EQ(c.body, (scansim::Bytes{0xFF, 0xFF}));
    }
  }
  // The scanner module has to learn of the switch as well, not just the controller.
  EXPECT_TRUE(module.dlpcEnabled.load());
}

TEST_F(KeskDControl, TriggerTicksUseThePrescalerSentAndLongTimesAreRefused) {
  Connect();
  MDeviceInfoKeskD settings;
  settings.GetScannerSettings().FPGA_CounterPrescaller = 0x10001;  // the controller gets 1
  settings.GetScannerSettings().TrigrRepeatPulseDelay = 2000;
  ASSERT_EQ(Apply(settings), S_OK);
  simulator.WithModel([](scansim::ControllerModel& m) {
    // At 27 ticks a microsecond, 2000 microseconds are 54000 ticks with a prescaler of 1. Dividing
    // by the full 0x10001 would have left less than one tick.
    EXPECT_EQ(m.Setting(kSetTriggerRepeatPulseDelay), 54000u);
  });

  // The tick count has to fit in 16 bits, so 270000 is refused and not cut down to its low bits.
  settings.GetScannerSettings().TrigrRepeatPulseDelay = 10000;  // 270000 ticks
  const std::size_t mark = Mark();
  EXPECT_EQ(Apply(settings), E_FAIL);
  const Names names = ErrorInfoNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "CCoKeskD.TriggerTicks:TriggerTimeOutOfRange");
  const Names sent = CommandsSince(mark);
  // The range check comes before the command, so the controller keeps the delay it had.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SetTriggerRepeatPulseDelay"), 0);
}

TEST_F(KeskDControl, AFailedDownloadKeepsThePreviousLocalMap) {
  Connect();
  {
    // The temporary stream is closed at the end of the statement, so the file is complete and no
    // longer open when the download replaces it.
    std::ofstream(LocalMap(), std::ios::binary) << "previous";
  }
  simulator.WithModel([](scansim::ControllerModel& m) { m.PutFile(kControllerMap, {'n', 'e', 'w'}); });
  CComPtr<DICoKeskDFileAccess> files = Query<DICoKeskDFileAccess>(IID_DICoKeskDFileAccess);
  ASSERT_EQ(files->DownloadCalibrationMap(), S_OK);
  EXPECT_EQ(ReadFile(LocalMap()), "new");
  // A successful replacement must not leave an .old copy beside the map.
  EXPECT_FALSE(std::filesystem::exists(LocalMap() + ".old"));

  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(scansim::id::kFileGet, 250301); });
  EXPECT_EQ(files->DownloadCalibrationMap(), E_FAIL);
  const Names names = ErrorInfoNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "CCoKeskD.DownloadCalibrationMap");
  // The failed transfer has touched neither the content nor the presence of the map fetched just
  // before.
  EXPECT_EQ(ReadFile(LocalMap()), "new");
}

TEST_F(KeskDControl, ADownloadIsBoundedByTheServicesDownloadLimit) {
  Connect();
  {
    std::ofstream(LocalMap(), std::ios::binary) << "previous";
  }
  simulator.WithModel([](scansim::ControllerModel& m) {
    // The size is chosen to lie on the edge of the limit: 5000 bytes against 4999 first, then
    // against exactly 5000.
    m.PutFile(kControllerMap, std::vector<std::uint8_t>(5000, 'm'));
  });
  {
    // The inner block ends the filer's life before the download looks at the limit.
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
    registry.SetRootKey(1);
    ASSERT_TRUE(registry.WriteULong(_T("Download limit"), 4999));
  }
  CComPtr<DICoKeskDFileAccess> files = Query<DICoKeskDFileAccess>(IID_DICoKeskDFileAccess);
  EXPECT_EQ(files->DownloadCalibrationMap(), E_FAIL);
  // A file one byte too long is refused as a whole; no shortened map takes the place of the old
  // one.
  EXPECT_EQ(ReadFile(LocalMap()), "previous");
  {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
    registry.SetRootKey(1);
    // The limit itself is still allowed. It is looked up for each download, as the new value
    // counts without a reconnection.
    ASSERT_TRUE(registry.WriteULong(_T("Download limit"), 5000));
  }
  ASSERT_EQ(files->DownloadCalibrationMap(), S_OK);
  EXPECT_EQ(ReadFile(LocalMap()), std::string(5000, 'm'));
}

TEST_F(KeskDControl, TheUploadSendsTheLocalMapUnderItsControllerName) {
  Connect();
  {
    // Differs from the map that Connect has downloaded, so the check below cannot be met by the
    // controller's earlier file.
    std::ofstream(LocalMap(), std::ios::binary) << "local";
  }
  CComPtr<DICoKeskDFileAccess> files = Query<DICoKeskDFileAccess>(IID_DICoKeskDFileAccess);
  ASSERT_EQ(files->UploadCalibrationMap(), S_OK);
  const auto uploaded =
      simulator.WithModel([](scansim::ControllerModel& m) { return m.File("calmap.scm"); });
  // File gives an empty optional for an unknown name, so this has to hold before the content is
  // taken out.
  ASSERT_TRUE(uploaded.has_value());
  EXPECT_EQ(std::string(uploaded->begin(), uploaded->end()), "local");
}

TEST_F(KeskDControl, MapNamesLeavingTheConfigurationFolderAreRefused) {
  Connect();
  // QUORIN_ROOT has to be set, as a std::string must not be built from the null pointer getenv
  // returns otherwise.
  const std::string outside = std::string(std::getenv("QUORIN_ROOT")) + "/outside.scm";
  // The link lies inside the folder but points out of it, to a file that does not exist. A
  // download that followed it would create that file.
  std::filesystem::create_symlink(outside, folder + "/link.scm");
  CComPtr<DICoKeskDFileAccess> files = Query<DICoKeskDFileAccess>(IID_DICoKeskDFileAccess);
  // Four ways to miss the folder: climbing out of it, an absolute path, a link leading out, and no
  // name at all.
  for (const std::string& name : {std::string("../outside.scm"), outside, std::string("link.scm"),
                                  std::string("")}) {
    // The name is taken from the configuration anew with each transfer, so no reconnection is
    // needed between the cases.
    WriteConfiguration(name);
    EXPECT_EQ(files->DownloadCalibrationMap(), E_FAIL) << name;
    EXPECT_EQ(ErrorInfoNames(),
              (Names{"CCoKeskD.InternalDownloadCalibrationMap:CalibrationMapFileName",
                     "CCoKeskD.DownloadCalibrationMap"}))
        << name;
    EXPECT_EQ(files->UploadCalibrationMap(), E_FAIL) << name;
    // Checked after both transfers: neither may have created the file outside.
    EXPECT_FALSE(std::filesystem::exists(outside)) << name;
  }
  // A name is judged by where it ends, not by whether it contains two dots: this one comes back to
  // calmap.scm in the folder.
  WriteConfiguration("sub/../calmap.scm");
  EXPECT_EQ(files->DownloadCalibrationMap(), S_OK);
}

}  // namespace
