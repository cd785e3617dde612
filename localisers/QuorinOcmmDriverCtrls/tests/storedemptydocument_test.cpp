// The optical-CMM settings objects handed the document a profile keeps for an empty settings
// element (a root holding nothing): each measurement type returns to its own flags, as for an
// empty text, and a root holding anything else still has to be the object's document.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using testtext::T;

CComBSTR Bstr(const MString& text) { return CComBSTR(static_cast<const TCHAR*>(text)); }

// What a stored profile holds for `element`: its content wrapped as a settings document.
CComBSTR ProfileDocument(const char* element) {
  MInFilerTaggedXml profile(
      T(std::string("<MFilerTaggedXml><Quorin_API_Profile>") + element +
        "</Quorin_API_Profile></MFilerTaggedXml>"),
      T("MFilerTaggedXml"));
  EXPECT_TRUE(profile.BeginGroup(T("Quorin_API_Profile")));
  MString text;
  EXPECT_TRUE(profile.ReadSubDocument(T("LocaliserMeasurementSettingsForScanning"), &text));
  return Bstr(text);
}

class OcmmStoredEmptyDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    CComObject<CCoMOcmmSettingsFactory>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMOcmmSettingsFactory>::CreateInstance(&made), S_OK);
    factory = made;
  }
  CComPtr<IXmlBstrSerializable> Make(ProfileSettingsType type) {
    CComPtr<IXmlBstrSerializable> object;
    EXPECT_EQ(factory->CreateSettingsObject(type, &object), S_OK) << type;
    return object;
  }
  static MOcmmMeasurementSettings Flags(IXmlBstrSerializable* object) {
    return static_cast<CCoMOcmmMeasurementSettings*>(object)->GetSettings();
  }

  CComPtr<IProfileSettingsFactory> factory;
};

TEST_F(OcmmStoredEmptyDocument, EachTypeReturnsToItsOwnFlagsNotTheConstructors) {
  // The driver's flags per type; the object's constructor gives Scanning false, Triggering true.
  const struct {
    ProfileSettingsType type;
    bool scanning, triggering;
  } types[] = {{LocaliserMeasurementSettingsForScanning, true, true},
               {LocaliserMeasurementSettingsForTactile, false, true},
               {LocaliserReadySettingsForScanning, true, false},
               {LocaliserReadySettingsForTactile, false, false}};
  const CComBSTR empties[] = {
      ProfileDocument("<LocaliserMeasurementSettingsForScanning/>"),
      ProfileDocument("<LocaliserMeasurementSettingsForScanning>\n</LocaliserMeasurementSettingsForScanning>"),
      CComBSTR(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml></MFilerTaggedXml>\n"),
      CComBSTR(u"<MFilerTaggedXml/>"),
  };
  for (const auto& t : types) {
    CComPtr<IXmlBstrSerializable> object = Make(t.type);
    ASSERT_TRUE(object);
    for (const CComBSTR& empty : empties) {
      // Other flags first, so that the reset shows.
      MString other;
      ASSERT_TRUE(MOcmmMeasurementSettings(!t.scanning, !t.triggering)
                      .WriteXML(other, MOcmmMeasurementSettings::kGroup));
      ASSERT_EQ(object->ReadXmlBstr(Bstr(other)), S_OK);
      EXPECT_EQ(object->ReadXmlBstr(empty), S_OK) << t.type;
      EXPECT_EQ(Flags(object).Scanning, t.scanning) << t.type;
      EXPECT_EQ(Flags(object).Triggering, t.triggering) << t.type;
    }
  }
}

TEST_F(OcmmStoredEmptyDocument, ARootHoldingSomethingElseIsStillRefused) {
  CComPtr<IXmlBstrSerializable> object = Make(LocaliserReadySettingsForScanning);
  for (const char16_t* text :
       {u"<MFilerTaggedXml>stray text</MFilerTaggedXml>",
        u"<MFilerTaggedXml><QuorinOcmmConnectionSettings><Version type=\"uint\">1</Version>"
        u"</QuorinOcmmConnectionSettings></MFilerTaggedXml>",
        u"<Settings/>"}) {
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(text)), E_FAIL);
    EXPECT_TRUE(Flags(object).Scanning) << "the settings as they were";
    EXPECT_FALSE(Flags(object).Triggering);
  }
}

}  // namespace
