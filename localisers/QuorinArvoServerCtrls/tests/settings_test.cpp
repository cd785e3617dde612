// The Arvo settings objects made by the library's factory per settings type, their documents
// (empty, of another kind, of an unknown version), the expected frequency, and the static
// file's trigger limits handed to the scanner's measurement settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "framework/controls/testing/settingsobjects.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using testtext::Utf8;
using apiclient::Document;

// Has the factory make one settings object per profile settings type, drives it through its COM
// interfaces (XML text, trigger receiver, dispatch) and reads the result back from the C++ struct
// behind it. A second fixture puts a recording scanner object into a settings object map and hands
// the map to the diagnostics page, so the recorder shows which trigger limits the page took from
// the static file. Those tests share one file on disk, so set-up and tear-down both remove it.
class ArvoSettingsObjects : public controls_test::SettingsObjectsTest<CCoMArvoSettingsFactory> {
 protected:
  // The cast is unchecked, so pass only objects made for one of the four measurement or ready
  // types, not the connection type. The settings come back as a copy: call again after each change
  // to see it.
  static MArvoMeasurementSettings Measurement(IXmlBstrSerializable* object) {
    return static_cast<CCoMArvoMeasurementSettings*>(object)->GetSettings();
  }
};

TEST_F(ArvoSettingsObjects, EachMeasurementTypeGetsItsTriggerSourceAndFlags) {
  // The flags follow two independent rules: probe changes are detected for the tactile types, and
  // interruption is allowed for the ready types. Tactile ready therefore has both, and scanning
  // measurement has neither.
  const struct {
    ProfileSettingsType type;
    const char* source;
    bool detectProbeChanges, allowInterruption;
  } cases[] = {{LocaliserMeasurementSettingsForScanning, "external", false, false},
               {LocaliserMeasurementSettingsForTactile, "button", true, false},
               {LocaliserReadySettingsForScanning, "none", false, true},
               {LocaliserReadySettingsForTactile, "none", true, true}};
  for (const auto& c : cases) {
    CComPtr<IXmlBstrSerializable> object = Create(c.type);
    ASSERT_TRUE(object);
    const MArvoMeasurementSettings settings = Measurement(object);
    EXPECT_EQ(Utf8(settings.TriggerSource), c.source) << c.type;
    EXPECT_EQ(settings.DetectProbeChanges, c.detectProbeChanges) << c.type;
    EXPECT_EQ(settings.AllowInterruption, c.allowInterruption) << c.type;
    EXPECT_EQ(settings.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 0.0) << c.type;
    // CComQIPtr is null when QueryInterface refuses, so these lines test which interfaces the
    // object offers.
    EXPECT_TRUE(CComQIPtr<ITriggerReceiver>(object)) << c.type;
    EXPECT_TRUE(CComQIPtr<IArvoMeasurementSettings>(object)) << c.type;
  }
  CComPtr<IXmlBstrSerializable> connection = Create(LocaliserConnectionSettings);
  EXPECT_TRUE(CComQIPtr<IArvoConnectionSettings>(connection));
  EXPECT_FALSE(CComQIPtr<ITriggerReceiver>(connection));
}

TEST_F(ArvoSettingsObjects, OtherTypesAndANullOutAreRefused) {
  // The listed numbers are types the factory has to refuse. The last argument is a type it does
  // serve, so the type is no reason for refusing that one.
  ExpectRefused({257L, 258L, 0L, 515L}, LocaliserConnectionSettings);
}

TEST_F(ArvoSettingsObjects, AnEmptyDocumentLeavesTheValuesAsTheyAre) {
  // Made for the tactile measurement: "button", unlike the settings' own "none".
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForTactile);
  // A null BSTR and a BSTR of length zero both stand for an empty string in COM, so both are
  // tried. The loop borrows the second from this variable, which must outlive it.
  const CComBSTR emptyText(u"");
  for (BSTR empty : {static_cast<BSTR>(nullptr), static_cast<BSTR>(emptyText)}) {
    EXPECT_EQ(object->ReadXmlBstr(empty), S_OK);
    EXPECT_EQ(Utf8(Measurement(object).TriggerSource), "button");
  }
  // Each value differs from what the tactile type starts with (button, true, false, 0), so a
  // fall-back to the starting values would show in every field checked below.
  MArvoMeasurementSettings stored;
  stored.TriggerSource = _T("external");
  stored.DetectProbeChanges = false;
  stored.AllowInterruption = true;
  stored.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(40.0);
  ASSERT_EQ(object->ReadXmlBstr(Document(stored)), S_OK);
  EXPECT_EQ(object->ReadXmlBstr(emptyText), S_OK);
  const MArvoMeasurementSettings kept = Measurement(object);
  EXPECT_EQ(Utf8(kept.TriggerSource), "external");
  EXPECT_FALSE(kept.DetectProbeChanges);
  EXPECT_TRUE(kept.AllowInterruption);
  EXPECT_DOUBLE_EQ(kept.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 40.0);

  MArvoConnectionSettings connection;
  connection.ButtonsStateHelperSettings.LongPressDuration_ms = 77;
  CComPtr<IXmlBstrSerializable> connectionObject = Create(LocaliserConnectionSettings);
  ASSERT_EQ(connectionObject->ReadXmlBstr(Document(connection)), S_OK);
  EXPECT_EQ(connectionObject->ReadXmlBstr(nullptr), S_OK);
  // The inner cast takes the raw interface pointer out of the smart pointer; the outer one goes
  // down to the connection class, which is right only because the object was made for the
  // connection type.
  EXPECT_EQ(static_cast<CCoMArvoConnectionSettings*>(static_cast<IXmlBstrSerializable*>(
                connectionObject))
                ->GetSettings()
                .ButtonsStateHelperSettings.LongPressDuration_ms,
            77u);
}

TEST_F(ArvoSettingsObjects, ADocumentThatDoesNotReadLeavesTheSettingsAsTheyWere) {
  // The scanning type starts with "external" while the struct's own default is "none", so a failed
  // read that reset the settings would be noticed.
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForScanning);
  MString newer;
  ASSERT_TRUE(MArvoMeasurementSettings().WriteXML(newer, MArvoMeasurementSettings::kGroup));
  std::string text = Utf8(newer);
  // Must match the written text exactly. When the settings' version is raised, the assertion below
  // stops the test before replace is called with a position that was not found.
  const std::string version = "<Version type=\"uint\">3</Version>";
  ASSERT_NE(text.find(version), std::string::npos) << text;
  text.replace(text.find(version), version.size(), "<Version type=\"uint\">4</Version>");
  // Widens byte by byte, which is right only while the document is plain ASCII.
  const std::u16string wide(text.begin(), text.end());
  // Three ways to fail: a version one above the current, a well-formed document of the connection
  // settings, and text that is no XML. The same object takes all three in turn, so each must leave
  // it intact for the next.
  for (const CComBSTR& bad : {CComBSTR(wide.c_str()), Document(MArvoConnectionSettings()),
                              CComBSTR(u"not a document")}) {
    EXPECT_EQ(object->ReadXmlBstr(bad), E_FAIL);
    EXPECT_EQ(Utf8(Measurement(object).TriggerSource), "external");
  }

  CComBSTR written;
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_POINTER);
  ASSERT_EQ(object->WriteXmlBstr(&written), S_OK);
  const std::u16string document(written, SysStringLen(written));
  const auto element = document.find(u"<QuorinArvoMeasurementSettings>");
  ASSERT_NE(element, std::u16string::npos);
  // Searching from one past the element's own bracket finds its first child. The two positions are
  // equal only if that child is Version.
  EXPECT_EQ(document.find(u"<Version", element), document.find(u"<", element + 1))
      << "Version first";
  // Taking the address of a CComBSTR does not free the text it holds, so it is emptied before it
  // is used as an out parameter again.
  written.Empty();
  ASSERT_EQ(Create(LocaliserConnectionSettings)->WriteXmlBstr(&written), S_OK);
  EXPECT_NE(std::u16string(written, SysStringLen(written)).find(u"<QuorinArvoConnectionSettings>"),
            std::u16string::npos);
}

TEST_F(ArvoSettingsObjects, TheExpectedFrequencyReachesTheTriggerSettingsByDispatchToo) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForScanning);
  CComQIPtr<ITriggerReceiver> receiver(object);
  ASSERT_TRUE(receiver);
  // Setting the value already held must not mark the settings as modified; the change to 50 below
  // must.
  EXPECT_EQ(receiver->SetExpectedFrequency(0.0), S_OK);
  EXPECT_FALSE(Measurement(object).TriggerSettingsFromScanner.IsModified()) << "already 0";
  EXPECT_EQ(receiver->SetExpectedFrequency(50.0), S_OK);
  EXPECT_TRUE(Measurement(object).TriggerSettingsFromScanner.IsModified());
  EXPECT_DOUBLE_EQ(Measurement(object).TriggerSettingsFromScanner.GetExpectedTriggerFrequency(),
                   50.0);

  // The same method as a late-bound caller reaches it: one unnamed VT_R8 argument. 62.5 differs
  // from the 50 set before, so the value can only have come through Invoke.
  CComQIPtr<IDispatch> dispatch(object);
  ASSERT_TRUE(dispatch);
  VARIANT frequency;
  VariantInit(&frequency);
  frequency.vt = VT_R8;
  frequency.dblVal = 62.5;
  DISPPARAMS params{&frequency, nullptr, 1, 0};
  EXPECT_EQ(dispatch->Invoke(DISPID_TriggerReceiver_SetExpectedFrequency, IID_NULL, 0,
                             DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_DOUBLE_EQ(Measurement(object).TriggerSettingsFromScanner.GetExpectedTriggerFrequency(),
                   62.5);
}

// The scanner's measurement settings as the page sees them: what each of the four calls set.
class TriggerRecorder : public CComObjectRootEx<CComMultiThreadModel>,
                        public IDispatchImpl<TriggerRecorder, ITriggerSource>,
                        public IXmlBstrSerializable {
 public:
  // Both interfaces are needed: the map is given the object as IXmlBstrSerializable, while the
  // limits arrive through ITriggerSource.
  BEGIN_COM_MAP(TriggerRecorder)
    COM_INTERFACE_ENTRY(ITriggerSource)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(TriggerRecorder, ITriggerSource)
  END_DISPATCH_MAP()

  HRESULT ReadXmlBstr(BSTR) override { return S_OK; }
  HRESULT WriteXmlBstr(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetActiveEdge(VARIANT_BOOL rising) override {
    activeEdge = rising;
    return S_OK;
  }
  HRESULT SetMaximumTriggerFrequency(double frequency) override {
    maximum = frequency;
    return S_OK;
  }
  HRESULT SetMinimumTriggerFrequency(double frequency) override {
    minimum = frequency;
    return S_OK;
  }
  HRESULT SetMinimumAssertTime_us(ULONG time) override {
    assertTime = time;
    return S_OK;
  }

  // Start values that no hand-over test expects, so a call that was not made shows. 7 is neither
  // VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
  VARIANT_BOOL activeEdge = 7;
  double maximum = -1, minimum = -1;
  ULONG assertTime = 0;
};

// The page's hand-over, with the static file in the common application data folder.
class ArvoTriggerLimits : public ::testing::Test {
 protected:
  // Makes the folder again, which one test deletes, and removes the file, so each test starts with
  // a folder and no static file.
  void SetUp() override {
    folder = platform::MapPath(Utf8(cArvoStaticSettings::GetDefaultSettingsFolder()));
    std::filesystem::create_directories(folder);
    path = platform::MapPath(Utf8(cArvoStaticSettings::GetDefaultFilePath()));
    std::filesystem::remove(path);
    CComObject<CCoMSettingsObjectMap>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&made), S_OK);
    map = made;
    CComObject<TriggerRecorder>* scanner = nullptr;
    // CreateInstance returns an object with no reference counted; the assignment to
    // scannerSettings takes the first one. The raw recorder pointer is valid only while that
    // reference or the map's is held.
    ASSERT_EQ(CComObject<TriggerRecorder>::CreateInstance(&scanner), S_OK);
    scannerSettings = static_cast<IXmlBstrSerializable*>(scanner);
    recorder = scanner;
    ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, scannerSettings), S_OK);
  }
  // Removing a path that does not exist is no error, so this also works after the test that
  // deletes the folder.
  void TearDown() override { std::filesystem::remove(path); }

  std::string folder, path;
  CComPtr<IProfileSettingsObjectMap> map;
  CComPtr<IXmlBstrSerializable> scannerSettings;
  TriggerRecorder* recorder = nullptr;
  cArvoDiagnostics page;
};

TEST_F(ArvoTriggerLimits, TheFilesTriggeringValuesAreHandedOver) {
  cArvoStaticSettings file;
  // All four values differ from the defaults (1000, false, 55, 20), so they must come from the
  // file. The width arrives as the minimum assert time, the active state as the active edge.
  file.ArvoTriggering.TriggerWidth_us = 250;
  file.ArvoTriggering.TriggerActiveState = true;
  file.ArvoTriggering.MaxTriggerFrequency = 40.0;
  file.ArvoTriggering.MinTriggerFrequency = 12.5;
  file.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  EXPECT_EQ(recorder->activeEdge, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(recorder->maximum, 40.0);
  EXPECT_DOUBLE_EQ(recorder->minimum, 12.5);
  EXPECT_EQ(recorder->assertTime, 250u);
}

TEST_F(ArvoTriggerLimits, AMissingFileIsWrittenWithTheDefaultsThatAreHandedOver) {
  // The hand-over itself writes the missing file, as SetUp left none.
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(recorder->activeEdge, VARIANT_FALSE);
  EXPECT_DOUBLE_EQ(recorder->maximum, 55.0);
  EXPECT_DOUBLE_EQ(recorder->minimum, 20.0);
  EXPECT_EQ(recorder->assertTime, 1000u);

  // A map without scanner settings: the page must report the failed lookup.
  CComObject<CCoMSettingsObjectMap>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&empty), S_OK);
  CComPtr<IProfileSettingsObjectMap> hold(empty);
  EXPECT_EQ(page.SetSettingsObjectMap(empty), E_FAIL) << "the map's failure";
}

TEST_F(ArvoTriggerLimits, AMissingFolderIsNotMadeAndNothingIsHandedOver) {
  // Only the file may be created on demand, not its folder. The maximum still at -1 shows that the
  // recorder was not called for it.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(page.SetSettingsObjectMap(map), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(recorder->maximum, -1.0);
}

}  // namespace
