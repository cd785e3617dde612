// The scanner-family library registers each family's ProgIDs against the family's driver id,
// puts all but Brio-D into the scanner-family category, removes what it wrote, and serves its
// classes only under their coclass identifiers.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "scanserver/ScannerFamilies/scannerfamilies.h"

namespace {

// The deliverable library is not built in the fuzzing tree.
#ifdef QUORIN_SCANNER_FAMILIES_LIBRARY
using Export = HRESULT (*)();
using GetClassObjectExport = HRESULT (*)(REFCLSID, REFIID, void**);

// A missing export comes through the casts as a null pointer, which is what the checks in SetUp
// rely on.
template <class Function>
Function LibraryExport(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Every failure, be it a missing key, a missing value, a type other than REG_SZ or a text too long
// for the buffer, gives the marker "<missing>". A comparison then fails with a readable text, and
// the test goes on to the remaining entries.
std::u16string ClassValue(const std::u16string& key, const char16_t* name = u"") {
  char16_t text[512] = {};
  // The size counts bytes, not characters: 512 char16_t units are 1024 bytes, enough for 511
  // characters and the terminator.
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return text;
}

// Any failure to open the key counts as absence, not just a key that was not found.
bool ClassKeyExists(const std::u16string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

// The families as their scanner profiles name them, written out independently of the library.
struct ExpectedFamily {
  const char16_t* progId;
  // Compared as text with what the registry holds, so the case of its letters counts.
  const char16_t* driverId;
  const char16_t* displayName;
  bool inCategory;
};
// Both loops of the registration test run over this table, so a family without a row here is not
// checked. Repeating the values, rather than reading the family records, makes an accidental
// change of a record show up as a failure.
const ExpectedFamily kExpected[] = {
    {u"ScannerFamilies.CoMKeskDScanner", u"{253AA646-9108-4BBB-8355-7E6CC7E239B9}",
     u"KeskD Scanner", true},
    {u"ScannerFamilies.CoMVintaDScanner", u"{035B47AB-E4F9-4956-96CB-AC8D0F124189}",
     u"Vinta-D Scanner", true},
    {u"ScannerFamilies.CoMBriodScanner", u"{23B720B3-D6FD-45C5-95ED-4BB00B641A9B}",
     u"Brio-D Scanner", false},
    {u"ScannerFamilies.CoMKeskDG2Scanner", u"{7E1AF876-2841-4816-9E89-046522B24197}",
     u"KeskDx Scanner", true},
    {u"ScannerFamilies.CoMNullScanner", u"{FEC5FDB7-D365-4BA6-949D-16973044B11F}",
     u"No Scanner", true},
    {u"ScannerFamilies.CoMKeskCScanner", u"{C31FE614-5D2A-47d6-A51B-6693B728DCEC}",
     u"KeskC Scanner", true},
    {u"ScannerFamilies.CoMKeskCG2Scanner", u"{503B0642-5E6E-4caf-BC81-51EAD9A30956}",
     u"KeskCx Scanner", true},
};
const char16_t kCategory[] = u"{B32CA415-6C69-4efc-9658-F26479C2B0D8}";
const char16_t kAppId[] = u"{C449DF25-6097-4B26-B17C-E540E2BC6F3F}";
const char16_t kLibraryId[] = u"{9A93957F-BB7C-34D1-80DB-AAE59DAED45A}";

// Loads the built library anew for each test and reaches it through its exported functions, as a
// COM client or a registration tool would.
class ScannerFamiliesLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    module_ = LoadLibraryA(QUORIN_SCANNER_FAMILIES_LIBRARY);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can call the
    // three function pointers without checking them. TearDown still runs and balances
    // CoInitializeEx.
    ASSERT_NE(module_, nullptr);
    registerServer_ = LibraryExport<Export>(module_, "DllRegisterServer");
    unregisterServer_ = LibraryExport<Export>(module_, "DllUnregisterServer");
    getClassObject_ = LibraryExport<GetClassObjectExport>(module_, "DllGetClassObject");
    ASSERT_NE(registerServer_, nullptr);
    ASSERT_NE(unregisterServer_, nullptr);
    ASSERT_NE(getClassObject_, nullptr);
  }
  void TearDown() override { CoUninitialize(); }

  HMODULE module_ = nullptr;
  Export registerServer_ = nullptr;
  Export unregisterServer_ = nullptr;
  GetClassObjectExport getClassObject_ = nullptr;
};

TEST_F(ScannerFamiliesLibrary, RegistersEachFamilyUnderItsDriverIdAndRemovesItAgain) {
  // Registering twice leaves the same entries as registering once.
  ASSERT_EQ(registerServer_(), S_OK);
  ASSERT_EQ(registerServer_(), S_OK);
  for (const ExpectedFamily& family : kExpected) {
    // Labels each failure with its family. Copying the UTF-16 units one by one into a narrow
    // string works because the ProgIDs are plain ASCII.
    SCOPED_TRACE(std::string(family.progId, family.progId + std::char_traits<char16_t>::length(
                                                                  family.progId)));
    const std::u16string progId = family.progId;
    const std::u16string current = progId + u".1";
    // The class key carries the driver id, not the coclass identifier: for KeskD it is
    // CLSID\{253AA646-9108-4BBB-8355-7E6CC7E239B9}.
    const std::u16string classKey = std::u16string(u"CLSID\\") + family.driverId;
    EXPECT_EQ(ClassValue(current), family.displayName);
    EXPECT_EQ(ClassValue(current + u"\\CLSID"), family.driverId);  // spelt as given
    EXPECT_EQ(ClassValue(progId + u"\\CLSID"), family.driverId);
    EXPECT_EQ(ClassValue(progId + u"\\CurVer"), current);
    EXPECT_EQ(ClassValue(classKey), family.displayName);
    EXPECT_EQ(ClassValue(classKey, u"AppID"), kAppId);
    EXPECT_EQ(ClassValue(classKey + u"\\ProgID"), current);
    EXPECT_EQ(ClassValue(classKey + u"\\VersionIndependentProgID"), progId);
    EXPECT_EQ(ClassValue(classKey + u"\\InprocServer32", u"ThreadingModel"), u"Free");
    // Only the presence of the library path is checked, since its value depends on where the
    // library was built.
    EXPECT_NE(ClassValue(classKey + u"\\InprocServer32"), u"<missing>");
    EXPECT_EQ(ClassValue(classKey + u"\\TypeLib"), kLibraryId);
    // Comparing with the flag tests both directions: the category key must exist for six families
    // and must be absent for Brio-D.
    EXPECT_EQ(ClassKeyExists(classKey + u"\\Implemented Categories\\" + kCategory),
              family.inCategory);

    CLSID clsid{};
    // Resolves the ProgID through the entries just written. The result is compared as a binary
    // GUID, so here, unlike in the text checks above, the spelling of the driver id plays no part.
    ASSERT_EQ(CLSIDFromProgID(family.progId, &clsid), S_OK);
    CLSID driver{};
    ASSERT_EQ(CLSIDFromString(family.driverId, &driver), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, driver));
    // The driver id is registered, but no class object stands behind it.
    CComPtr<IUnknown> object;
    EXPECT_EQ(getClassObject_(driver, IID_IClassFactory, reinterpret_cast<void**>(&object)),
              CLASS_E_CLASSNOTAVAILABLE);
  }
  // The entries from here on belong to the library as a whole and exist once, hence outside the
  // loop.
  EXPECT_EQ(ClassValue(std::u16string(u"AppID\\") + kAppId), u"ScannerFamilies");
  EXPECT_EQ(ClassValue(u"AppID\\ScannerFamilies.DLL", u"AppID"), kAppId);
  EXPECT_EQ(ClassValue(std::u16string(u"TypeLib\\") + kLibraryId + u"\\1.0"),
            u"ScannerFamiliesLib");
  EXPECT_EQ(ClassValue(u"Interface\\{6824B267-F9B3-3BCB-9CEC-850C189A4857}\\TypeLib"),
            kLibraryId);

  // A single call has to undo both registrations; entries are not counted per registration.
  ASSERT_EQ(unregisterServer_(), S_OK);
  for (const ExpectedFamily& family : kExpected) {
    const std::u16string progId = family.progId;
    // Checking the top key is enough, because no subkey can outlive its parent.
    EXPECT_FALSE(ClassKeyExists(progId));
    EXPECT_FALSE(ClassKeyExists(progId + u".1"));
    EXPECT_FALSE(ClassKeyExists(std::u16string(u"CLSID\\") + family.driverId));
  }
  EXPECT_FALSE(ClassKeyExists(std::u16string(u"AppID\\") + kAppId));
  EXPECT_FALSE(ClassKeyExists(std::u16string(u"TypeLib\\") + kLibraryId));
  EXPECT_FALSE(ClassKeyExists(u"Interface\\{6824B267-F9B3-3BCB-9CEC-850C189A4857}"));
  // The shared parents stay.
  EXPECT_TRUE(ClassKeyExists(u"CLSID"));
  EXPECT_TRUE(ClassKeyExists(u"AppID"));
}

// Runs without registering anything: the class objects come straight from DllGetClassObject, so
// serving them must not depend on registry entries. The selection includes KeskD and KeskC, which
// share their interfaces, and Brio-D, which is outside the category.
TEST_F(ScannerFamiliesLibrary, ServesEachClassUnderItsCoclassIdWithAConnectionPoint) {
  // The class identifiers are written out as numbers, so a changed constant in the header is
  // noticed; the interface and event identifiers are taken from the header.
  const struct {
    CLSID clsid;
    IID defaultInterface;
    IID events;
  } classes[] = {
      {{0x5DDB9105, 0x74C8, 0x3CF2, {0x85, 0x10, 0x3D, 0x75, 0xAA, 0x0C, 0x30, 0xEC}},
       IID_ICoMKeskDScanner,
       DIID__ICoMKeskDScannerEvents},
      {{0xABDF07EC, 0x22A6, 0x4A0A, {0xAD, 0xB5, 0xEA, 0xCA, 0x3C, 0x98, 0xBB, 0xB8}},
       IID_ICoMKeskDScanner,
       DIID__ICoMKeskDScannerEvents},
      {{0xFE8E27EB, 0xD149, 0x3783, {0xA1, 0x18, 0x58, 0x0C, 0x43, 0xAD, 0xDD, 0xAF}},
       IID_ICoMBriodScanner,
       DIID__ICoMBriodScannerEvents},
      {{0x71CD8B90, 0x1407, 0x3DB9, {0xB8, 0x2C, 0x2C, 0x7C, 0x09, 0x6C, 0x9B, 0x11}},
       IID_ICoMNullScanner,
       DIID__ICoMNullScannerEvents},
  };
  for (const auto& c : classes) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, c.defaultInterface,
                                      reinterpret_cast<void**>(&object)),
              S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(c.events, &point), S_OK);
    CComPtr<IUnknown> unsupported;
    // The default interfaces derive from IUnknown alone, so a request for IDispatch has to be
    // refused.
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unsupported)),
              E_NOINTERFACE);
  }
}
#endif

}  // namespace
