// Laser profiles of the sensor device object: the profiles of a measurement settings document
// (both of its forms), profile objects, and applying one: percentages to controller units,
// the weak-signal recovery of Vinta heads, the dynamic settings sent in order, the cache kept
// when a step fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "platform/com/comobject.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/KeskDscanner/objects/mkeskdlaserprofiles.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakelasersensor.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"

namespace {

using objtest::ErrorInfoNames;
using Calls = std::vector<std::string>;

// Records the setters as "Name(value)"; a setter named in failing raises its error.
class FakeDynamicSettings : public IKeskDDynamicSettings {
 public:
  int GetSensorType() override { return sensorType; }
  MDeviceInfoKeskD GetDeviceSettings() override { return cache; }
  // This does not go through Set, so it cannot be made to fail, and it is logged without a value.
  // Its place in calls shows when the cache was replaced.
  void SetDeviceSettings(const MDeviceInfoKeskD& settings) override {
    cache = settings;
    calls.push_back("SetDeviceSettings");
  }
  void InternalSetIntegrationTime(ULONG microseconds) override { Set("InternalSetIntegrationTime", microseconds); }
  // This read is not logged, so the expected call lists hold setters only.
  USHORT InternalGetIntegrationLines() override { return lines; }
  // Only three of the twelve arguments are logged: the first, visel and maxLp.
  void InternalSetDLPC(USHORT rws, BYTE, USHORT, BYTE, BYTE, BYTE, BYTE, bool visel, bool, bool, BYTE, USHORT maxLp) override {
    Set("SetDLPC", std::to_string(rws) + "," + std::to_string(visel) + "," + std::to_string(maxLp));
  }
  void InternalSetDLPCEnabled(bool enabled) override { Set("SetDLPCEnabled", enabled); }
  void InternalSetLaserPower(USHORT power) override { Set("SetLaserPower", power); }
  void InternalSetSpotLaserEnabled(bool enabled) override { Set("SetSpotLaserEnabled", enabled); }

  int sensorType = 0;
  USHORT lines = 321;
  MDeviceInfoKeskD cache;
  Calls calls;
  // Holds at most one name and is compared with the logged name, which for most setters lacks the
  // Internal prefix: "SetDLPCEnabled" matches, "InternalSetDLPCEnabled" does not. Empty means that
  // nothing fails.
  std::string failing;

 private:
  // Numbers and bools both arrive here, so a bool is logged as 0 or 1 and not as the -1 of a
  // VARIANT_BOOL.
  void Set(const std::string& name, long long value) { Set(name, std::to_string(value)); }
  void Set(const std::string& name, const std::string& arguments) {
    // The call is logged before it may raise, so a failing step is the last entry in calls.
    calls.push_back(name + "(" + arguments + ")");
    if (name == failing) ThrowError(_T("CCoKeskD"), _T("Setter"), _T("CmdFailed"));
  }
};

MLaserProfileSettings Profile(const TCHAR* name, double power, double exposure, bool dlpc, bool rf) {
  MLaserProfileSettings profile;
  profile.SetProfileName(MString(name));
  profile.SetLaserPowerPercentage(power);
  profile.SetExposurePercentage(exposure);
  profile.SetDLPCEnabled(dlpc);
  profile.SetRFEnabled(rf);
  return profile;
}

// A measurement settings document holding profiles, in the facet form or the legacy form.
CComBSTR Document(const std::vector<MLaserProfileSettings>& profiles, bool facetForm) {
  MScanningMeasurementFacetSettings facet;
  {
    // The writer writes the built-in list until a list was read.
    MOutFilerTaggedXml writer(MString(_T("MFilerTaggedXml")));
    MFilerTagged filer(nullptr, &writer);
    EXPECT_TRUE(facet.Write(filer, MString(_T("ScanningMeasurementFacetSettings"))));
    MString text;
    EXPECT_TRUE(writer.GetDocument(&text));
    // The document just written is read back into the same object, which replaces the built-in
    // list and makes the profiles added below count when it is written again.
    EXPECT_TRUE(ReadScanningMeasurementFacetSettings(text, facet));
  }
  for (const auto& profile : profiles) facet.GetMeasurementSettings().GetLaserProfiles().AddProfile(profile, true);
  MOutFilerTaggedXml writer(MString(_T("MFilerTaggedXml")));
  MFilerTagged filer(nullptr, &writer);
  // The legacy form is the inner measurement settings alone, written under their own root name
  // without the facet settings around them.
  const bool written = facetForm ? facet.Write(filer, MString(_T("ScanningMeasurementFacetSettings")))
                                 : facet.GetMeasurementSettings().Write(filer, MString(_T("KeskDMeasurementSettings")));
  EXPECT_TRUE(written);
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return CComBSTR(static_cast<const TCHAR*>(text));
}

CComPtr<IUnknown> ProfileObject(const MLaserProfileSettings& values) {
  CComObject<CCoMDynamicSettingsProfileKeskD>* object = nullptr;
  EXPECT_EQ(CComObject<CCoMDynamicSettingsProfileKeskD>::CreateInstance(&object), S_OK);
  // The smart pointer takes the first reference before the object is used, and returning it keeps
  // the object alive for the caller.
  CComPtr<IUnknown> held(object->GetUnknown());
  object->SetProfile(values);
  return held;
}

class LaserProfiles : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }
  // Sets the cache's ranges and applies a profile of these values.
  HRESULT Apply(double power, double exposure, bool dlpc, bool rf = false) {
    // The percentages are scaled by the ranges in sensor.cache, so a test that checks units has to
    // fill them in before this call.
    return profiles.ApplyLaserProfile(ProfileObject(Profile(_T("P"), power, exposure, dlpc, rf)));
  }

  // Must stay declared before profiles, which is constructed with a reference to it and is
  // destroyed first.
  FakeDynamicSettings sensor;
  MKeskDLaserProfiles profiles{sensor};
};

TEST_F(LaserProfiles, CountsAndHandsOutTheProfilesOfEitherForm) {
  const std::vector<MLaserProfileSettings> list = {Profile(_T("Shiny"), 35, 2, false, true),
                                                   Profile(_T("Dark"), 90, 12.5, true, false)};
  for (bool facetForm : {true, false}) {
    const CComBSTR document = Document(list, facetForm);
    USHORT count = 0;
    ASSERT_EQ(profiles.GetNumProfiles(document, &count), S_OK);
    EXPECT_EQ(count, 5) << facetForm;  // the three reserved profiles and the two
    bool found = false;
    // The profile is searched by name because its position among the reserved ones is not part of
    // what is tested.
    for (USHORT i = 0; i < count; ++i) {
      CComPtr<IUnknown> object;
      ASSERT_EQ(profiles.GetProfile(document, i, &object), S_OK);
      // The query leaves the pointer null when the object lacks the interface, which the next
      // assertion turns into a failure.
      CComQIPtr<DICoMDynamicSettingsProfileKeskD2> profile(object.p);
      ASSERT_TRUE(profile);
      CComBSTR name;
      profile->get_ProfileName(&name);
      if (name.View() != u"Dark") continue;
      found = true;
      DOUBLE power = 0, exposure = 0;
      // Both flags start as the opposite of what is expected, so a getter that wrote nothing would
      // be noticed.
      VARIANT_BOOL dlpc = 0, rf = -1;
      profile->get_laserPower(&power);
      profile->get_ExposureTime(&exposure);
      profile->get_DlpcEnabled(&dlpc);
      profile->get_RFEnabled(&rf);
      EXPECT_EQ(power, 90);
      EXPECT_EQ(exposure, 12.5);
      EXPECT_EQ(dlpc, VARIANT_TRUE);
      EXPECT_EQ(rf, VARIANT_FALSE);
    }
    EXPECT_TRUE(found);
    CComPtr<IUnknown> object;
    // Indexes run from 0 to count - 1, so count is the first one refused, and the output must stay
    // null.
    EXPECT_EQ(profiles.GetProfile(document, count, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    const Calls names = ErrorInfoNames();
    ASSERT_FALSE(names.empty());
    // Only part of the innermost name is compared, so the test does not fix which method detects
    // the bad index. The outermost name must be the public method.
    EXPECT_NE(names.front().find("IndexOutOfRange"), std::string::npos) << names.front();
    EXPECT_EQ(names.back(), "CCoKeskD.GetProfile");
  }
}

TEST_F(LaserProfiles, UnreadableDocumentsAndNullOutputsAreRefused) {
  USHORT count = 0;
  // An empty text, well-formed XML without measurement settings, and text that is no XML at all
  // end in the same error chain.
  for (const char16_t* text : {u"", u"<MFilerTaggedXml><Other/></MFilerTaggedXml>", u"not xml"}) {
    EXPECT_EQ(profiles.GetNumProfiles(CComBSTR(text), &count), E_FAIL);
    EXPECT_EQ(ErrorInfoNames(), (Calls{"CCoKeskD.ReadMeasurementSettings:Read", "CCoKeskD.GetNumProfiles"}));
  }
  // The document itself is valid, so only the null output can be the reason for the failure.
  EXPECT_EQ(profiles.GetNumProfiles(Document({}, true), nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.GetNumProfiles:ArgumentNull");
  EXPECT_EQ(profiles.CreateLaserProfile(nullptr), E_FAIL);
  CComPtr<IUnknown> created;
  ASSERT_EQ(profiles.CreateLaserProfile(&created), S_OK);
  // A created profile must be serialisable, since ApplyLaserProfile refuses an object without that
  // ability.
  EXPECT_TRUE(CComQIPtr<DISerializationBSTR>(created.p));
}

TEST_F(LaserProfiles, PercentagesBecomeControllerUnits) {
  MDeviceInfoKeskD current;
  current.GetChannelSettings().LaserPowerRange = 4095;
  current.GetChannelSettings().ExposureRange_us = 10000;
  // Results are cut, not rounded: 50% of 4095 is 2047.5 and becomes 2047, 33.3% is 1363.6 and
  // becomes 1363. Exposure is a share of the range in microseconds, 10% of 10000 being 1000, and
  // scanner types 30 and 33 get three times that, 3000.
  const struct {
    double power, exposure;
    LONG scannerType;
    USHORT laserPower;
    ULONG integration;
  } cases[] = {
      {50, 10, 21, 2047, 1000}, {100, 100, 21, 4095, 10000}, {0, 0, 21, 0, 0},
      {10, 10, 30, 409, 3000},  {10, 10, 33, 409, 3000},     {33.3, 0.01, 21, 1363, 1},
  };
  for (const auto& c : cases) {
    // A static function that returns the new settings, so the conversion is tested without a
    // sensor or a scanner module.
    const MDeviceInfoKeskD settings = MKeskDLaserProfiles::DynamicSettings(
        current, Profile(_T("P"), c.power, c.exposure, true, true), c.scannerType);
    EXPECT_EQ(settings.GetChannelSettings().LaserPower, c.laserPower) << c.power;
    EXPECT_EQ(settings.GetChannelSettings().IntergrationTime, c.integration) << c.exposure;
    EXPECT_TRUE(settings.GetChannelSettings().DLPCEnabled);
  }
}

TEST_F(LaserProfiles, WeakSignalRecoveryOfVintaHeads) {
  // The expected values lie on a line from 20 at 0% exposure to 100 at 15%, and stay at 100 above
  // that: 7.5% gives 20 + 80 * 7.5 / 15 = 60. Other heads get 0 whatever the exposure.
  const struct {
    double exposure;
    bool vinta;
    int recovery;
  } cases[] = {{7.5, true, 60}, {0, true, 20}, {15, true, 100}, {80, true, 100}, {7.5, false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(MKeskDLaserProfiles::WeakSignalRecovery(Profile(_T("P"), 10, c.exposure, false, false), c.vinta),
              c.recovery)
        << c.exposure << " " << c.vinta;
  }
}

TEST_F(LaserProfiles, ApplyingSendsTheDynamicSettingsInOrderThenKeepsThem) {
  objtest::CurrentModule module;
  module.laserScannerType = 30;
  sensor.sensorType = 1;
  sensor.cache.GetChannelSettings().LaserPowerRange = 4095;
  sensor.cache.GetChannelSettings().ExposureRange_us = 10000;
  ASSERT_EQ(Apply(50, 7.5, false, true), S_OK);
  // The 60 is the weak-signal recovery for 7.5% exposure, so scanner type 30 is treated as a Vinta
  // head.
  EXPECT_EQ(module.Calls(), (Calls{"SetProcessingSettings(1,60)"}));
  // 7.5% of 10000 is 750, tripled for this scanner type to 2250. The 321 is the fake's current
  // number of integration lines. The cache is replaced last, after every setter has succeeded.
  EXPECT_EQ(sensor.calls, (Calls{"InternalSetIntegrationTime(2250)", "SetDLPC(321,1,4095)", "SetDLPCEnabled(0)",
                                 "SetLaserPower(2047)", "SetSpotLaserEnabled(1)", "SetDeviceSettings"}));
  EXPECT_EQ(sensor.cache.GetChannelSettings().LaserPower, 2047);
  EXPECT_EQ(sensor.cache.GetChannelSettings().IntergrationTime, 2250u);

  // At zero power the DLPC flag decides the rest. Without DLPC, power 0 is written and the spot
  // laser goes off; with DLPC, no laser power is written at all and the spot laser stays enabled.
  const struct {
    bool dlpc;
    Calls tail;
  } zeroPower[] = {{false, {"SetDLPCEnabled(0)", "SetLaserPower(0)", "SetSpotLaserEnabled(0)"}},
                   {true, {"SetDLPCEnabled(1)", "SetSpotLaserEnabled(1)"}}};
  for (const auto& c : zeroPower) {
    sensor.calls.clear();
    ASSERT_EQ(Apply(0, 10, c.dlpc), S_OK);
    // Cuts off the integration time and SetDLPC at the front and SetDeviceSettings at the end,
    // leaving the calls that differ between the two cases.
    Calls tail(sensor.calls.begin() + 2, sensor.calls.end() - 1);
    EXPECT_EQ(tail, c.tail) << c.dlpc;
  }
}

TEST_F(LaserProfiles, AFailedStepKeepsTheCache) {
  objtest::CurrentModule module;
  // A marker that the profile could not produce here, so finding it afterwards proves that the
  // cache was not replaced.
  sensor.cache.GetChannelSettings().LaserPower = 77;
  sensor.failing = "SetDLPCEnabled";
  EXPECT_EQ(Apply(50, 10, true), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Calls{"CCoKeskD.Setter:CmdFailed", "CCoKeskD.ApplyLaserProfile"}));
  // The failing setter is the last call: the laser power, the spot laser and the cache are not
  // touched after it. The setters before it are not undone.
  EXPECT_EQ(sensor.calls.back(), "SetDLPCEnabled(1)");
  EXPECT_EQ(sensor.cache.GetChannelSettings().LaserPower, 77);
  EXPECT_EQ(module.Calls().size(), 1u);  // the processing settings stay in force

  sensor.failing.clear();
  // The calls of the first attempt are removed so that the check below speaks for the second one
  // alone.
  sensor.calls.clear();
  // A negative sensor type is refused before the first setter, so the sensor keeps its old
  // settings completely.
  sensor.sensorType = -1;
  EXPECT_EQ(Apply(50, 10, true), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.ApplyDynamicSettings:BadSensorType");
  EXPECT_TRUE(sensor.calls.empty());
}

TEST_F(LaserProfiles, ObjectsThatAreNoProfilesSendNothing) {
  objtest::CurrentModule module;
  EXPECT_EQ(profiles.ApplyLaserProfile(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.ApplyLaserProfile:ArgumentNull");
  // A valid COM object that cannot be serialised, so it gets past the null check and fails at the
  // interface query.
  CComObject<objtest::FakeLaserSensor>* other = nullptr;
  ASSERT_EQ(CComObject<objtest::FakeLaserSensor>::CreateInstance(&other), S_OK);
  CComPtr<IUnknown> held(other->GetUnknown());
  EXPECT_EQ(profiles.ApplyLaserProfile(held), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Calls{"MErrorCom.MErrorCom:", "CCoKeskD.ApplyLaserProfile:QuerySerialisable",
                                     "CCoKeskD.ApplyLaserProfile"}));
  // The module is present and still receives nothing, so the object is checked before the
  // processing settings are sent.
  EXPECT_TRUE(module.Calls().empty());
  EXPECT_TRUE(sensor.calls.empty());
}

TEST_F(LaserProfiles, WithoutScannerModuleNothingIsSent) {
  // The profile itself is valid; the missing module alone stops it, before any setter runs.
  EXPECT_EQ(Apply(50, 10, false), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.ApplyLaserProfile:NoScannerModule");
  EXPECT_TRUE(sensor.calls.empty());
}

}  // namespace
