// The sensor device object's laser profiles against the simulated controller: the interface
// served and dispatched, a profile applied in controller units and kept as the settings, and
// the refusals named for the interface.
#include <gtest/gtest.h>

#include "platform/oleaut/dispatch.h"
#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

using objtest::ErrorInfoNames;
using Names = std::vector<std::string>;

class KeskDLaserProfiles : public objtest::SensorFixture {
 protected:
  void SetUp() override {
    // The base class has to come first, since the query needs the device object it sets up.
    SensorFixture::SetUp();
    profiles = Query<DICoKeskDLaserProfiles>(IID_DICoKeskDLaserProfiles);
  }
  void TearDown() override {
    // The reference is given up before the base class takes the fixture down, so this class does
    // not keep the object alive any longer.
    profiles.Release();
    SensorFixture::TearDown();
  }
  // A new profile object of the sensor with these percentages.
  CComPtr<DICoMDynamicSettingsProfileKeskD> NewProfile(double power, double exposure, bool dlpc) {
    CComPtr<IUnknown> made;
    // EXPECT and not ASSERT, because a fatal assertion can be used only in functions returning
    // void.
    EXPECT_EQ(profiles->CreateLaserProfile(&made), S_OK);
    CComPtr<DICoMDynamicSettingsProfileKeskD> profile;
    // The creation hands out a plain IUnknown, and the percentages are set through the profile
    // interface of the same object.
    EXPECT_EQ(made->QueryInterface(IID_DICoMDynamicSettingsProfileKeskD,
                                   reinterpret_cast<void**>(&profile)),
              S_OK);
    EXPECT_EQ(profile->put_laserPower(power), S_OK);
    EXPECT_EQ(profile->put_ExposureTime(exposure), S_OK);
    EXPECT_EQ(profile->put_DlpcEnabled(dlpc ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    return profile;
  }

  CComPtr<DICoKeskDLaserProfiles> profiles;
};

TEST_F(KeskDLaserProfiles, ServedWithErrorInformationAndDispatched) {
  CComPtr<ISupportErrorInfo> support = Query<ISupportErrorInfo>(IID_ISupportErrorInfo);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DICoKeskDLaserProfiles), S_OK);

  // dispid 3 hands out a profile object, dispid 1 counts the profiles of a document.
  VARIANT made;
  VariantInit(&made);
  VARIANT out;
  VariantInit(&out);
  // The argument is passed by reference: the call writes the new object's pointer through ppunkVal
  // into madeUnknown.
  out.vt = VT_BYREF | VT_UNKNOWN;
  IUnknown* madeUnknown = nullptr;
  out.ppunkVal = &madeUnknown;
  DISPPARAMS one{&out, nullptr, 1, 0};
  ASSERT_EQ(profiles->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &one, &made, nullptr, nullptr), S_OK);
  ASSERT_NE(madeUnknown, nullptr);
  CComPtr<DISerializationBSTR> serialisable;
  // The profile object also has to be serialisable as text, not just usable in place.
  EXPECT_EQ(madeUnknown->QueryInterface(IID_DISerializationBSTR,
                                        reinterpret_cast<void**>(&serialisable)),
            S_OK);
  // The raw pointer owns the reference handed out by the call, so it is released by hand;
  // serialisable holds one of its own.
  madeUnknown->Release();

  VARIANT document;
  VariantInit(&document);
  document.vt = VT_BSTR;
  // A well-formed document that holds no profiles: the method fails, and through Invoke that
  // becomes DISP_E_EXCEPTION with the method's E_FAIL in scode.
  document.bstrVal = SysAllocString(u"<MFilerTaggedXml/>");
  VARIANT count;
  VariantInit(&count);
  DISPPARAMS byDocument{&document, nullptr, 1, 0};
  EXCEPINFO exception{};
  EXPECT_EQ(profiles->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &byDocument, &count, &exception,
                             nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_FAIL);
  // The strings of an EXCEPINFO belong to the caller, which has to free them.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&document);
  // Both of these methods take an argument, so a call without any is turned down for its parameter
  // count.
  for (DISPID dispid : {2, 4}) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(profiles->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                               nullptr),
              DISP_E_BADPARAMCOUNT)
        << dispid;
  }
}

TEST_F(KeskDLaserProfiles, AppliedProfileReachesTheControllerInItsUnits) {
  Connect();
  MDeviceInfoKeskD settings = object->GetDeviceInfo();
  // Fixes the full scales the percentages refer to. Half of 4095 is 2047.5 and is cut to 2047; a
  // tenth of 10000 microseconds is 1000.
  settings.GetChannelSettings().LaserPowerRange = 4095;
  settings.GetChannelSettings().ExposureRange_us = 10000;
  // The ranges are read from the cached settings, so they have to be in place before the profile
  // is applied.
  object->SetDeviceSettings(settings);
  module.laserScannerType = 30;

  const std::size_t mark = Mark();
  ASSERT_EQ(profiles->ApplyLaserProfile(NewProfile(50, 10, false)), S_OK);
  // Exposure goes first and laser power after DLPC has been switched off.
  EXPECT_EQ(CommandsSince(mark),
            (Names{"SetIntegrationTime", "GetIntegrationLines", "SetDLPC", "SetDLPCEnabled", "SetLP",
                   "SetSpotLaserEnabled"}));
  CComPtr<DICoKeskDstsLaserPower> laser = Query<DICoKeskDstsLaserPower>(IID_DICoKeskDstsLaserPower);
  USHORT power = 0;
  ASSERT_EQ(laser->GetLaserPower(&power), S_OK);
  EXPECT_EQ(power, 2047);
  CComPtr<DICoKeskDstsCapture> capture = Query<DICoKeskDstsCapture>(IID_DICoKeskDstsCapture);
  ULONG time = 0;
  ASSERT_EQ(capture->GetIntegrationTime(&time), S_OK);
  EXPECT_EQ(time, 3000u);  // tripled for a calibration of scanner type 30
  // The cache must hold the converted values, the tripled time included, or a later capture start
  // without a document would undo the profile.
  const MDeviceInfoKeskD cache = object->GetDeviceInfo();
  const MDeviceInfoDigitalChannel& kept = cache.GetChannelSettings();
  EXPECT_EQ(kept.LaserPower, 2047);
  EXPECT_EQ(kept.IntergrationTime, 3000u);
  EXPECT_FALSE(kept.DLPCEnabled);
}

TEST_F(KeskDLaserProfiles, RefusalsAreNamedForTheInterface) {
  // Uses both ends of the percentage range, 100 and 0, which are accepted; the values just beyond
  // them are refused below.
  CComPtr<DICoMDynamicSettingsProfileKeskD> profile = NewProfile(100, 0, true);
  EXPECT_EQ(profile->put_laserPower(100.5), E_INVALIDARG);
  EXPECT_EQ(profile->put_ExposureTime(-0.1), E_INVALIDARG);

  const std::size_t mark = Mark();
  EXPECT_EQ(profiles->ApplyLaserProfile(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.ApplyLaserProfile:ArgumentNull",
                                     "CCoKeskD.ApplyLaserProfile"}));
  CComPtr<IErrorInfo> info;
  // A valid object without the profile interface, so the refusal has to come from the query and
  // not from a null check.
  CComPtr<DICoKeskDstsLaserPower> notAProfile =
      Query<DICoKeskDstsLaserPower>(IID_DICoKeskDstsLaserPower);
  EXPECT_EQ(profiles->ApplyLaserProfile(notAProfile), E_FAIL);
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID iid{};
  info->GetGUID(&iid);
  // The error information has to name the laser profile interface, not another one served by the
  // same object.
  EXPECT_EQ(iid, IID_DICoKeskDLaserProfiles);
  EXPECT_TRUE(CommandsSince(mark).empty());
}

}  // namespace
