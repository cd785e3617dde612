// Laser-profile object: checked puts, the DLPC and reflection flags, CopyFrom from another
// profile, the XML form and dispatch by dispid.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/com/comptr.h"
#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/outerobject.h"

namespace {

CComPtr<DICoMDynamicSettingsProfileKeskD2> NewProfile() {
  CComPtr<DICoMDynamicSettingsProfileKeskD2> profile;
  // This is EXPECT and not ASSERT because a fatal assertion cannot return from a function that
  // gives back a value. The same goes for the other helpers with a result.
  EXPECT_EQ(CCoMDynamicSettingsProfileKeskD::CreateInstance(&profile), S_OK);
  return profile;
}

std::u16string Name(DICoMDynamicSettingsProfileKeskD* profile) {
  BSTR name = nullptr;
  EXPECT_EQ(profile->get_ProfileName(&name), S_OK);
  // The length comes from the BSTR itself, and the copy is made before the string is freed, since
  // the getter hands ownership to the caller.
  std::u16string text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

std::u16string WriteXml(DICoMDynamicSettingsProfileKeskD* profile) {
  CComPtr<DISerializationBSTR> serial;
  // The XML form belongs to a separate interface of the same object, so it is asked for by query
  // and not reached through the profile pointer.
  EXPECT_EQ(profile->QueryInterface(IID_DISerializationBSTR, reinterpret_cast<void**>(&serial)),
            S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(serial->Write(&text), S_OK);
  std::u16string result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

HRESULT ReadXml(DICoMDynamicSettingsProfileKeskD* profile, const std::u16string& xml) {
  CComPtr<DISerializationBSTR> serial;
  EXPECT_EQ(profile->QueryInterface(IID_DISerializationBSTR, reinterpret_cast<void**>(&serial)),
            S_OK);
  BSTR text = SysAllocString(xml.c_str());
  // The result goes back to the caller unchecked, because the refusal tests need the failure code.
  const HRESULT hr = serial->Read(text);
  SysFreeString(text);
  return hr;
}

void PutName(DICoMDynamicSettingsProfileKeskD* profile, const char16_t* name) {
  BSTR text = SysAllocString(name);
  EXPECT_EQ(profile->put_ProfileName(text), S_OK);
  // The caller's string is freed right after the put, so every later read of the name depends on
  // the profile having kept a copy of its own.
  SysFreeString(text);
}

TEST(DynamicSettingsProfile, NewObjectDefaults) {
  auto profile = NewProfile();
  // The start values differ from the expected defaults, so a getter that returned S_OK without
  // storing anything would be noticed.
  DOUBLE power = 0, exposure = 0;
  VARIANT_BOOL dlpc = 0, rf = 0;
  EXPECT_EQ(Name(profile), u"");
  EXPECT_EQ(profile->get_laserPower(&power), S_OK);
  EXPECT_EQ(profile->get_ExposureTime(&exposure), S_OK);
  EXPECT_EQ(profile->get_DlpcEnabled(&dlpc), S_OK);
  EXPECT_EQ(profile->get_RFEnabled(&rf), S_OK);
  EXPECT_EQ(power, 20.0);
  EXPECT_EQ(exposure, 1.0);
  EXPECT_EQ(dlpc, VARIANT_TRUE);
  EXPECT_EQ(rf, VARIANT_TRUE);
  EXPECT_EQ(profile->get_ProfileName(nullptr), E_POINTER);
  EXPECT_EQ(profile->get_laserPower(nullptr), E_POINTER);
  EXPECT_EQ(profile->get_ExposureTime(nullptr), E_POINTER);
  EXPECT_EQ(profile->get_DlpcEnabled(nullptr), E_POINTER);
  EXPECT_EQ(profile->get_RFEnabled(nullptr), E_POINTER);
}

TEST(DynamicSettingsProfile, PercentagePutsAreChecked) {
  // Both ends of 0 to 100 are allowed. Not-a-number needs a case of its own: it compares false
  // with everything, so a test of the form "below 0 or above 100" would let it pass.
  const struct {
    DOUBLE value;
    HRESULT expected;
  } cases[] = {{0.0, S_OK}, {100.0, S_OK}, {55.5, S_OK}, {100.5, E_INVALIDARG},
               {-0.1, E_INVALIDARG}, {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG}};
  for (const auto& c : cases) {
    // A new profile for each case means that a refused put has to leave exactly the defaults, 20
    // and 1, which the checks below rely on.
    auto profile = NewProfile();
    DOUBLE power = -1, exposure = -1;
    EXPECT_EQ(profile->put_laserPower(c.value), c.expected) << c.value;
    EXPECT_EQ(profile->put_ExposureTime(c.value), c.expected) << c.value;
    profile->get_laserPower(&power);
    profile->get_ExposureTime(&exposure);
    EXPECT_EQ(power, c.expected == S_OK ? c.value : 20.0) << c.value;
    EXPECT_EQ(exposure, c.expected == S_OK ? c.value : 1.0) << c.value;
  }
}

TEST(DynamicSettingsProfile, NamesAndFlags) {
  auto profile = NewProfile();
  PutName(profile, u"Shiny");
  BSTR empty = SysAllocString(u"");
  // An empty name and a null one are refused alike, as a null BSTR stands for an empty string. The
  // earlier name stays.
  EXPECT_EQ(profile->put_ProfileName(empty), E_INVALIDARG);
  EXPECT_EQ(profile->put_ProfileName(nullptr), E_INVALIDARG);
  SysFreeString(empty);
  EXPECT_EQ(Name(profile), u"Shiny");

  VARIANT_BOOL dlpc = VARIANT_TRUE, rf = VARIANT_TRUE;
  // VARIANT_TRUE is -1, so the 1 put here is stored as false although it is not zero. Both flags
  // start out true, which makes the change visible.
  EXPECT_EQ(profile->put_DlpcEnabled(1), S_OK);
  EXPECT_EQ(profile->put_RFEnabled(1), S_OK);
  profile->get_DlpcEnabled(&dlpc);
  profile->get_RFEnabled(&rf);
  EXPECT_EQ(dlpc, VARIANT_FALSE) << "only VARIANT_TRUE counts as true";
  EXPECT_EQ(rf, VARIANT_FALSE);
  profile->put_DlpcEnabled(VARIANT_TRUE);
  profile->get_DlpcEnabled(&dlpc);
  EXPECT_EQ(dlpc, VARIANT_TRUE);
}

TEST(DynamicSettingsProfile, XmlRoundTrip) {
  auto profile = NewProfile();
  const std::u16string xml = WriteXml(profile);
  // Some parts stop before the closing bracket, so they match whatever attributes or value follow.
  // The version is matched whole, because reading depends on it.
  for (const char16_t* part :
       {u"<MFilerTaggedXml>", u"<Profile>", u"<Version type=\"int\">2</Version>",
        u"<ProfileName type=\"string\"", u"<LaserPower", u"<ExposureTime",
        u"<DLPCEnabled type=\"bool\">", u"<RFEnabled type=\"bool\">"}) {
    EXPECT_NE(xml.find(part), std::u16string::npos) << std::string(part, part + std::char_traits<char16_t>::length(part));
  }

  PutName(profile, u"Matt");
  // 42.25 and 7.5 are exact in binary and in the written digits, so they can be compared for
  // equality after the trip through text.
  profile->put_laserPower(42.25);
  profile->put_ExposureTime(7.5);
  profile->put_DlpcEnabled(VARIANT_FALSE);
  auto copy = NewProfile();
  ASSERT_EQ(ReadXml(copy, WriteXml(profile)), S_OK);
  DOUBLE power = 0, exposure = 0;
  // Each flag starts as the opposite of what the copy should report.
  VARIANT_BOOL dlpc = VARIANT_TRUE, rf = VARIANT_FALSE;
  copy->get_laserPower(&power);
  copy->get_ExposureTime(&exposure);
  copy->get_DlpcEnabled(&dlpc);
  copy->get_RFEnabled(&rf);
  EXPECT_EQ(Name(copy), u"Matt");
  EXPECT_EQ(power, 42.25);
  EXPECT_EQ(exposure, 7.5);
  EXPECT_EQ(dlpc, VARIANT_FALSE);
  EXPECT_EQ(rf, VARIANT_TRUE);
}

TEST(DynamicSettingsProfile, ReadRefusals) {
  auto profile = NewProfile();
  std::u16string xml = WriteXml(profile);
  const std::u16string two = u"<Version type=\"int\">2</Version>";
  std::u16string three = xml;
  // The replacement needs the exact version text: if it were not found, replace would throw on the
  // invalid position. Only the number changes, so the refusal can come from nothing else.
  three.replace(three.find(two), two.size(), u"<Version type=\"int\">3</Version>");
  EXPECT_EQ(ReadXml(profile, three), E_FAIL);
  EXPECT_EQ(ReadXml(profile, u"not xml"), E_FAIL);
  // This document is well-formed but has another root element, unlike the case above, which does
  // not parse at all.
  EXPECT_EQ(ReadXml(profile, u"<?xml version=\"1.0\"?><Other/>"), E_FAIL);
  CComPtr<DISerializationBSTR> serial;
  profile->QueryInterface(IID_DISerializationBSTR, reinterpret_cast<void**>(&serial));
  EXPECT_EQ(serial->Write(nullptr), E_POINTER);
}

TEST(DynamicSettingsProfile, CopyFromKeepsWhatWasStoredBeforeARefusal) {
  auto source = NewProfile();
  PutName(source, u"Hot");
  source->put_laserPower(80);
  std::u16string xml = WriteXml(source);
  const std::u16string one = u">1.000000000000000e+000<";
  ASSERT_NE(xml.find(one), std::u16string::npos) << "the exposure time of 1 as written";
  // 1.5e+002 is 150, above the limit of 100. The setter would refuse it, so the value is brought
  // in through the XML, which is read without a range check.
  xml.replace(xml.find(one), one.size(), u">1.500000000000000e+002<");
  ASSERT_EQ(ReadXml(source, xml), S_OK) << "reading checks no range";

  auto target = NewProfile();
  // Values are copied one at a time through the same range check. Name and power 80 are already
  // stored when the exposure time of 150 is refused, and nothing is rolled back, so the target
  // ends as a mix of both profiles.
  EXPECT_EQ(target->CopyFrom(source), E_FAIL);
  DOUBLE power = 0, exposure = 0;
  target->get_laserPower(&power);
  target->get_ExposureTime(&exposure);
  EXPECT_EQ(Name(target), u"Hot");
  EXPECT_EQ(power, 80.0);
  EXPECT_EQ(exposure, 1.0);

  // A later copy from a valid source succeeds on the half-changed target and replaces the mixed
  // values.
  auto good = NewProfile();
  PutName(good, u"Cold");
  good->put_RFEnabled(VARIANT_FALSE);
  ASSERT_EQ(target->CopyFrom(good), S_OK);
  VARIANT_BOOL rf = VARIANT_TRUE;
  target->get_RFEnabled(&rf);
  EXPECT_EQ(Name(target), u"Cold");
  EXPECT_EQ(rf, VARIANT_FALSE);
  EXPECT_EQ(target->CopyFrom(nullptr), E_POINTER);
}

// A source that serves only the first profile interface's identity.
class FirstInterfaceOnly : public IUnknown {
 public:
  // Every query is refused, so CopyFrom cannot get any profile interface from this source.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object lives on the stack and must not delete itself.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

TEST(DynamicSettingsProfile, CopyFromWithoutTheSecondInterfaceChangesNothing) {
  auto target = NewProfile();
  PutName(target, u"Kept");
  FirstInterfaceOnly source;
  // The name is still "Kept" afterwards, so the source has to be queried before the first value is
  // stored. The query's own error code is passed on.
  EXPECT_EQ(target->CopyFrom(&source), E_NOINTERFACE);
  EXPECT_EQ(Name(target), u"Kept");
}

TEST(DynamicSettingsProfile, DispatchOfBothInterfaces) {
  auto profile = NewProfile();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(profile->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = 33.0;
  // A property put through Invoke has to name its value argument DISPID_PROPERTYPUT, hence one
  // argument and one named argument in the parameters.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams = {&value, &put, 1, 1};
  EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0x400, DISPATCH_PROPERTYPUT, &putParams, nullptr,
                             nullptr, nullptr),
            S_OK);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // Dispid 6 is answered through the same IDispatch pointer as dispid 2, so one dispatch table has
  // to cover both interfaces.
  EXPECT_EQ(dispatch->Invoke(6, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                             nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  DOUBLE power = 0;
  profile->get_laserPower(&power);
  EXPECT_EQ(power, 33.0);

  CComPtr<DISerializationBSTR> serial;
  ASSERT_EQ(profile->QueryInterface(IID_DISerializationBSTR, reinterpret_cast<void**>(&serial)),
            S_OK);
  VARIANT text;
  VariantInit(&text);
  BSTR out = nullptr;
  text.vt = VT_BYREF | VT_BSTR;
  text.pbstrVal = &out;
  DISPPARAMS writeParams = {&text, nullptr, 1, 0};
  // The serialization interface has dispids of its own: 1 is Write here. The call therefore goes
  // through serial and not through the profile's dispatch pointer.
  EXPECT_EQ(serial->Invoke(1, IID_NULL, 0x400, DISPATCH_METHOD, &writeParams, nullptr, nullptr,
                           nullptr),
            S_OK);
  ASSERT_NE(out, nullptr);
  // The 33 put by dispatch above appears as 3.3e+001, so both roads work on the same stored value.
  EXPECT_NE(std::u16string(out).find(u"<LaserPower type=\"float\">3.300000000000000e+001<"),
            std::u16string::npos);
  SysFreeString(out);

  CComPtr<DICoMDynamicSettingsProfileKeskD> first;
  ASSERT_EQ(profile->QueryInterface(IID_DICoMDynamicSettingsProfileKeskD,
                                    reinterpret_cast<void**>(&first)),
            S_OK);
  EXPECT_EQ(static_cast<DICoMDynamicSettingsProfileKeskD*>(profile.p), first.p)
      << "the chain's interfaces are one";
}

}  // namespace

namespace {

TEST(DynamicSettingsProfileAggregation, ServesTheOuterObject) {
  objectstest::OuterObject outer;
  ASSERT_EQ(outer.Aggregate(&CCoMDynamicSettingsProfileKeskD::_CreatorClass::CreateInstance), S_OK);
  CComPtr<DICoMDynamicSettingsProfileKeskD> profile;
  ASSERT_EQ(outer.QueryInterface(IID_DICoMDynamicSettingsProfileKeskD,
                                 reinterpret_cast<void**>(&profile)),
            S_OK);
  EXPECT_EQ(profile->put_laserPower(64), S_OK);
  CComPtr<IUnknown> identity;
  // An aggregated object has to answer IUnknown with the outer object's pointer, or COM's rule
  // that one identity means one object would break.
  ASSERT_EQ(profile->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.p, static_cast<IUnknown*>(&outer));
}

}  // namespace
