// The Arvo settings objects handed the document a profile keeps for an empty settings element
// (a root holding nothing): like an empty text, it leaves the values as they are.
#include <gtest/gtest.h>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"
#include "platform/oleaut/ccombstr.h"

namespace {

TEST(ArvoStoredEmptyDocument, KeepsTheValuesAsTheyAre) {
  CComObject<CCoMArvoSettingsFactory>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMArvoSettingsFactory>::CreateInstance(&made), S_OK);
  CComPtr<IProfileSettingsFactory> factory(made);
  CComPtr<IXmlBstrSerializable> object;
  ASSERT_EQ(factory->CreateSettingsObject(LocaliserMeasurementSettingsForTactile, &object), S_OK);
  MArvoMeasurementSettings stored;
  stored.TriggerSource = _T("external");
  MString text;
  ASSERT_TRUE(stored.WriteXML(text, MArvoMeasurementSettings::kGroup));
  ASSERT_EQ(object->ReadXmlBstr(CComBSTR(static_cast<const TCHAR*>(text))), S_OK);
  for (const char16_t* empty :
       {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml></MFilerTaggedXml>\n",
        u"<MFilerTaggedXml/>"}) {
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(empty)), S_OK);
    const MArvoMeasurementSettings kept =
        static_cast<CCoMArvoMeasurementSettings*>(object.p)->GetSettings();
    EXPECT_EQ(testtext::Utf8(kept.TriggerSource), "external")
        << "not the tactile type's \"button\"";
  }
}

}  // namespace
