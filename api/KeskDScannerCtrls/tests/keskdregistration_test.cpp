// The library as the hardware configuration dialog meets it: registered and unregistered, its
// components key entries per scanner family, and its family factories created by ProgID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace {

using Export = HRESULT (*)();

// Looks an export up by name at run time. A missing export gives E_NOTIMPL instead of a call
// through null, so a caller expecting S_OK reports an ordinary test failure.
HRESULT Call(HMODULE module, const char* name) {
  const auto f = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return f ? f() : E_NOTIMPL;
}

// Differs from an empty string on purpose: the AppID check needs "present but empty", the
// ThreadingModel check needs "not there".
constexpr char16_t kMissing[] = u"<missing>";

// A null name reads the key's default value. Only KEY_WOW64_64KEY is recognised in view; otherwise
// the process's own registry view is read. Any failure, including a value of another type or one
// too long for the 512 characters, comes back as kMissing.
std::u16string Text(HKEY root, const std::u16string& key, const char16_t* name, REGSAM view = 0) {
  char16_t text[512] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | (view == KEY_WOW64_64KEY ? RRF_SUBKEY_WOW6464KEY : 0),
                   nullptr, text, &size) != ERROR_SUCCESS) {
    return kMissing;
  }
  return text;
}

// The strings of a multi-string value, or none when it is missing.
std::vector<std::u16string> Strings(const std::u16string& key, const char16_t* name) {
  char16_t data[512] = {};
  DWORD size = sizeof(data), type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_MULTI_SZ | RRF_SUBKEY_WOW6464KEY,
                   &type, data, &size) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::u16string> strings;
  // The strings lie end to end, each with its terminator, and an empty one ends the list. The step
  // uses the string just appended: after "2002" p moves 5 characters, onto the ProgID.
  for (const char16_t* p = data; *p; p += strings.back().size() + 1) strings.emplace_back(p);
  return strings;
}

// Looks in the 64-bit view whatever the bitness of the test process. A key that cannot be opened
// for any reason counts as absent.
bool KeyExists(const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

// The number of values of a key.
DWORD ValueCount(const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    // A missing key counts the same as an empty one, so a caller expecting one or more values also
    // proves that the key exists.
    return 0;
  }
  DWORD values = 0;
  RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(opened);
  return values;
}

using Control = std::vector<std::u16string>;

// What registration must leave for one scanner family: the key name below kComponents, the ProgID
// stored as SettingsFactory, and the multi-string value of each control. The order in measurement
// matters, because position decides the value name: the first is Control1, the second Control2.
struct Family {
  const char16_t* key;
  const char16_t* factory;
  std::vector<Control> measurement;
  Control diagnostics;
};

// The expected table, built on the first call and shared by the tests. Only the two D families
// list a region control, so the others must have exactly one measurement value. A control added to
// the library's registration needs its row here, or the value counts no longer match.
const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {u"ScannerFamilies.CoMKeskDScanner.1", u"KeskDScannerCtrls.CoKeskDSettingsFactory.1",
       {{u"2004", u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"1007"},
        {u"2005", u"KeskDScannerCtrls.RoiSettingsCtrl.1", u"1008"}},
       {u"2002", u"KeskDScannerCtrls.DiagnosticsCtrl.1", u"1009"}},
      {u"ScannerFamilies.CoMKeskCScanner.1", u"KeskDScannerCtrls.CoKeskCSettingsFactory.1",
       {{u"2004", u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"1007"}},
       {u"2002", u"KeskDScannerCtrls.DiagnosticsCtrl.1", u"1009"}},
      {u"ScannerFamilies.CoMKeskDG2Scanner.1", u"KeskDScannerCtrls.CoKeskDG2SettingsFactory.1",
       {{u"2004", u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"1011"},
        {u"2005", u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", u"1008"}},
       {u"2002", u"KeskDScannerCtrls.DiagnosticsCtrl.1", u"1012"}},
      {u"ScannerFamilies.CoMKeskCG2Scanner.1", u"KeskDScannerCtrls.CoKeskCG2SettingsFactory.1",
       {{u"2004", u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"1011"}},
       {u"2002", u"KeskDScannerCtrls.DiagnosticsCtrl.1", u"1012"}},
      {u"ScannerFamilies.CoMVintaDScanner.1", u"KeskDScannerCtrls.CoVintaDSettingsFactory.1",
       {{u"2004", u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"1006"}},
       {u"2002", u"KeskDScannerCtrls.DiagnosticsCtrl.1", u"1002"}},
  };
  return families;
}

// An identifier for the refusal test; it must stay different from every class the library serves.
constexpr CLSID kUnknownClass = {0x0BADC0DE, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

const std::u16string kComponents = u"SOFTWARE\\Quorin\\API\\Components\\";

class Library : public testing::Test {
 protected:
  // Registration is repeated before each test, because some tests end by unregistering the library
  // and the next one needs the entries back. A failed ASSERT here keeps the test body from
  // running, so m_library is valid in every test.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_library = LoadLibraryA(QUORIN_KESKD_CTRLS_LIBRARY);
    ASSERT_NE(m_library, nullptr);
    ASSERT_EQ(Call(m_library, "DllRegisterServer"), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  HMODULE m_library = nullptr;
};

// Checks the entries after a first registration, then registers again over an altered entry, then
// unregisters. The order matters, since the stale value can only be planted in a key that
// registration has already made.
TEST_F(Library, EachFamilyGetsItsComponentsEntryAndUnregistrationRemovesOnlyThose) {
  for (const Family& family : Families()) {
    const std::u16string settings = kComponents + family.key + u"\\SettingsObject";
    SCOPED_TRACE(platform::Utf16ToUtf8(family.key));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, settings, nullptr, KEY_WOW64_64KEY), u"Scanner");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, settings, u"SettingsFactory", KEY_WOW64_64KEY),
              family.factory);
    const std::u16string measurement = settings + u"\\MeasurementControls";
    // The count catches surplus values that the loop below, which reads only the expected names,
    // would miss.
    EXPECT_EQ(ValueCount(measurement), family.measurement.size());
    for (size_t i = 0; i < family.measurement.size(); ++i) {
      // Value names count from one: i = 0 gives Control1. The single character is enough for nine
      // controls.
      const std::u16string name = u"Control" + std::u16string(1, char16_t(u'1' + i));
      EXPECT_EQ(Strings(measurement, name.c_str()), family.measurement[i]);
    }
    EXPECT_EQ(ValueCount(settings + u"\\DiagnosticsControls"), 1u);
    EXPECT_EQ(Strings(settings + u"\\DiagnosticsControls", u"Control1"), family.diagnostics);
    // These two groups must not exist at all; an empty key would fail the check too.
    EXPECT_FALSE(KeyExists(settings + u"\\MeasurementForScanningControls"));
    EXPECT_FALSE(KeyExists(settings + u"\\MeasurementForTactileControls"));
  }

  // A stale value of an earlier registration goes with the entry it was in.
  const std::u16string stale = kComponents + u"ScannerFamilies.CoMKeskCScanner.1\\SettingsObject\\MeasurementControls";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, stale.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // The written \0 and the literal's own terminator form the double null that ends a multi-string.
  // sizeof counts both: 6 characters, 12 bytes.
  const char16_t junk[] = u"junk\0";
  // Control9 is a name registration does not write, so overwriting values alone could not make it
  // disappear.
  RegSetValueExW(key, u"Control9", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(junk), sizeof(junk));
  RegCloseKey(key);
  ASSERT_EQ(Call(m_library, "DllRegisterServer"), S_OK);
  // This family has one measurement control. A count of 2 would mean that registration wrote into
  // the old key instead of replacing it.
  EXPECT_EQ(ValueCount(stale), 1u);

  ASSERT_EQ(Call(m_library, "DllUnregisterServer"), S_OK);
  for (const Family& family : Families()) EXPECT_FALSE(KeyExists(kComponents + family.key));
  // The Components key above the families has to survive, so unregistration may delete the family
  // keys but not their parent.
  EXPECT_TRUE(KeyExists(u"SOFTWARE\\Quorin\\API\\Components"));
}

// Follows the links a client follows: from ProgID to CLSID, and from there to the description,
// type library and AppID. Everything is read through HKEY_CLASSES_ROOT in the process's own view.
TEST_F(Library, TheSettingsClassesAreRegisteredWithoutThreadingModelAndWithAnEmptyAppId) {
  const struct {
    const char16_t *progId, *clsid, *description;
  } rows[] = {
      {u"KeskDScannerCtrls.CoMKeskDMeasSettings.1", u"{B5EFA539-C2A3-4A75-A0C4-D129410757CC}",
       u"CoMKeskDMeasSettings Class"},
      {u"KeskDScannerCtrls.CoMKeskDConnSettings.1", u"{BF6A5597-B04E-4B8D-9DC7-75B0D9C81245}",
       u"CoMKeskDConnSettings Class"},
      {u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", u"{23CD5912-7F2B-4E1F-A33C-AC6CE892F13D}",
       u"CoKeskDSettingsFactory Class"},
      {u"KeskDScannerCtrls.CoVintaDSettingsFactory.1", u"{35D73D8B-151F-4BCD-B89A-0B6B21F13ABC}",
       u"CoVintaDSettingsFactory Class"},
  };
  const std::u16string appId = u"{DE128024-7CB7-4807-BE25-394A628BC2E6}";
  for (const auto& row : rows) {
    const std::u16string key = std::u16string(u"CLSID\\") + row.clsid;
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, std::u16string(row.progId) + u"\\CLSID", nullptr), row.clsid);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, nullptr), row.description);
    // The value must be there and be empty; a missing value would read as kMissing and fail.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, u"AppID"), u"");
    // Without a ThreadingModel COM creates the objects in the process's main single-threaded
    // apartment, so adding one would change the thread they run on.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel"), kMissing);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr),
              u"{DC50F930-FE14-4909-96AD-824A0426A1B7}");
  }
  // The AppID is registered both ways: the identifier's key gives the name, and the DLL name's key
  // gives the identifier.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"AppID\\" + appId, nullptr), u"KeskDScannerCtrls");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"AppID\\KeskDScannerCtrls.DLL", u"AppID"), appId);
  ASSERT_EQ(Call(m_library, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"AppID\\" + appId, nullptr), kMissing);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, std::u16string(rows[0].progId) + u"\\CLSID", nullptr), kMissing);
}

// Creates each factory as a client would, from the ProgID in the table, and asks it for both
// supported types and then for three it must refuse.
TEST_F(Library, EveryFamilyFactoryMakesTheTwoScannerSettingsObjectsOnly) {
  for (const Family& family : Families()) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(family.factory, &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    CComPtr<IXmlBstrSerializable> connection, measurement;
    ASSERT_EQ(factory->CreateSettingsObject(ScannerConnectionSettings, &connection), S_OK);
    ASSERT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &measurement), S_OK);
    CComPtr<IUnknown> own;
    EXPECT_EQ(connection->QueryInterface(IID_ICoMKeskDConnSettings, reinterpret_cast<void**>(&own)), S_OK);
    // Emptied before it is reused, so the reference from the first query is given back and the
    // second query fills a null pointer.
    own.Release();
    EXPECT_EQ(measurement->QueryInterface(IID_ITriggerSource, reinterpret_cast<void**>(&own)), S_OK);
    for (ProfileSettingsType other : {LocaliserConnectionSettings, static_cast<ProfileSettingsType>(528),
                                      static_cast<ProfileSettingsType>(259)}) {
      // A marker address that is never dereferenced. It shows that a refused type leaves the
      // output pointer as it was, not even set to null, so a caller must initialise its pointer
      // and check the result.
      IXmlBstrSerializable* untouched = reinterpret_cast<IXmlBstrSerializable*>(0x1234);
      EXPECT_EQ(factory->CreateSettingsObject(other, &untouched), E_INVALIDARG);
      EXPECT_EQ(untouched, reinterpret_cast<IXmlBstrSerializable*>(0x1234));
    }
  }
}

TEST_F(Library, AClassTheLibraryDoesNotServeIsRefused) {
  // Calls the export directly instead of CoCreateInstance, which would fail on the unregistered
  // class before the library was asked.
  const auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void (*)()>(GetProcAddress(m_library, "DllGetClassObject")));
  ASSERT_NE(get, nullptr);
  void* object = nullptr;
  EXPECT_EQ(get(kUnknownClass, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
