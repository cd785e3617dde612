// The scanner connections against a stand-in scanner service: the factory of the scanner driver
// ids, the family checks of the connected sensor with their messages, connecting, the laser,
// acquisitions, triggering, presets, properties, broken links and the null connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/device/mscannercontrolconnectionfamilies.h"
#include "api/QuorinApi/device/mscannercontrolconnectionnull.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "api/QuorinApi/device/tests/support/fakescanner.h"
#include "framework/core/exceptionchain.h"
#include "platform/process/server_link.h"

namespace {

using devicetest::Apartment;
using devicetest::Caught;
using devicetest::ErrorName;
using devicetest::FakeScanner;
using devicetest::Holds;
using devicetest::MessageOf;
using devicetest::Parameter;
using devicetest::Recorder;

// The fake logs this text verbatim after "Connect ", and the connection compares it with the
// settings of the last connect, so tests that need different settings pass another string.
constexpr TCHAR kSettings[] = _T("<KeskDConnectionSettings/>");

// Stands in for the application's error handler and keeps each reported chain for the tests to
// read. Connections hold its address, so it has to outlive them.
class ScannerErrors : public IScannerEventHandler {
 public:
  void OnSpontaneousScannerError(const MException& error) override { errors.Add(error); }
  Recorder<MException> errors;
};

// Connections are locals of the test bodies, so they are destroyed before these members. That
// matters because deleting a connection still sends calls to the fake scanner and the connection
// holds a pointer to the handler.
class ScannerConnection : public testing::Test {
 protected:
  // Constructing a supported scanner connection already calls the service, so the fake must be set
  // up, including any failures meant for construction, before this is called.
  std::unique_ptr<MScannerControlConnection> Make(const GUID& id) {
    return std::make_unique<MScannerControlConnection>(id, &handler);
  }
  // A KeskD connection, connected, its set-up calls forgotten.
  std::unique_ptr<MScannerControlConnection> Connected(const GUID& id = kScannerDriverIdKeskD) {
    // Connect checks the sensor's type against the family, so a caller that passes another id must
    // first set scanner->sensorType to a model of that family.
    auto connection = Make(id);
    connection->Connect(kSettings);
    scanner->ClearCalls();
    return connection;
  }
  // Connected, laser on, acquiring.
  std::unique_ptr<MScannerControlConnection> Acquiring(const GUID& id = kScannerDriverIdKeskD) {
    auto connection = Connected(id);
    // The order is fixed: StartAcquisition is refused with NotPowered while the laser is off.
    connection->PowerOn();
    connection->StartAcquisition(devicetest::MeasurementSettingsDocument());
    scanner->ClearCalls();
    return connection;
  }
  // Returns the calls logged since the last ClearCalls, in order, each with its arguments in the
  // text. Comparing the whole vector therefore checks order and completeness, where CountCalls
  // checks just one kind of call.
  std::vector<std::u16string> Calls() { return scanner->Calls(); }

  // Declared first, so it is constructed before the fake scanner and destroyed after it.
  Apartment apartment;
  ScannerErrors handler;
  // Held by pointer so that a test can destroy it and make the service disappear. Calls() must not
  // be used after that, since it dereferences this pointer.
  std::unique_ptr<FakeScanner> scanner = std::make_unique<FakeScanner>();
};

TEST_F(ScannerConnection, AnUnknownScannerDriverIdIsRefusedBeforeTheServiceIsContacted) {
  const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Caught runs the lambda and hands back the exception chain it threw, so several properties of
  // one error can be checked without calling the code again.
  const MException error = Caught([&] { Make(unknown); });
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnection.MScannerControlConnection:")
                              _T("InvalidScannerDriverId"));
  EXPECT_EQ(MessageOf(error), _T("Scanner type not supported."));
  // Supported ids call Initialise during construction, so an empty log shows that the id is
  // checked before the family's constructor gets to work.
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ScannerConnection, EachIdMakesItsFamily) {
  // The models are listed in the order in which the driver reports them, because the loop below
  // compares them index by index.
  const struct {
    const GUID& id;
    const TCHAR* description;
    std::vector<const TCHAR*> models;
  } rows[] = {
      {kScannerDriverIdKeskD, _T("KeskD driver"), {_T("Kesk D50"), _T("Kesk D100"), _T("Kesk D200")}},
      {kScannerDriverIdKeskC, _T("KeskC driver"), {_T("Kesk C40"), _T("Kesk C80"), _T("Kesk C160")}},
      {kScannerDriverIdKeskDG2,
       _T("KeskDx driver"),
       {_T("KeskG2 D50"), _T("KeskG2 D100"), _T("KeskG2 D200")}},
      {kScannerDriverIdKeskCG2,
       _T("KeskCx driver"),
       {_T("KeskG2 C40"), _T("KeskG2 C80"), _T("KeskG2 C160")}},
      {kScannerDriverIdVintaD, _T("Vinta-D driver"), {_T("Vinta D60"), _T("Vinta DX60")}},
  };
  for (const auto& row : rows) {
    auto connection = Make(row.id);
    EXPECT_EQ(connection->GetScannerDriverId(), row.id);
    MCommonDriverProperties driver;
    // The connection was never connected, so its document describes the driver alone and there is
    // no device object to fill.
    MPropertiesHelper::ReadXML(connection->GetProperties(), driver, nullptr);
    EXPECT_EQ(driver.description, row.description);
    EXPECT_EQ(driver.driverVersion, _T("?"));
    // This is an assertion that ends the test because the loop below indexes the reported list by
    // the expected size; a shorter list would be read past its end.
    ASSERT_EQ(driver.supportedDevices.GetSize(), static_cast<int>(row.models.size()));
    for (size_t i = 0; i < row.models.size(); ++i) {
      EXPECT_EQ(driver.supportedDevices[static_cast<int>(i)], row.models[i]);
    }
  }
  // The log is not cleared between rows, so the five constructions add up here.
  EXPECT_EQ(scanner->CountCalls(u"Initialise"), 5u) << "each family initialises the service";
}

// One connect attempt: the sensor type the fake reports, the family that receives it and the
// expected outcome. The type is a variant rather than a string so that a row can report a value
// that is not text at all.
struct SensorCase {
  const char* name;
  const GUID& id;
  CComVariant sensorType;
  const TCHAR* error;    // null: supported
  const TCHAR* message;  // the error's message
};

// Deriving from the fixture gives every case its own fake scanner and handler, so a refused sensor
// in one case cannot affect the next.
class SensorTypes : public ScannerConnection, public testing::WithParamInterface<SensorCase> {};

TEST_P(SensorTypes, AreCheckedAgainstTheFamily) {
  const SensorCase& row = GetParam();
  // Set before Connect, which reads the sensor type while connecting and decides there whether the
  // family accepts it.
  scanner->sensorType = row.sensorType;
  auto connection = Make(row.id);
  if (!row.error) {
    EXPECT_NO_THROW(connection->Connect(kSettings));
    EXPECT_TRUE(connection->IsDriverConnectionOk());
    return;
  }
  const MException error = Caught([&] { connection->Connect(kSettings); });
  EXPECT_EQ(ErrorName(error), row.error);
  EXPECT_EQ(MessageOf(error), row.message);
  // The error carries the type exactly as reported, while the message shows a display name:
  // "KeskG2 D100" in the parameter becomes "KeskDx100" in the text. The row with a number is left
  // out because its variant has no valid bstrVal to read.
  if (row.sensorType.vt == VT_BSTR) {
    EXPECT_EQ(Parameter(error, _T("type")), MString::FromBSTR(row.sensorType.bstrVal));
  }
  EXPECT_FALSE(connection->IsDriverConnectionOk()) << "not connected after a refused scanner";
  // The sensor device lives in the shared scanner service, where another client may use it.
  EXPECT_TRUE(scanner->sensorConnected) << "the refused sensor device stays connected";
  EXPECT_EQ(scanner->CountCalls(u"Disconnect"), 0u);
  scanner->ClearCalls();
  // After the refusal the connection does not count itself as connected, so Disconnect has nothing
  // to undo and leaves the shared sensor device alone.
  connection->Disconnect();
  EXPECT_TRUE(Calls().empty()) << "Disconnect does nothing";
  scanner->sensorType = CComVariant(u"Kesk D100");
  // The D100 set above fits the KeskD family alone among these rows, so the other families would
  // refuse it again.
  if (row.id == kScannerDriverIdKeskD) {
    connection->Connect(kSettings);
    // The same settings are passed again and the sensor is still connected, yet the full connect
    // runs: the shortcut for unchanged settings applies only after a connect that succeeded.
    EXPECT_EQ(scanner->CountCalls(u"Connect"), 1u) << "connects the sensor device again";
  }
}

// Types are matched without regard to case, so "kesk d100" and "KESKG2 D100" pass. A refused type
// is shown by its display name, for example "Kesk D50" as "KeskD 50", and a text that yields no
// model becomes "Unknown scanner". A value that is not a string fails earlier, with
// UnexpectedResultType and the general internal error message. The case names become part of the
// test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Families, SensorTypes,
    testing::Values(
        SensorCase{"KeskDInLowerCase", kScannerDriverIdKeskD, CComVariant(u"kesk d100"), nullptr,
                   nullptr},
        SensorCase{"KeskDGivenASecondGeneration", kScannerDriverIdKeskD,
                   CComVariant(u"KeskG2 D100"),
                   _T("MScannerControlConnectionKeskD.CheckScannerSupported:UnknownScannerType"),
                   _T("KeskDx100 is not supported by KeskD driver. Check your hardware selection.")},
        SensorCase{"KeskDGivenAShortType", kScannerDriverIdKeskD, CComVariant(u"Kesk"),
                   _T("MScannerControlConnectionKeskD.CheckScannerSupported:UnknownScannerType"),
                   _T("Unknown scanner is not supported by KeskD driver. Check your hardware ")
                   _T("selection.")},
        SensorCase{"KeskDGivenAnEmptyType", kScannerDriverIdKeskD, CComVariant(u""),
                   _T("MScannerControlConnectionKeskD.CheckScannerSupported:UnknownScannerType"),
                   _T("Unknown scanner is not supported by KeskD driver. Check your hardware ")
                   _T("selection.")},
        SensorCase{"KeskDGivenANumber", kScannerDriverIdKeskD, CComVariant(LONG{50}),
                   _T("MScannerControlConnectionKeskD.CheckScannerSupported:UnexpectedResultType"),
                   _T("An internal error occurred.")},
        SensorCase{"KeskCGivenAKeskD", kScannerDriverIdKeskC, CComVariant(u"Kesk D50"),
                   _T("MScannerControlConnectionKeskC.CheckScannerSupported:UnknownScannerType"),
                   _T("KeskD 50 is not supported by KeskC driver. Check your hardware selection.")},
        SensorCase{"KeskDxInCapitals", kScannerDriverIdKeskDG2, CComVariant(u"KESKG2 D100"),
                   nullptr, nullptr},
        SensorCase{"KeskDxGivenAKeskCx", kScannerDriverIdKeskDG2, CComVariant(u"KeskG2 C80"),
                   _T("MScannerControlConnectionKeskDG2.CheckScannerSupported:UnknownScannerType"),
                   _T("KeskCx80 is not supported by KeskDx driver. Check your hardware selection.")},
        SensorCase{"KeskCxGivenAKeskC", kScannerDriverIdKeskCG2, CComVariant(u"Kesk C40"),
                   _T("MScannerControlConnectionKeskCG2.CheckScannerSupported:UnknownScannerType"),
                   _T("KeskC 40 is not supported by KeskCx driver. Check your hardware selection.")},
        SensorCase{"VintaDGivenADx", kScannerDriverIdVintaD, CComVariant(u"Vinta DX60"), nullptr,
                   nullptr},
        SensorCase{"VintaDGivenAKeskD", kScannerDriverIdVintaD, CComVariant(u"Kesk D200"),
                   _T("MScannerControlConnectionVintaD.CheckScannerSupported:UnknownScannerType"),
                   _T("KeskD 200 is not supported by Vinta-D(x) driver. Check your hardware ")
                   _T("selection.")}),
    [](const testing::TestParamInfo<SensorCase>& info) { return info.param.name; });

TEST_F(ScannerConnection, ConnectSetsTheFamilysImageProcessingAndEndsAtRest) {
  auto keskD = Make(kScannerDriverIdKeskD);
  keskD->Connect(kSettings);
  // The log was not cleared after Make, so the list covers construction and connecting together.
  // The sensor type is read before any image processing is set, so a refused scanner keeps its
  // settings. The closing "Switch 0" and "LaserOn 0" leave trigger and laser off whatever state
  // the shared service was in.
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{
                         u"Initialise", u"GetScannerModule", u"GetTriggerSwitch", u"GetScanner",
                         u"GetFOVCalibration", u"GetScanner", u"Connect <KeskDConnectionSettings/>",
                         u"GetScanner", u"GetInfo sensorType", u"SetReflectionFilterEnabled 0",
                         u"SetImageClipping 0", u"GetFOVCalibration", u"GetStartupConfig",
                         u"Switch 0", u"GetScanner", u"LaserOn 0"}));
  EXPECT_TRUE(keskD->IsDriverConnectionOk());
  // Changed before the second connection connects, since the Vinta-D family would refuse the type
  // used by the first one.
  scanner->sensorType = CComVariant(u"Vinta D60");
  auto vinta = Make(kScannerDriverIdVintaD);
  scanner->ClearCalls();
  vinta->Connect(kSettings);
  // The KeskD list above has the same call with 0, so this value depends on the family.
  EXPECT_EQ(scanner->CountCalls(u"SetReflectionFilterEnabled 1"), 1u);
}

TEST_F(ScannerConnection, ConnectWithTheSameSettingsOnlyAsksTheSensor) {
  auto connection = Acquiring();
  connection->StartTriggering(1);
  connection->StopTriggering();
  scanner->ClearCalls();
  // A count above zero means that something was thrown; which error it is gets checked in
  // ConnectWhilePoweredIsRefused.
  EXPECT_EQ(Caught([&] { connection->Connect(kSettings); }).GetCount() > 0, true);
  EXPECT_EQ(scanner->CountCalls(u"IsConnected"), 0u) << "refused while the laser is on";
  auto idle = Connected();
  idle->Connect(kSettings);
  // With unchanged settings and a sensor that answers as connected, Connect returns after this one
  // question and repeats none of the set-up calls.
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"GetScanner", u"IsConnected"}));

  scanner->ClearCalls();
  idle->Connect(_T("<KeskDConnectionSettings other=\"1\"/>"));
  EXPECT_EQ(scanner->CountCalls(u"Disconnect"), 1u) << "other settings: disconnected first";
  EXPECT_EQ(scanner->CountCalls(u"Connect <KeskDConnectionSettings other=\"1\"/>"), 1u);

  // The last settings used were the other ones, so this connect has both a lost link and changed
  // settings. The lost link decides: there is no device connection left to close, and the sensor
  // is simply connected again.
  scanner->sensorConnected = false;
  scanner->ClearCalls();
  idle->Connect(kSettings);
  EXPECT_EQ(scanner->CountCalls(u"Disconnect"), 0u) << "a sensor that lost its link reconnects";
  EXPECT_EQ(scanner->CountCalls(u"Connect"), 1u);
}

TEST_F(ScannerConnection, ConnectWhilePoweredIsRefused) {
  auto connection = Connected();
  connection->PowerOn();
  const MException error = Caught([&] { connection->Connect(kSettings); });
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnectionKeskDFamily.Connect:ScannerPowered"));
  // The refusal leaves the scanner as it was; Connect does not switch the laser off to make itself
  // possible.
  EXPECT_TRUE(scanner->laserOn);
}

TEST_F(ScannerConnection, AFailedSensorConnectNamesTheDriver) {
  scanner->sensorType = CComVariant(u"Kesk C40");
  // An injected result stays in force for that service call until it is set back to S_OK, as is
  // done further down before the retry.
  scanner->Fail(u"Connect", E_FAIL);
  auto connection = Make(kScannerDriverIdKeskC);
  const MException error = Caught([&] { connection->Connect(kSettings); });
  // The three KeskC, KeskD and second-generation ids share code in one family base class, so the
  // error name alone does not tell the driver. The "driver" parameter and the message do.
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnectionKeskDFamily.Connect:Connect"));
  EXPECT_EQ(Parameter(error, _T("driver")), _T("KeskC driver"));
  EXPECT_EQ(MessageOf(error), _T("KeskC driver could not connect with the scanner. Check that ")
                              _T("the hardware is connected and switched on."));
  scanner->Fail(u"Connect", S_OK);
  connection->Connect(kSettings);
  EXPECT_TRUE(connection->IsDriverConnectionOk()) << "E_FAIL does not break the link";
}

TEST_F(ScannerConnection, LinkFailuresBreakTheConnectionForGood) {
  const HRESULT broken[] = {RPC_E_DISCONNECTED, DISP_E_EXCEPTION, LOCALISER_E_FAILED,
                            platform::kServerUnavailable};
  for (HRESULT hr : broken) {
    // A new connection for each code, because a broken one never recovers and would hide whether
    // the next code breaks it too.
    auto connection = Connected();
    // Injected after connecting, because Connect itself ends with "LaserOn 0" and would otherwise
    // fail before PowerOn is reached.
    scanner->Fail(u"LaserOn", hr);
    EXPECT_GT(Caught([&] { connection->PowerOn(); }).GetCount(), 0);
    scanner->Fail(u"LaserOn", S_OK);
    EXPECT_FALSE(connection->IsDriverConnectionOk()) << std::hex << hr;
    // This call succeeds, which shows that a later success does not reset the broken state.
    connection->PowerOn();
    EXPECT_FALSE(connection->IsDriverConnectionOk()) << "never cleared";
    connection->PowerOff();
  }
  auto connection = Connected();
  scanner->Fail(u"LaserOn", HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
  // The exception is caught just to let the test go on; what matters is that the connection still
  // counts as usable afterwards.
  Caught([&] { connection->PowerOn(); });
  EXPECT_TRUE(connection->IsDriverConnectionOk()) << "other Win32 failures do not break it";
  scanner->Fail(u"LaserOn", S_OK);
  // No call fails here: IsDriverConnectionOk asks the sensor itself. A negative answer is
  // remembered, so the check below stays false although the sensor is back.
  scanner->sensorConnected = false;
  EXPECT_FALSE(connection->IsDriverConnectionOk()) << "a sensor that lost its link";
  scanner->sensorConnected = true;
  EXPECT_FALSE(connection->IsDriverConnectionOk()) << "is marked broken";
}

TEST_F(ScannerConnection, ConstructionFailuresShowTheServicesMessages) {
  // Here the service answers but has no module to give, while further down the call itself fails.
  // The two cases have separate messages, so both are checked.
  scanner->scannerModule = false;
  MException error = Caught([&] { Make(kScannerDriverIdKeskD); });
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnectionKeskDFamily.")
                              _T("MScannerControlConnectionKeskDFamily:NoScannerModule"));
  EXPECT_EQ(MessageOf(error),
            _T("No scanner module installed. Scanner service is not correctly installed."));
  scanner->scannerModule = true;
  scanner->Fail(u"GetScannerModule", E_FAIL);
  error = Caught([&] { Make(kScannerDriverIdKeskD); });
  EXPECT_EQ(MessageOf(error),
            _T("Failed to retrieve scanner module. Scanner service is not correctly installed."));
  // Destroying the fake leaves nothing for the connection to create, which fails before any
  // service call can be made.
  scanner.reset();
  error = Caught([&] { Make(kScannerDriverIdKeskD); });
  // Holds looks for the error anywhere in the chain, which is needed when the error of interest is
  // wrapped by, or lies beside, the one that ErrorName gives.
  EXPECT_TRUE(Holds(error, _T("MScannerControlConnectionKeskDFamily.")
                           _T("MScannerControlConnectionKeskDFamily:CreateScannerControl")));
  EXPECT_EQ(MessageOf(error), _T("Failed to connect to scanner driver."));
}

TEST_F(ScannerConnection, StartUpConfigurationFailuresAreConversionErrors) {
  scanner->Fail(u"GetStartupConfig", E_FAIL);
  auto connection = Make(kScannerDriverIdKeskD);
  MException error = Caught([&] { connection->Connect(kSettings); });
  EXPECT_EQ(ErrorName(error),
            _T("MScannerControlConnectionKeskDFamily.Connect:CannotConvertMeasSettings"));
  // The conversion error wraps the cause, so a caller sees one error name for both failures in
  // this test and finds the detail deeper in the chain.
  EXPECT_TRUE(Holds(error, _T("MScannerControlConnectionKeskDFamily.Connect:")
                           _T("CannotGetStartupConfig")));
  scanner->Fail(u"GetStartupConfig", S_OK);
  // Now the call succeeds but its content cannot be used, so the failure moves from fetching the
  // configuration to handing it to the converter. The same connection is used again, which shows
  // that the failed attempt does not block a new one.
  scanner->startupConfig = u"<nonsense/>";
  error = Caught([&] { connection->Connect(kSettings); });
  EXPECT_TRUE(Holds(error, _T("MScannerControlConnectionKeskDFamily.Connect:")
                           _T("CannotSetCalibrationInfoToConverter")));
  EXPECT_FALSE(connection->IsDriverConnectionOk());
}

TEST_F(ScannerConnection, WithoutStartUpConfigurationAcquisitionCannotConvertSettings) {
  // A service that offers no start-up configuration does not stop Connect. The lack shows later,
  // when StartAcquisition needs the calibration data to convert the measurement settings.
  scanner->answersStartupConfig = false;
  auto connection = Connected();
  EXPECT_EQ(scanner->CountCalls(u"GetStartupConfig"), 0u);
  connection->PowerOn();
  const MException error =
      Caught([&] { connection->StartAcquisition(devicetest::MeasurementSettingsDocument()); });
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnectionKeskDFamily.StartAcquisition:")
                              _T("ConvertKeskDMeasurementSettingsToDeviceInfoKeskD"));
  // The conversion comes before ReadyScanner, so the failure leaves no capture run held in the
  // shared service.
  EXPECT_EQ(scanner->readyClients, 0);
}

TEST_F(ScannerConnection, DisconnectBringsTheScannerToRestAndNeverFails) {
  auto idle = Make(kScannerDriverIdKeskD);
  scanner->ClearCalls();
  idle->Disconnect();
  EXPECT_TRUE(Calls().empty()) << "not connected: nothing";

  auto connection = Acquiring();
  connection->StartTriggering(1);
  scanner->ClearCalls();
  connection->Disconnect();
  // The steps undo the start in reverse: trigger off, capture run finished, laser off, sensor
  // disconnected. Ending the run before the laser goes off matches the rule that PowerOff is
  // refused during an acquisition.
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"Switch 0", u"FinishScanner", u"GetScanner",
                                                  u"LaserOn 0", u"GetScanner", u"Disconnect"}));
  EXPECT_FALSE(scanner->sensorConnected);
  EXPECT_EQ(scanner->readyClients, 0);
  EXPECT_EQ(scanner->Subscribers(), 0u);

  auto failing = Connected();
  // Injected after connecting, since Connect also sends "Switch 0" and would fail on it.
  scanner->Fail(u"Switch", RPC_E_DISCONNECTED);
  EXPECT_NO_THROW(failing->Disconnect());
  EXPECT_FALSE(failing->IsDriverConnectionOk());
  scanner->ClearCalls();
  failing->Disconnect();
  EXPECT_TRUE(Calls().empty()) << "no longer connected";
}

TEST_F(ScannerConnection, DisconnectRunsEveryStepWhenOneFails) {
  // The flags say what is left over when the named step fails: a held capture run, a lit laser or
  // a connected sensor. A failed Switch leaves none of the three.
  struct Row {
    const char16_t* failing;
    bool runHeld, laserOn, sensorConnected;
  } rows[] = {
      {u"Switch", false, false, false},
      {u"FinishScanner", true, false, false},
      {u"LaserOn", false, true, false},
      {u"Disconnect", false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(&row - rows);
    auto connection = Acquiring();
    connection->StartTriggering(1);
    // Taken as a baseline instead of assuming 1, because the run that the FinishScanner row leaves
    // held may still be counted in the rows after it.
    const int ready = scanner->readyClients;
    scanner->ClearCalls();
    scanner->Fail(row.failing, E_FAIL);
    EXPECT_NO_THROW(connection->Disconnect());
    // Cleared before the connection is destroyed at the end of the pass and before the next row
    // connects, so the failure hits this Disconnect alone.
    scanner->Fail(row.failing, S_OK);
    // The full list is expected in every row, so a failing step must not cut the sequence short.
    EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"Switch 0", u"FinishScanner", u"GetScanner",
                                                    u"LaserOn 0", u"GetScanner", u"Disconnect"}));
    EXPECT_EQ(scanner->readyClients, row.runHeld ? ready : ready - 1);
    EXPECT_EQ(scanner->laserOn, row.laserOn);
    EXPECT_EQ(scanner->sensorConnected, row.sensorConnected);
    // Still connected only while the sensor device is.
    EXPECT_EQ(connection->IsDriverConnectionOk(), row.sensorConnected);
  }
}

TEST_F(ScannerConnection, PowerAcquisitionAndTriggeringNeedTheirPredecessors) {
  // One connection is taken up a state at a time, not connected, connected, powered, and each
  // state is tested with a call that needs the next one.
  auto connection = Make(kScannerDriverIdKeskD);
  const MException notConnected = Caught([&] { connection->PowerOn(); });
  EXPECT_EQ(ErrorName(notConnected), _T("MScannerControlConnectionKeskDFamily.PowerOn:NotConnected"));
  EXPECT_EQ(ErrorName(Caught([&] { connection->StopTriggering(); })),
            _T("MScannerControlConnectionKeskDFamily.StopTriggering:NotConnected"));
  connection->Connect(kSettings);
  // The text is no settings document, yet the error is NotPowered: the state is checked before the
  // settings are looked at.
  EXPECT_EQ(ErrorName(Caught([&] { connection->StartAcquisition(_T("x")); })),
            _T("MScannerControlConnectionKeskDFamily.StartAcquisition:NotPowered"));
  EXPECT_EQ(ErrorName(Caught([&] { connection->StartTriggering(1); })),
            _T("MScannerControlConnectionKeskDFamily.StartTriggering:NotPowered"));
  connection->PowerOn();
  EXPECT_EQ(ErrorName(Caught([&] { connection->StartTriggering(1); })),
            _T("MScannerControlConnectionKeskDFamily.StartTriggering:NoAcquisitionInProgress"));
  EXPECT_DOUBLE_EQ(Make(kScannerDriverIdKeskD)->GetMeasurementFrequency(), 200.0)
      << "the frame rate needs no connection";
}

TEST_F(ScannerConnection, AnAcquisitionAppliesTheSettingsAndTheFirstPreset) {
  auto connection = Connected();
  connection->PowerOn();
  scanner->ClearCalls();
  connection->StartAcquisition(devicetest::MeasurementSettingsDocument());
  // The order matters. The settings are applied first, then the laser profiles are read, the first
  // of them is applied, and ReadyScanner comes last so that the run starts fully configured. Of
  // the three profiles, index 0 is $DEFAULT, hence the final ApplyLaserProfile.
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{
                         u"GetScanner", u"GetScannerType", u"ApplySettings MDeviceInfoKeskD",
                         u"SetProcessingSettings", u"GetScanner", u"GetNumProfiles",
                         u"GetProfile 0", u"GetProfileName $DEFAULT", u"GetProfile 1",
                         u"GetProfileName $LASEROFF", u"GetProfile 2", u"GetProfileName Shiny",
                         u"GetScanner", u"GetProfileName $DEFAULT", u"ApplyLaserProfile $DEFAULT",
                         u"ReadyScanner"}));
  EXPECT_EQ(scanner->readyClients, 1);
  // The subscription that carries spontaneous errors to the handler exists for the length of an
  // acquisition.
  EXPECT_EQ(scanner->Subscribers(), 1u);

  const MException twice =
      Caught([&] { connection->StartAcquisition(devicetest::MeasurementSettingsDocument()); });
  EXPECT_EQ(MessageOf(twice), _T("Scanner was already started."));
  EXPECT_EQ(scanner->readyClients, 1) << "the first acquisition goes on";
  // The acquisition has to be stopped first; PowerOff does not do it implicitly, unlike
  // Disconnect.
  EXPECT_EQ(ErrorName(Caught([&] { connection->PowerOff(); })),
            _T("MScannerControlConnectionKeskDFamily.PowerOff:AcquisitionInProgress"));
  EXPECT_TRUE(scanner->laserOn);
}

TEST_F(ScannerConnection, SettingsWithoutALaserProfileReadyNoCaptureRun) {
  scanner->profiles.clear();
  auto connection = Connected();
  connection->PowerOn();
  const MException error =
      Caught([&] { connection->StartAcquisition(devicetest::MeasurementSettingsDocument()); });
  // With no profiles there is no first preset to apply, so the start is given up before the
  // service is asked for a run.
  EXPECT_EQ(ErrorName(error), _T("MScannerControlConnectionKeskDFamily.StartAcquisition:")
                              _T("NoLaserProfile"));
  EXPECT_EQ(scanner->CountCalls(u"ReadyScanner"), 0u);
  EXPECT_EQ(scanner->Subscribers(), 0u);
}

TEST_F(ScannerConnection, AFailedReadyOrFinishLeavesNoSubscription) {
  auto connection = Connected();
  connection->PowerOn();
  scanner->Fail(u"ReadyScanner", E_FAIL);
  Caught([&] { connection->StartAcquisition(devicetest::MeasurementSettingsDocument()); });
  EXPECT_EQ(scanner->Subscribers(), 0u);
  // The failed start is rolled back completely: the connection counts as powered but not
  // acquiring, so the next StartAcquisition on it is accepted.
  EXPECT_EQ(ErrorName(Caught([&] { connection->StartTriggering(1); })),
            _T("MScannerControlConnectionKeskDFamily.StartTriggering:NoAcquisitionInProgress"));
  scanner->Fail(u"ReadyScanner", S_OK);
  connection->StartAcquisition(devicetest::MeasurementSettingsDocument());

  scanner->Fail(u"FinishScanner", E_FAIL);
  // The subscription goes first, so it is gone even though finishing fails. The acquisition itself
  // still counts as running, because the service still holds the run, and this keeps a second
  // StopAcquisition possible.
  Caught([&] { connection->StopAcquisition(); });
  EXPECT_EQ(scanner->Subscribers(), 0u) << "unsubscribed before FinishScanner";
  EXPECT_EQ(ErrorName(Caught([&] { connection->PowerOff(); })),
            _T("MScannerControlConnectionKeskDFamily.PowerOff:AcquisitionInProgress"))
      << "still acquiring";
  scanner->Fail(u"FinishScanner", S_OK);
  scanner->ClearCalls();
  connection->StopAcquisition();
  EXPECT_EQ(scanner->CountCalls(u"FinishScanner"), 1u) << "finished again";
  EXPECT_EQ(scanner->readyClients, 0);
  // Accepted now because the retry ended the acquisition; an exception here would fail the test.
  connection->PowerOff();
}

TEST_F(ScannerConnection, StopAcquisitionWithoutOneChangesNothing) {
  auto connection = Connected();
  connection->PowerOn();
  scanner->ClearCalls();
  connection->StopAcquisition();
  EXPECT_TRUE(Calls().empty());
  // StopTriggering requires a connection but no acquisition, and sends the switch-off without
  // looking at whether triggering was on.
  connection->StopTriggering();
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"Switch 0"})) << "switched off all the same";
}

TEST_F(ScannerConnection, TriggeringSetsTheSkipPulseCountOfSecondGenerationScanners) {
  // The divisor says that every n-th pulse triggers, so the number of pulses to skip is one less:
  // divisor 3 gives a skip count of 2 and divisor 1 gives 0. The count is set before the trigger
  // is switched on. The KeskC and KeskD rows send no skip count, so their divisors leave no trace
  // in the calls.
  const struct {
    const GUID& id;
    const char16_t* sensorType;
    ULONG divisor;
    std::vector<std::u16string> calls;
  } rows[] = {
      {kScannerDriverIdKeskCG2, u"KeskG2 C80", 3, {u"SetTriggerSkipPulseCount 2", u"Switch 1"}},
      {kScannerDriverIdKeskDG2, u"KeskG2 D50", 1, {u"SetTriggerSkipPulseCount 0", u"Switch 1"}},
      {kScannerDriverIdVintaD, u"Vinta D60", 4, {u"SetTriggerSkipPulseCount 3", u"Switch 1"}},
      {kScannerDriverIdKeskC, u"Kesk C40", 3, {u"Switch 1"}},
      {kScannerDriverIdKeskD, u"Kesk D50", 4, {u"Switch 1"}},
  };
  for (const auto& row : rows) {
    // Must precede Acquiring, whose connect would refuse a sensor of the previous row's family.
    scanner->sensorType = CComVariant(row.sensorType);
    auto connection = Acquiring(row.id);
    connection->StartTriggering(row.divisor);
    EXPECT_EQ(Calls(), row.calls) << "divisor " << row.divisor;
    EXPECT_TRUE(scanner->triggerOn);
    scanner->ClearCalls();
    // Called while still triggering, to show that stopping the acquisition also stops the trigger,
    // and does so before the run is finished.
    connection->StopAcquisition();
    EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"Switch 0", u"FinishScanner"}))
        << "triggering stops first";
    connection->PowerOff();
  }
}

TEST_F(ScannerConnection, PresetsAreTheLaserProfilesOfTheAcquisition) {
  auto connection = Connected();
  EXPECT_TRUE(connection->EnumerateDynamicSettingsPresets().empty()) << "no acquisition";
  EXPECT_EQ(ErrorName(Caught([&] { connection->GetDynamicSettingsPreset(_T("$DEFAULT")); })),
            _T("MScannerControlConnectionKeskDFamily.GetDynamicSettingsPreset:NoSuchPreset"));
  connection->PowerOn();
  connection->StartAcquisition(devicetest::MeasurementSettingsDocument());
  // $LASEROFF is left out of the list, although it can still be fetched by name, as the next step
  // does.
  EXPECT_EQ(connection->EnumerateDynamicSettingsPresets(),
            (std::vector<MString>{_T("$DEFAULT"), _T("Shiny")}));
  // All three driver profiles are alive, including the one not listed. The number serves as the
  // baseline for counting copies below.
  const int listed = scanner->liveProfiles;
  EXPECT_EQ(listed, 3);

  auto laserOff = connection->GetDynamicSettingsPreset(_T("$LASEROFF"));
  ASSERT_TRUE(laserOff);
  auto shiny = connection->GetDynamicSettingsPreset(_T("Shiny"));
  EXPECT_EQ(scanner->liveProfiles, listed + 2) << "each copy is a new driver profile";
  scanner->ClearCalls();
  connection->ActivateDynamicSettings(*shiny);
  EXPECT_EQ(scanner->appliedProfile, u"Shiny");
  // A fetched preset belongs to the caller and releases its driver profile when it is destroyed;
  // the acquisition's own three stay.
  shiny.reset();
  laserOff.reset();
  EXPECT_EQ(scanner->liveProfiles, listed);

  // Preset names are compared with their case, unlike the sensor types in the family check.
  const MException wrongCase =
      Caught([&] { connection->GetDynamicSettingsPreset(_T("$default")); });
  EXPECT_EQ(Parameter(wrongCase, _T("presetName")), _T("$default"));

  // A settings object that did not come from a scanner connection has no driver profile behind it.
  // It has to be recognised by its type and refused before anything reaches the service.
  class OtherSettings : public IScannerDynamicSettings {};
  OtherSettings other;
  scanner->ClearCalls();
  EXPECT_EQ(ErrorName(Caught([&] { connection->ActivateDynamicSettings(other); })),
            _T("MScannerControlConnectionKeskDFamily.ActivateDynamicSettings:")
            _T("InvalidDynamicSettingsObject"));
  EXPECT_TRUE(Calls().empty()) << "no driver call";

  connection->StopAcquisition();
  EXPECT_EQ(scanner->liveProfiles, 0) << "the presets go with the acquisition";
  // A new acquisition reads the profiles afresh, so presets are not carried over from the previous
  // one.
  connection->StartAcquisition(devicetest::MeasurementSettingsDocument());
  EXPECT_EQ(scanner->liveProfiles, 3);
}

TEST_F(ScannerConnection, PropertiesDescribeTheDriverAndTheConnectedHead) {
  auto connection = Make(kScannerDriverIdKeskD);
  const MString driverOnly = connection->GetProperties();
  EXPECT_EQ(driverOnly.Find(_T("DeviceList")), -1);
  connection->Connect(kSettings);
  MCommonDriverProperties driver;
  MKeskDFamilyDeviceProperties device;
  // Connected now, so the document also has a device part, which is read into the second object.
  MPropertiesHelper::ReadXML(connection->GetProperties(), driver, &device);
  EXPECT_EQ(driver.description, _T("KeskD driver"));
  // Three forms of one identity: the type as the sensor reports it, the display name made for
  // users, and the configuration identity, which joins type and serial number with an underscore.
  EXPECT_EQ(device.type, _T("Kesk D100"));
  EXPECT_EQ(device.displayName, _T("KeskD 100"));
  EXPECT_EQ(device.configurationIdentity, _T("Kesk D100_4711"));
  EXPECT_EQ(device.scannerSerialNumber, _T("4711"));
  EXPECT_EQ(device.scannerHardwareVersion, _T("HW-3"));
  EXPECT_EQ(device.scannerManufacturingDate.year, 2023);
  EXPECT_EQ(device.scannerManufacturingDate.month, 4);
  EXPECT_EQ(device.scannerManufacturingDate.day, 15);
  EXPECT_EQ(device.fpgaSerialNumber, _T("99"));
  EXPECT_EQ(device.firmwareFpgaVersion, _T("2.5"));
  EXPECT_EQ(device.firmwareFpgaBuildDate.year, 2022);
  EXPECT_EQ(device.firmwareDriverVersion, _T("1.7"));
  EXPECT_EQ(device.firmwareDriverBuildDate.month, 3);
  EXPECT_EQ(device.firmwareServerVersion, _T("3.5.0"));
  EXPECT_EQ(device.firmwareServerBuildDate.day, 6);
  EXPECT_EQ(device.calibrationDate, MDate(true)) << "not reported: the day it was read";

  // The same number as a signed LONG. The numbers checked below are variant types, 19 for VT_UI4
  // and 3 for VT_I4, so a property of the wrong type is refused even when its value would fit.
  scanner->info[u"serialNo"] = CComVariant(LONG{4711});
  const MException error = Caught([&] { connection->GetProperties(); });
  EXPECT_EQ(ErrorName(error),
            _T("MScannerControlConnectionKeskDFamily.GetScannerProperty:UnexpectedResultType"));
  EXPECT_EQ(Parameter(error, _T("expected")), _T("19"));
  EXPECT_EQ(Parameter(error, _T("returned")), _T("3"));
}

TEST_F(ScannerConnection, SpontaneousErrorsReachTheHandlerWhileAcquiring) {
  auto connection = Acquiring();
  // The error takes the path of a real report: it is written to its text form, sent by the fake as
  // an event, read back by the connection and passed to the handler.
  MException reported(MError(_T("MScanThread"), _T("Run"), _T("FrameLost")));
  MString document;
  ASSERT_TRUE(WriteExceptionChain(reported, document));
  ASSERT_EQ(scanner->FireSpontaneousError(CComBSTR(static_cast<const TCHAR*>(document))), S_OK);
  // Checked directly after the event returns, so the handler must have been called by then. The
  // assertion also guards the access to element 0 on the next line.
  ASSERT_EQ(handler.errors.Count(), 1u);
  EXPECT_EQ(ErrorName(handler.errors.Values()[0]), _T("MScanThread.Run:FrameLost"));
  // The event still returns S_OK to the service, and the handler gets neither an empty nor a
  // partial error.
  EXPECT_EQ(scanner->FireSpontaneousError(CComBSTR(u"<not a chain/>")), S_OK);
  EXPECT_EQ(handler.errors.Count(), 1u) << "an unreadable report is dropped";
  connection->StopAcquisition();
  EXPECT_EQ(scanner->Subscribers(), 0u);
}

TEST_F(ScannerConnection, DeletingAnAcquiringConnectionStopsEverythingFirst) {
  auto connection = Acquiring();
  connection->StartTriggering(1);
  scanner->ClearCalls();
  // Deleting goes through the same sequence as an explicit Disconnect, so an owner that just drops
  // the connection leaves no run, laser or profile behind.
  connection.reset();
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"Switch 0", u"FinishScanner", u"GetScanner",
                                                  u"LaserOn 0", u"GetScanner", u"Disconnect"}));
  EXPECT_EQ(scanner->readyClients, 0);
  EXPECT_FALSE(scanner->laserOn);
  EXPECT_EQ(scanner->liveProfiles, 0);
}

TEST_F(ScannerConnection, AProfileWithoutScannerRefusesWhatNeedsOne) {
  auto none = Make(kScannerDriverIdNone);
  EXPECT_TRUE(Calls().empty()) << "no scanner service";
  // Connect gives a message meant for users, since choosing a profile without scanner is an
  // ordinary situation. The other refused calls below show the general internal error, as they
  // should not be reached without a connection.
  const MException connect = Caught([&] { none->Connect(kSettings); });
  EXPECT_EQ(ErrorName(connect), _T("MScannerControlConnectionNull.Connect:NotSupported"));
  EXPECT_EQ(MessageOf(connect), _T("The current hardware selection does not support laser ")
                                _T("scanning."));
  // The calls that bring a scanner to rest do nothing here instead of throwing, so shut-down code
  // can run them without asking which kind of connection it has.
  EXPECT_NO_THROW(none->Disconnect());
  EXPECT_NO_THROW(none->PowerOff());
  EXPECT_NO_THROW(none->StopAcquisition());
  EXPECT_NO_THROW(none->StopTriggering());
  EXPECT_FALSE(none->IsDriverConnectionOk());
  EXPECT_TRUE(none->EnumerateDynamicSettingsPresets().empty());
  const MString properties = none->GetProperties();
  EXPECT_EQ(properties.Find(_T("DeviceList")), -1);
  // The driver part is present even without a scanner, so readers of the properties find the same
  // outer structure as for a real driver that is not connected.
  EXPECT_NE(properties.Find(_T("Driver")), -1);
  EXPECT_EQ(ErrorName(Caught([&] { none->PowerOn(); })),
            _T("MScannerControlConnectionNull.PowerOn:NotSupported"));
  EXPECT_EQ(MessageOf(Caught([&] { none->PowerOn(); })), _T("An internal error occurred."));
  EXPECT_EQ(ErrorName(Caught([&] { none->GetMeasurementFrequency(); })),
            _T("MScannerControlConnectionNull.GetMeasurementFrequency:NotSupported"));
  EXPECT_EQ(ErrorName(Caught([&] { none->GetRawControlInterface(); })),
            _T("MScannerControlConnectionNull.GetRawControlInterface:NotSupported"));
  // Built directly rather than through the factory, so that Reset and GetScannerTriggerProperties
  // are called on the class itself.
  MScannerControlConnectionNull null;
  EXPECT_EQ(ErrorName(Caught([&] { null.Reset(); })),
            _T("MScannerControlConnectionNull.Reset:NotSupported"));
  EXPECT_EQ(ErrorName(Caught([&] { null.GetScannerTriggerProperties(); })),
            _T("MScannerControlConnectionNull.GetScannerTriggerProperties:NotSupported"));
}

TEST_F(ScannerConnection, TheRawControlInterfaceIsTheScannerModule) {
  auto connection = Connected();
  CComPtr<IUnknown> raw = connection->GetRawControlInterface();
  // CComQIPtr asks the object for the module interface and stays null when it is not supported, so
  // a non-null pointer proves what kind of object was returned.
  CComQIPtr<DICoMScannerModuleKeskD> module(raw.p);
  EXPECT_TRUE(module);
}

}  // namespace
