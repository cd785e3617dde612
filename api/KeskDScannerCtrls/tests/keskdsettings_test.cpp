// The line scanners' settings objects as the hardware configuration dialog and a localiser's
// configuration control use them: documents read, refused and written back, the trigger
// limits, and the scanner service's stored DLPC values merged into a new measurement object.
#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

// CreateInstance hands back an object with no reference yet; the CComPtr built from it takes the
// first one and so owns the object's lifetime.
template <class T>
CComPtr<CComObject<T>> NewObject() {
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  return CComPtr<CComObject<T>>(object);
}

MString Written(IXmlBstrSerializable* settings) {
  CComBSTR xml;
  EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
  return MString::FromBSTR(xml);
}

// A settings document holding group `tag` as write writes it.
template <class F>
CComBSTR Document(const TCHAR* tag, F write) {
  // The filer gets no reader and so can only write; ServerIP below sets one up the other way
  // round. The group must be closed before GetDocument is asked for the text.
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(filer.BeginGroup(tag));
  write(filer);
  EXPECT_TRUE(filer.EndGroup());
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return CComBSTR(static_cast<const TCHAR*>(text));
}

CComBSTR ConnectionDocument(const TCHAR* address) {
  return Document(_T("KeskDConnectionSettings"), [&](MFilerTagged& filer) {
    filer.WriteLong(_T("Version"), 1);
    filer.WriteString(_T("ServerIP"), address);
  });
}

// Finds the address by writing the object out and parsing the result, so each check also covers
// the written document.
MString ServerIP(IXmlBstrSerializable* settings) {
  CComBSTR xml;
  EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
  MInFilerTaggedXml reader(MString::FromBSTR(xml), _T("MFilerTaggedXml"));
  MFilerTagged filer(&reader, nullptr);
  MKeskDConnectionSettings read;
  // A value no test expects, so a Read that succeeds without setting the address cannot pass
  // unnoticed.
  read.SetServerIP(_T("unread"));
  EXPECT_TRUE(read.Read(filer, _T("KeskDConnectionSettings"), MKeskDConnectionSettings()));
  return read.GetServerIP();
}

class SettingsObjects : public testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

// Covers a good document, three refused ones and a null one, on the same object, so that each step
// starts from the state the one before it left.
TEST_F(SettingsObjects, TheConnectionObjectKeepsWhatItHadWhenADocumentDoesNotRead) {
  auto object = NewObject<CCoMKeskDConnSettings>();
  EXPECT_EQ(ServerIP(object), _T("192.168.1.70")) << "the default address";
  ASSERT_EQ(object->ReadXmlBstr(ConnectionDocument(_T("127.0.0.1"))), S_OK);
  EXPECT_EQ(ServerIP(object), _T("127.0.0.1"));

  // A bad address, a foreign element and a text that is no XML: refused, nothing half read.
  const CComBSTR refused[] = {ConnectionDocument(_T("127.0.0.300")),
                              Document(_T("OtherSettings"), [](MFilerTagged& f) {
                                f.WriteLong(_T("Version"), 1);
                              }),
                              CComBSTR(u"<MFilerTaggedXml><KeskDConnectionSettings>")};
  for (const CComBSTR& xml : refused) {
    EXPECT_EQ(object->ReadXmlBstr(xml), E_FAIL);
    EXPECT_EQ(ServerIP(object), _T("127.0.0.1"));
  }
  // Null is a valid request here and restores the defaults, unlike in the measurement object,
  // which answers it with E_FAIL and keeps its values.
  EXPECT_EQ(object->ReadXmlBstr(nullptr), S_OK) << "no document resets the settings";
  EXPECT_EQ(ServerIP(object), _T("192.168.1.70"));
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_INVALIDARG);
}

// Builds a document under the older element name and follows its values through a read, a write
// and a second read. A row delay of 17 stands out from the default of 8, so it can only have come
// from that document.
TEST_F(SettingsObjects, TheMeasurementObjectReadsTheLegacyElementAndWritesTheNewOne) {
  MKeskDMeasurementSettings legacy;
  legacy.RowDelay = 17;
  legacy.DLPC_TARGETINT = 42;
  const CComBSTR xml = Document(_T("KeskDMeasurementSettings"), [&](MFilerTagged& filer) {
    EXPECT_TRUE(legacy.WriteImpTagged(filer));
  });
  auto object = NewObject<CCoMKeskDMeasSettings>();
  ASSERT_EQ(object->ReadXmlBstr(xml), S_OK);
  const MString written = Written(object);
  // The tag is searched for without its closing bracket, so attributes on the element do not
  // matter. Find returns -1 when there is no match.
  EXPECT_NE(written.Find(_T("<ScanningMeasurementFacetSettings")), -1);
  MScanningMeasurementFacetSettings reread;
  ASSERT_TRUE(ReadScanningMeasurementFacetSettings(written, reread));
  EXPECT_EQ(reread.GetMeasurementSettings().RowDelay, 17u);
  EXPECT_EQ(reread.GetMeasurementSettings().DLPC_TARGETINT, 42);
  EXPECT_EQ(reread.GetMeasurementSettings().FrameDelay, 8u) << "a default stays";

  // No document, or one that does not read: refused, the settings as they were.
  EXPECT_EQ(object->ReadXmlBstr(nullptr), E_FAIL);
  EXPECT_EQ(object->ReadXmlBstr(CComBSTR(u"<MFilerTaggedXml/>")), E_FAIL);
  // Read straight from the object after both refusals: the 17 from the first document must still
  // be there.
  EXPECT_EQ(object->GetScanningSettings().GetMeasurementSettings().RowDelay, 17u);
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_INVALIDARG);
}

// The frequencies live in the object only, while the assert time and the edge belong to the
// settings that are written out. The second object, filled from the first one's document, shows
// which values travel.
TEST_F(SettingsObjects, TriggerLimitsGoIntoTheSettingsButTheFrequenciesAreNotPersisted) {
  auto object = NewObject<CCoMKeskDMeasSettings>();
  EXPECT_EQ(object->GetMaximumTriggerFrequency(), 77.0);
  EXPECT_EQ(object->GetMinimumTriggerFrequency(), 25.0);
  EXPECT_EQ(object->SetMaximumTriggerFrequency(120.0), S_OK);
  EXPECT_EQ(object->SetMinimumTriggerFrequency(10.0), S_OK);
  EXPECT_EQ(object->SetMinimumAssertTime_us(250), S_OK);
  EXPECT_EQ(object->SetActiveEdge(VARIANT_TRUE), S_OK);
  EXPECT_EQ(object->GetMaximumTriggerFrequency(), 120.0);
  EXPECT_EQ(object->GetMinimumTriggerFrequency(), 10.0);

  auto copy = NewObject<CCoMKeskDMeasSettings>();
  ASSERT_EQ(copy->ReadXmlBstr(CComBSTR(static_cast<const TCHAR*>(Written(object)))), S_OK);
  // The first object held 120 and 10 when it was written; the copy still answers its own starting
  // values of 77 and 25.
  EXPECT_EQ(copy->GetMaximumTriggerFrequency(), 77.0);
  EXPECT_EQ(copy->GetMinimumTriggerFrequency(), 25.0);
  const MTriggerSettingsForScanner& trigger =
      copy->GetScanningSettings().GetMeasurementSettings().GetTriggerSettings();
  EXPECT_EQ(trigger.GetMinTriggerAssertTime_us(), 250u);
  EXPECT_TRUE(trigger.GetPolarityActiveHigh());
}

// VARIANT_TRUE is -1, so comparing with it would take 1 and 0x4000 for false. The edge has to be
// tested against zero.
TEST_F(SettingsObjects, AnyNonZeroEdgeIsRising) {
  const struct {
    VARIANT_BOOL edge;
    bool rising;
  } cases[] = {{VARIANT_FALSE, false}, {1, true}, {VARIANT_TRUE, true}, {0x4000, true}};
  // One object serves all cases, so the false case comes first and the change to true at edge 1 is
  // visible. The later cases must not switch it back.
  auto object = NewObject<CCoMKeskDMeasSettings>();
  for (const auto& c : cases) {
    EXPECT_EQ(object->SetActiveEdge(c.edge), S_OK);
    EXPECT_EQ(object->GetScanningSettings()
                  .GetMeasurementSettings()
                  .GetTriggerSettings()
                  .GetPolarityActiveHigh(),
              c.rising)
        << c.edge;
  }
}

TEST_F(SettingsObjects, ErrorInformationIsOfferedForTheDocumentAndTriggerInterfaces) {
  auto object = NewObject<CCoMKeskDMeasSettings>();
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_IXmlBstrSerializable), S_OK);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_ITriggerSource), S_OK);
  // S_FALSE is a success code, so SUCCEEDED could not tell it from S_OK; the exact value has to be
  // compared.
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_ICoMKeskDMeasSettings), S_FALSE);
}

// Compares whole documents as text, so a new field, another order or another default shows up on
// either side. It needs a registry without stored DLPC values, because a new object merges those
// in.
TEST_F(SettingsObjects, WithoutStoredValuesANewMeasurementObjectHoldsTheBuiltInDefaults) {
  auto object = NewObject<CCoMKeskDMeasSettings>();
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  ASSERT_TRUE(MScanningMeasurementFacetSettings().Write(filer, _T("ScanningMeasurementFacetSettings")));
  MString defaults;
  ASSERT_TRUE(writer.GetDocument(&defaults));
  EXPECT_EQ(Written(object), defaults);
}

// Writes two values where the scanner service keeps its own, then only creates an object. No
// document is read, so whatever differs from the defaults was merged during creation.
TEST_F(SettingsObjects, StoredDlpcValuesMergeIntoANewMeasurementObject) {
  {
    // The inner block destroys the filer and the registry writer before the object that reads the
    // values is created.
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Control"));
    ASSERT_TRUE(registry.SetRootKey(1));
    MFilerTagged filer(nullptr, &registry);
    ASSERT_TRUE(filer.BeginGroup(_T("DLPC")));
    ASSERT_TRUE(filer.WriteLong(_T("Version"), 6));
    ASSERT_TRUE(filer.WriteByte(_T("DLPC_TARGETINT"), 99));
    ASSERT_TRUE(filer.WriteUShort(_T("DLPC_MAX_LP"), 2000));
    ASSERT_TRUE(filer.EndGroup());
  }
  auto object = NewObject<CCoMKeskDMeasSettings>();
  const MKeskDMeasurementSettings& merged = object->GetScanningSettings().GetMeasurementSettings();
  EXPECT_EQ(merged.DLPC_TARGETINT, 99);
  EXPECT_EQ(merged.DLPC_MAX_LP, 2000);
  EXPECT_EQ(merged.RowDelay, 8u) << "a value not stored keeps its default";
  // Belongs to the DLPC values as well but was not stored, so a partly filled group must not clear
  // the rest.
  EXPECT_EQ(merged.DLPC_OE_THRESHOLD, 250);
}

}  // namespace
