// The texts the FARO driver's errors show: the message of a chain by its root error or the
// outermost error over a cause, with the parameters put in, and the default text for a chain
// that matches nothing; chains built here and chains the arm client raises against the arm
// server stand-in.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinFaroDriver/faroerrors.h"
#include "localisers/QuorinFaroDriver/mfarocp.h"
#include "localisers/QuorinFaroDriver/tests/support/farofixture.h"

namespace {

using testtext::T;
using testtext::Utf8;

// An output that drops every callback. The client under test needs one to be constructed, and its
// errors reach these tests only as thrown exceptions.
class Quiet : public MFaroOutput {
 public:
  void PostStateChange(LONG) override {}
  void PostSpontaneousError(LONG) override {}
  void PostStatusMessage(const MString&) override {}
  void OnButtonEventInt(BYTE, ButtonEvent) override {}
  void OnNewPosCycle(const MFaroCP::stPosData&) override {}
};

// The driver's texts are registered on each call, so a test run alone finds them too, and
// registering again must leave the texts unchanged. The result is UTF-8, so it compares directly
// with plain string literals.
std::string Text(const MException& chain) {
  RegisterFaroErrors();
  MErrorFormatter formatter;
  formatter.AddFormatter(MErrorFormatterResource::GetInstance());
  return Utf8(formatter.Format(chain, nullptr));
}

// Names go in from the root error outwards, the order in which a chain grows as errors are
// appended over a cause. The errors carry no parameters, so this suits only texts without
// placeholders.
MException Chain(std::initializer_list<const char*> rootFirst) {
  MException chain;
  for (const char* name : rootFirst) chain.Append(MError(T(name)));
  return chain;
}

TEST(FaroErrorTexts, RootErrorsShowTheirOwnText) {
  EXPECT_EQ(Text(Chain({"CCoMFaroDriver.SpontaneousError:OccupyArm"})),
            "Error occured while attemping to get control to localizer.");
  EXPECT_EQ(Text(Chain({"CCoMFaroDriver.SpontaneousError:ReleaseArm"})),
            "Error occured while attemping to release control to localizer.");
  EXPECT_EQ(Text(Chain({"CCoMFaroDriver.SpontaneousError:SyncError"})),
            "Synchronization error. Check the cables.");
  EXPECT_EQ(Text(Chain({"MFaroCP.PopulateActiveDeviceInfo:Disconnected"})),
            "Trying to get arm info when not connection established yet.");
  EXPECT_EQ(Text(Chain({"MFaroCP.LockConnectionOwnership:ResourceBusy"})),
            "Driver is busy. It may be in use by another application.");
  for (const char* method :
       {"SetLocale", "Connect", "GetProperties", "CreateCalibrationHandle", "Initialise",
        "DisableEx"}) {
    // The joined string is a temporary that lives to the end of the full expression, which keeps
    // its c_str() valid while Chain reads it.
    EXPECT_EQ(Text(Chain({(std::string("CCoMFaroDriver.") + method + ":ErrorState").c_str()})),
              "Another error occurred earlier.")
        << method;
  }
}

TEST(FaroErrorTexts, AnErrorOverACauseShowsItsTextAndTheOutermostWins) {
  MException chain;
  // The system error goes in first and becomes the cause. Each later Append puts a driver error
  // over it.
  chain.Append(MErrorCom(E_FAIL));
  chain.Append(MError(T("MFaroCP.InternalConnect:ConnectToDriver")));
  EXPECT_EQ(Text(chain), "Unable to connect to FARO USB Driver.");
  // Two registered errors now stand over the cause. The text changes from the second to the third,
  // so the search has to start at the outermost error.
  chain.Append(MError(T("CCoMFaroDriver.Initialise:SignalStartAdding")));
  EXPECT_EQ(Text(chain), "Initialisation of measurement failed.");
  // Registered only over a cause: alone it matches nothing.
  EXPECT_EQ(Text(Chain({"MFaroCP.InternalConnect:ConnectToData"})),
            "An unspecified internal error occurred.");
}

TEST(FaroErrorTexts, UnregisteredChainsShowTheDefaultText) {
  EXPECT_EQ(Text(Chain({"CCoMFaroDriver.SpontaneousError:Unknown"})),
            "An unspecified internal error occurred.");
  EXPECT_EQ(Text(Chain({"MFaroCP.WaitForDeviceReady:Timeout"})),
            "An unspecified internal error occurred.");
  EXPECT_EQ(Text(Chain({"MFaroCP.OpenDevice:NoDevice"})),
            "An unspecified internal error occurred.");
}

TEST(FaroErrorTexts, ParametersArePutIn) {
  MError locale(T("MLocalisationHelper.LoadSatelliteResources:LoadLibrary"));
  // A parameter is matched to its placeholder by name: with localeName set to de-CH, the text
  // shows 'de-CH' between its quotes.
  locale.AddParameter(_T("localeName"), T("de-CH"));
  EXPECT_EQ(Text(MException(locale)), "Failed to load language DLL for 'de-CH' locale.");
  MError method(T("MFaroCP.RestoreToIdle:MethodFailed"));
  method.AddParameter(_T("method"), T("SetMachineMode"));
  EXPECT_EQ(Text(MException(method)), "Restore to idle failed on SetMachineMode.");
}

class FaroClientErrorTexts : public farotest::FaroFixture {
 protected:
  // Connects a new client on each call, so a second call in the same test starts from an
  // unconnected client. A connect that succeeds returns a word that no error text equals, so the
  // mismatch shows what happened.
  std::string ConnectText() {
    MFaroCP client(&quiet_);
    try {
      client.InternalConnect({});
    } catch (const MException& error) {
      return Text(error);
    }
    return "connected";
  }
  // A member of the fixture, so it outlives every client that is given its address.
  Quiet quiet_;
};

TEST_F(FaroClientErrorTexts, ApplyingSettingsThatTheArmRefusesNamesTheCall) {
  // Here the arm's call itself fails. The case below lets the call succeed with a negative answer,
  // and both must name the same method.
  Arm().SetFailure("SetUnitScale", {E_FAIL, 1});
  EXPECT_EQ(ConnectText(), "Apply new settings failed on SetUnitScale.");
  Arm().SetFailure("SetUnitScale", {S_OK, 1});  // answers false
  EXPECT_EQ(ConnectText(), "Apply new settings failed on SetUnitScale.");
}

TEST_F(FaroClientErrorTexts, NoArmToOpen) {
  faroarm::ArmScript none;
  none.serialNumbers.clear();
  Arm().Reset(none);
  EXPECT_EQ(ConnectText(), "Unable to connect to the arm.");
}

TEST_F(FaroClientErrorTexts, AnArmThatNeverBecomesReady) {
  faroarm::ArmScript late;
  // 600000 ms is ten minutes, so the client has to give up by itself. The error it raises has no
  // text of its own, hence the default one.
  late.deviceReadyAfterMs = 600000;
  Arm().Reset(late);
  EXPECT_EQ(ConnectText(), "An unspecified internal error occurred.");
}

TEST_F(FaroClientErrorTexts, AnExpectedFrequencyAboveTheLimit) {
  MFaroCP client(&quiet_);
  // Only a connected client can get as far as the frequency check. The assertion stops the test
  // here, so a failed connect is not taken for the refusal.
  ASSERT_NO_THROW(client.InternalConnect({}));
  MFaroMeasurementSettings settings(true, false);
  // 85 lies above the upper limit of 80 that the expected message names.
  settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(85.0);
  try {
    client.InternalInitialise(settings);
    // Reached only when nothing was thrown. Without it, an accepted frequency would let the test
    // pass.
    ADD_FAILURE() << "85 Hz accepted";
  } catch (const MException& error) {
    // The comparison is exact, including the two spaces before "between" and 85 written without
    // decimals.
    EXPECT_EQ(Text(error),
              "Trigger frequency of 85Hz is not supported. The frequency should be  between 20 "
              "and 80Hz.");
  }
}

}  // namespace
