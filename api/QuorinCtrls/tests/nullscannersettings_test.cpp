// The null scanner's settings: empty documents of their own kind, each refused by the other
// object, and trigger settings that change nothing.
#include <gtest/gtest.h>

#include "api/QuorinCtrls/ccomnullscannersettings.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variant.h"

namespace {

// Passing the expected result lets the same helper cover refusals: for a type the factory rejects,
// the returned pointer is empty, which the caller can test.
CComPtr<IXmlBstrSerializable> Made(ProfileSettingsType type, HRESULT expected = S_OK) {
  CComObject<CCoMNullScannerSettingsFactory>* factory = nullptr;
  CComObject<CCoMNullScannerSettingsFactory>::CreateInstance(&factory);
  // Takes the factory's first reference and destroys the factory on return, so the settings object
  // has to live on without it.
  CComPtr<IProfileSettingsFactory> held(factory);
  CComPtr<IXmlBstrSerializable> settings;
  EXPECT_EQ(factory->CreateSettingsObject(type, &settings), expected);
  return settings;
}

MString Written(IXmlBstrSerializable* settings) {
  CComBSTR xml;
  EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
  return MString::FromBSTR(xml);
}

// The CComBSTR owns the copy of the text and frees it on return, so the settings object must not
// keep the pointer.
HRESULT Read(IXmlBstrSerializable* settings, const TCHAR* text) {
  CComBSTR xml(text);
  return settings->ReadXmlBstr(xml);
}

TEST(NullScannerSettingsTest, EachObjectTakesOnlyItsOwnDocument) {
  CComPtr<IXmlBstrSerializable> connection = Made(ScannerConnectionSettings);
  CComPtr<IXmlBstrSerializable> measurement = Made(ScannerMeasurementSettings);
  ASSERT_TRUE(connection && measurement);
  EXPECT_FALSE(Made(LocaliserConnectionSettings, E_INVALIDARG));

  const MString connectionXml = Written(connection);
  const MString measurementXml = Written(measurement);
  EXPECT_NE(connectionXml.Find(_T("<MFilerTaggedXml>")), -1);
  EXPECT_NE(connectionXml.Find(_T("NullScannerConnectionSettings")), -1);
  EXPECT_NE(measurementXml.Find(_T("NullScannerMeasurementSettings")), -1);

  EXPECT_EQ(Read(connection, connectionXml), S_OK);
  EXPECT_EQ(Read(measurement, measurementXml), S_OK);
  // Each document was accepted by its own object just above, so a refusal here can only come from
  // the kind of document, not from its form.
  EXPECT_EQ(Read(connection, measurementXml), E_FAIL);
  EXPECT_EQ(Read(measurement, connectionXml), E_FAIL);
  struct Case {
    const char* what;
    const TCHAR* text;
  };
  // One fault in each case: no text at all, the right element under a wrong root, and the right
  // names with neither element closed.
  const Case refused[] = {
      {"empty", _T("")},
      {"other root", _T("<Settings><NullScannerConnectionSettings/></Settings>")},
      {"not XML", _T("<MFilerTaggedXml><NullScannerConnectionSettings>")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(connection, c.text), E_FAIL);
  }
  EXPECT_EQ(connection->WriteXmlBstr(nullptr), E_INVALIDARG);
}

TEST(NullScannerSettingsTest, TriggerSettingsAreTakenAndChangeNothing) {
  CComPtr<IXmlBstrSerializable> measurement = Made(ScannerMeasurementSettings);
  // Taken before any setter runs, as the reference for the comparison at the end.
  const MString before = Written(measurement);
  CComPtr<ITriggerSource> trigger;
  ASSERT_EQ(measurement->QueryInterface(IID_ITriggerSource, reinterpret_cast<void**>(&trigger)), S_OK);
  EXPECT_EQ(trigger->SetActiveEdge(VARIANT_TRUE), S_OK);
  // Deliberately odd values: a negative frequency here, and below the largest 32-bit count of
  // microseconds, about 4295 seconds. Neither is range-checked, since nothing is stored.
  EXPECT_EQ(trigger->SetMinimumTriggerFrequency(-3.0), S_OK);
  EXPECT_EQ(trigger->SetMinimumAssertTime_us(0xFFFFFFFFu), S_OK);
  // Late bound, as a localiser's control calls it: dispid 3 with a double.
  VARIANT frequency;
  VariantInit(&frequency);
  frequency.vt = VT_R8;
  frequency.dblVal = 1e9;
  // One positional argument and no named ones: the fields are the argument array, the named ids,
  // the argument count and the named count.
  DISPPARAMS params{&frequency, nullptr, 1, 0};
  EXPECT_EQ(trigger->Invoke(DISPID_TriggerSource_SetMaximumTriggerFrequency, IID_NULL, 0,
                            DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  // The written document stands for the object's whole visible state, so equal text shows that
  // none of the four calls left a trace in it.
  EXPECT_EQ(Written(measurement), before);
}

}  // namespace
