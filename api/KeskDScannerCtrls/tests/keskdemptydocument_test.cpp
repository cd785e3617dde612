// The line scanners' settings objects handed the document a profile keeps for an empty settings
// element (a root holding nothing): the connection object takes it as no document, its
// defaults; the measurement object refuses it, as it refuses no document.
#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"

namespace {

// Three spellings of a root without content: a start and end tag after an XML declaration, a
// self-closing tag, and a root holding nothing but white space.
const char16_t* const kEmptyDocuments[] = {
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml></MFilerTaggedXml>\n",
    u"<MFilerTaggedXml/>",
    u"<MFilerTaggedXml>\n  </MFilerTaggedXml>",
};

const char16_t kAddress[] =
    u"<MFilerTaggedXml><KeskDConnectionSettings><Version type=\"int\">1</Version>"
    u"<ServerIP type=\"string\">127.0.0.1</ServerIP></KeskDConnectionSettings></MFilerTaggedXml>";

template <class T>
CComPtr<CComObject<T>> Made() {
  // CreateInstance hands back an object without a reference; the CComPtr returned below takes the
  // first one and so owns it.
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  return CComPtr<CComObject<T>>(object);
}

// The address the object writes.
MString WrittenAddress(IXmlBstrSerializable* settings) {
  // The address is checked through the object's own output: the settings are written as XML and
  // parsed into a fresh settings value, so no accessor of the object is needed.
  CComBSTR xml;
  EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
  MInFilerTaggedXml reader(MString::FromBSTR(xml), _T("MFilerTaggedXml"));
  MFilerTagged filer(&reader, nullptr);
  MKeskDConnectionSettings read;
  EXPECT_TRUE(read.Read(filer, _T("KeskDConnectionSettings"), MKeskDConnectionSettings()));
  return read.GetServerIP();
}

class KeskDStoredEmptyDocument : public testing::Test {
 protected:
  // Balanced by TearDown, which runs after the test body's locals are gone, so the objects are
  // released while COM is still initialised.
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(KeskDStoredEmptyDocument, TheConnectionObjectReturnsToItsDefaultAddress) {
  auto object = Made<CCoMKeskDConnSettings>();
  for (const char16_t* empty : kEmptyDocuments) {
    // Loaded again in each round; otherwise the second and third documents would meet an object
    // already at its defaults and prove nothing.
    ASSERT_EQ(object->ReadXmlBstr(CComBSTR(kAddress)), S_OK);
    ASSERT_EQ(WrittenAddress(object), _T("127.0.0.1"));
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(empty)), S_OK);
    EXPECT_EQ(WrittenAddress(object), _T("192.168.1.70"));
  }
  ASSERT_EQ(object->ReadXmlBstr(CComBSTR(kAddress)), S_OK);
  // The refusal must also leave the object alone: the address loaded just before is still written
  // afterwards.
  EXPECT_EQ(object->ReadXmlBstr(CComBSTR(u"<MFilerTaggedXml>text</MFilerTaggedXml>")), E_FAIL)
      << "a root holding text is no empty document";
  EXPECT_EQ(WrittenAddress(object), _T("127.0.0.1"));
}

TEST_F(KeskDStoredEmptyDocument, TheMeasurementObjectRefusesItAndKeepsItsSettings) {
  auto object = Made<CCoMKeskDMeasSettings>();
  // A recognisable value set once before the loop. As it is not restored between rounds, a
  // document that changed it would show up at once.
  object->GetScanningSettings().GetMeasurementSettings().RowDelay = 23;
  for (const char16_t* empty : kEmptyDocuments) {
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(empty)), E_FAIL);
    EXPECT_EQ(object->GetScanningSettings().GetMeasurementSettings().RowDelay, 23u);
  }
}

}  // namespace
