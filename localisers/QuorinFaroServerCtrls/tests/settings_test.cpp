// The FARO settings objects made by the library's factory per settings type, the control-panel
// properties through automation, their documents (empty, older, of another kind, of an unknown
// version) and the expected frequency.
#include <gtest/gtest.h>

#include <string>

#include "framework/controls/testing/settingsobjects.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinFaroServerCtrls/ccomfarosettings.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"

namespace {

using testtext::Utf8;

// Turns a BSTR into UTF-8 so that it can be compared with plain literals and printed on failure.
std::string Text(BSTR text) { return Utf8(MString::FromBSTR(text)); }

// The automation types of the control-panel properties.
bool Same(const VARIANT& a, const VARIANT& b) {
  // The type tag must match too, so a LONG 1 does not pass for a true VT_BOOL.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_BOOL:
      return a.boolVal == b.boolVal;
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_R8:
      return a.dblVal == b.dblVal;
    // A type not listed compares as different even when the values agree; a property of a new type
    // needs its own case here.
    default:
      return false;
  }
}

class FaroSettingsObjects : public controls_test::SettingsObjectsTest<CCoMFaroSettingsFactory> {
 protected:
  // The cast is unchecked, so the object must be one made for a ready or measurement type, not the
  // connection settings. The result is a copy: fetch it again after changing the object.
  static MFaroMeasurementSettings Measurement(IXmlBstrSerializable* object) {
    return static_cast<CCoMFaroMeasurementSettings*>(object)->GetSettings();
  }
  static std::string Written(IXmlBstrSerializable* object) {
    CComBSTR text;
    EXPECT_EQ(object->WriteXmlBstr(&text), S_OK);
    return Text(text);
  }
  // A property of the connection settings object by its automation name.
  static DISPID Id(IDispatch* dispatch, const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    // If the name is unknown, id stays DISPID_UNKNOWN and the Invoke that follows fails as well.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(&name), 1, 0, &id), S_OK)
        << Utf8(MString(name));
    return id;
  }
  static CComVariant Get(IDispatch* dispatch, const char16_t* name) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant value;
    EXPECT_EQ(dispatch->Invoke(Id(dispatch, name), IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                               &value, nullptr, nullptr),
              S_OK);
    return value;
  }
  static void Put(IDispatch* dispatch, const char16_t* name, CComVariant value) {
    // Automation wants the new value of a property put as a named argument with this id; one named
    // argument out of one in total is what the two counts below say.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    EXPECT_EQ(dispatch->Invoke(Id(dispatch, name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params,
                               nullptr, nullptr, nullptr),
              S_OK);
  }
};

TEST_F(FaroSettingsObjects, EachMeasurementTypeDiffersOnlyInItsThreeFlags) {
  // Scanning and probe are opposites in each row, and the mouse flag is set only for the two ready
  // types.
  const struct {
    ProfileSettingsType type;
    bool scanning, probe, mouse;
  } cases[] = {{LocaliserMeasurementSettingsForScanning, true, false, false},
               {LocaliserMeasurementSettingsForTactile, false, true, false},
               {LocaliserReadySettingsForScanning, true, false, true},
               {LocaliserReadySettingsForTactile, false, true, true}};
  for (const auto& c : cases) {
    CComPtr<IXmlBstrSerializable> object = Create(c.type);
    ASSERT_TRUE(object);
    // The first pass sees the values the factory set, the second the values left after the empty
    // document was read at the end of the first.
    for (int pass = 0; pass < 2; ++pass) {
      const MFaroMeasurementSettings settings = Measurement(object);
      EXPECT_EQ(settings.ScanningMode, c.scanning) << c.type << " pass " << pass;
      EXPECT_EQ(settings.EnableProbe, c.probe) << c.type << " pass " << pass;
      EXPECT_EQ(settings.MouseMode, c.mouse) << c.type << " pass " << pass;
      EXPECT_FALSE(settings.TriggerSettingsFromScanner.IsModified());
      // A new profile's empty document keeps the type's values.
      EXPECT_EQ(object->ReadXmlBstr(CComBSTR(u"")), S_OK);
    }
    // CComQIPtr is null when the object does not answer for the interface, so these lines check
    // which interfaces each kind of object offers: the measurement kinds take a trigger frequency,
    // the connection kind has the control-panel properties.
    EXPECT_TRUE(CComQIPtr<ITriggerReceiver>(object)) << c.type;
    EXPECT_TRUE(CComQIPtr<IFaroMeasurementSettings>(object)) << c.type;
    EXPECT_FALSE(CComQIPtr<IMFaroCPSettings>(object)) << c.type;
  }
  CComPtr<IXmlBstrSerializable> connection = Create(LocaliserConnectionSettings);
  EXPECT_TRUE(CComQIPtr<IMFaroConnectionSettings>(connection));
  EXPECT_TRUE(CComQIPtr<IMFaroCPSettings>(connection));
  EXPECT_FALSE(CComQIPtr<ITriggerReceiver>(connection));
}

TEST_F(FaroSettingsObjects, OtherTypesAndANullOutAreRefused) {
  ExpectRefused({257L, 258L, 0L, 515L}, LocaliserConnectionSettings);
}

TEST_F(FaroSettingsObjects, TheControlPanelPropertiesHaveTheirIdsAndDefaults) {
  CComQIPtr<IDispatch> dispatch(Create(LocaliserConnectionSettings));
  ASSERT_TRUE(dispatch);
  // The CComVariant constructor sets the type tag from its argument (bool gives VT_BOOL, LONG
  // gives VT_I4, double gives VT_R8), so each row fixes the property's automation type as well as
  // its default.
  const struct {
    const char16_t* name;
    DISPID id;
    CComVariant value;
  } cases[] = {{u"EnableMouseMove", 1001, CComVariant(false)},
               {u"MouseSensitivity", 1002, CComVariant(LONG(500))},
               {u"MouseFlipAxis", 1003, CComVariant(LONG(0))},
               {u"MouseBackButtonMode", 1004, CComVariant(LONG(0))},
               {u"EnableProbe", 1005, CComVariant(false)},
               {u"AuxProbeEnable", 1006, CComVariant(true)},
               {u"AuxProbeDebounce", 1007, CComVariant(LONG(1))},
               {u"AuxProbeMinAssertTime", 1008, CComVariant(0.1)},
               {u"EnableReferenceDlg", 1009, CComVariant(false)},
               {u"EnableErrorDlg", 1010, CComVariant(true)},
               {u"MachineMode", 1011, CComVariant(LONG(0))},
               {u"UnitScale", 1012, CComVariant(25.4)},
               {u"StressStopEnable", 1013, CComVariant(false)},
               {u"StressStopMultiplier", 1014, CComVariant(0.2)},
               {u"MaxEventUpdatesPerSecond", 1015, CComVariant(LONG(1000))}};
  for (const auto& c : cases) {
    // Clients bound early keep the numeric id rather than the name, so the numbers must stay as
    // they are.
    EXPECT_EQ(Id(dispatch, c.name), c.id) << Utf8(MString(c.name));
    const CComVariant value = Get(dispatch, c.name);
    EXPECT_TRUE(Same(value, c.value)) << Utf8(MString(c.name)) << " type " << value.vt;
  }
  CComQIPtr<IMFaroCPSettings> properties(dispatch);
  // The getters are called directly here, as a null result pointer is the point of the check.
  EXPECT_EQ(properties->get_MouseSensitivity(nullptr), E_POINTER);
  EXPECT_EQ(properties->get_EnableMouseMove(nullptr), E_POINTER);
}

TEST_F(FaroSettingsObjects, ThreePropertiesLiveOnlyInTheObject) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserConnectionSettings);
  CComQIPtr<IDispatch> dispatch(object);
  // Each value put here differs from the default, so the fresh object further down can tell a
  // stored property from one that was left out.
  Put(dispatch, u"EnableProbe", CComVariant(true));
  Put(dispatch, u"AuxProbeEnable", CComVariant(false));
  Put(dispatch, u"MachineMode", CComVariant(LONG(2)));
  Put(dispatch, u"MouseSensitivity", CComVariant(LONG(-5)));
  CComQIPtr<IMFaroCPSettings> properties(object);
  // The setter is given 1, not VARIANT_TRUE, which is -1; the getter must still answer with
  // VARIANT_TRUE.
  ASSERT_EQ(properties->put_EnableMouseMove(1), S_OK);
  VARIANT_BOOL move = VARIANT_FALSE;
  ASSERT_EQ(properties->get_EnableMouseMove(&move), S_OK);
  EXPECT_EQ(move, VARIANT_TRUE);
  EXPECT_TRUE(Same(Get(dispatch, u"EnableProbe"), CComVariant(true)));
  EXPECT_TRUE(Same(Get(dispatch, u"MachineMode"), CComVariant(LONG(2))));

  const std::string xml = Written(object);
  EXPECT_NE(xml.find("<QuorinFaroCPSettings>\n<Version type=\"uint\">1</Version>\n"
                     "<EnableMouseMove type=\"bool\">1</EnableMouseMove>\n"
                     "<MouseSensitivity type=\"int\">-5</MouseSensitivity>\n"),
            std::string::npos)
      << xml;
  // The search covers the whole document, so these names may not turn up in any of its sections.
  for (const char* absent : {"EnableProbe", "AuxProbeEnable", "MachineMode", "ProbeEnabled"}) {
    EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
  }
  const size_t order[] = {xml.find("<QuorinFaroCPSettings>"),
                          xml.find("<QuorinFaroServerConnectionSettings>"),
                          xml.find("<MButtonsStateHelperSettings>")};
  EXPECT_LT(order[0], order[1]);
  EXPECT_LT(order[1], order[2]);
  // npos is the largest size_t, so a missing last section would pass both comparisons above; a
  // missing first or second one already fails them.
  EXPECT_NE(order[2], std::string::npos);

  CComPtr<IXmlBstrSerializable> fresh = Create(LocaliserConnectionSettings);
  CComBSTR document;
  ASSERT_EQ(object->WriteXmlBstr(&document), S_OK);
  // The round trip brings over the two stored properties, -5 and true, while the other three show
  // the defaults of the new object: false, true and 0 instead of the true, false and 2 held by the
  // first one.
  ASSERT_EQ(fresh->ReadXmlBstr(document), S_OK);
  CComQIPtr<IDispatch> read(fresh);
  EXPECT_TRUE(Same(Get(read, u"MouseSensitivity"), CComVariant(LONG(-5))));
  EXPECT_TRUE(Same(Get(read, u"EnableMouseMove"), CComVariant(true)));
  EXPECT_TRUE(Same(Get(read, u"EnableProbe"), CComVariant(false)));
  EXPECT_TRUE(Same(Get(read, u"AuxProbeEnable"), CComVariant(true)));
  EXPECT_TRUE(Same(Get(read, u"MachineMode"), CComVariant(LONG(0))));
}

TEST_F(FaroSettingsObjects, AnOlderDocumentIsReadAndABadOneLeavesTheSettingsAsTheyWere) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForTactile);
  MString current;
  // The document carries the scanning flags, the object was made for tactile, so a successful read
  // visibly flips ScanningMode to true and EnableProbe to false.
  ASSERT_TRUE(
      MFaroMeasurementSettings(true, false).WriteXML(current, MFaroMeasurementSettings::kGroup));
  std::string text = Utf8(current);
  // Changes the first match only. The ASSERT leaves just the lambda, so after a missing text the
  // test is marked as failed but runs on.
  const auto replace = [&text](const std::string& from, const std::string& to) {
    ASSERT_NE(text.find(from), std::string::npos) << from << "\n" << text;
    text.replace(text.find(from), from.size(), to);
  };
  // Turns the current document into a version 1 one, which also holds the trigger settings as a
  // nested element with a version of its own.
  replace("<Version type=\"uint\">3</Version>\n",
          "<Version type=\"uint\">1</Version>\n<TriggerSettingsFromScanner>\n"
          "<Version type=\"uint\">3</Version>\n<ExpectedTriggerFrequency type=\"float\">"
          "5.000000000000000e+001</ExpectedTriggerFrequency>\n</TriggerSettingsFromScanner>\n");
  replace("<MouseMode type=\"bool\">0</MouseMode>\n", "");
  // Copying char by char into UTF-16 is enough because the document is plain ASCII.
  const std::u16string versionOne(text.begin(), text.end());
  ASSERT_EQ(object->ReadXmlBstr(CComBSTR(versionOne.c_str())), S_OK);
  MFaroMeasurementSettings settings = Measurement(object);
  EXPECT_TRUE(settings.ScanningMode);
  EXPECT_FALSE(settings.EnableProbe);
  EXPECT_FALSE(settings.MouseMode) << "the tactile type's value, absent from version 1";
  // Whatever version was read, the object writes version 3, without the nested trigger settings.
  const std::string written = Written(object);
  EXPECT_NE(written.find("<QuorinFaroMeasurementSettings>\n<Version type=\"uint\">3</Version>\n"
                         "<ScanningMode type=\"bool\">1</ScanningMode>\n"
                         "<EnableProbe type=\"bool\">0</EnableProbe>\n"
                         "<MouseMode type=\"bool\">0</MouseMode>\n"
                         "</QuorinFaroMeasurementSettings>"),
            std::string::npos)
      << written;

  std::string newer = written;
  // 22 is the length of the text up to and including the digit, so only the version number
  // changes, from 3 to 4, one above the version this code writes.
  newer.replace(newer.find("<Version type=\"uint\">3"), 22, "<Version type=\"uint\">4");
  const std::u16string wide(newer.begin(), newer.end());
  MString connection;
  ASSERT_TRUE(MFaroConnectionSettings().WriteXML(connection, MFaroConnectionSettings::kGroup));
  CComBSTR other;
  // AllocSysString returns a new string; Attach takes it over without a copy and frees it at the
  // end.
  other.Attach(connection.AllocSysString());
  for (const CComBSTR& bad : {CComBSTR(wide.c_str()), other, CComBSTR(u"not a document")}) {
    EXPECT_EQ(object->ReadXmlBstr(bad), E_FAIL);
    // A refused document must not leave some of its values behind, so the whole written text is
    // compared, not single flags.
    EXPECT_EQ(Written(object), written);
  }
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_POINTER);
}

TEST_F(FaroSettingsObjects, TheExpectedFrequencyMarksTheTriggerSettingsOnlyWhenItChanges) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserReadySettingsForScanning);
  CComQIPtr<ITriggerReceiver> receiver(object);
  ASSERT_TRUE(receiver);
  // Taken before any frequency is set, to compare with the text written at the end.
  const std::string before = Written(object);
  EXPECT_EQ(receiver->SetExpectedFrequency(0.0), S_OK);
  EXPECT_FALSE(Measurement(object).TriggerSettingsFromScanner.IsModified()) << "already 0";
  EXPECT_EQ(receiver->SetExpectedFrequency(50.0), S_OK);
  // Fetched anew after the call, since an earlier copy would not show the change from 0 to 50.
  const MFaroMeasurementSettings settings = Measurement(object);
  EXPECT_TRUE(settings.TriggerSettingsFromScanner.IsModified());
  EXPECT_DOUBLE_EQ(settings.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 50.0);
  EXPECT_EQ(Written(object), before) << "not part of the current document";
}

}  // namespace
