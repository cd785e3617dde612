// The library's class keys as a client's COM reads them after registration: every settings
// class and factory with both ProgIDs, every control as an apartment control with its type name,
// misc status, toolbox bitmap and type library; its class objects for both kinds of class, and
// whether it may be unloaded while an object of it lives; registration and unregistration that
// stop at their first step when the machine's keys may not be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace {

// Tells a missing value from an empty one: the settings classes' AppID is expected to be there and
// empty.
constexpr char16_t kAbsent[] = u"<absent>";

// Reads a text value under the classes root; a null name means the key's default value. A missing
// key, a value of another type and one too long for the buffer all come back as kAbsent.
std::u16string ClassesText(const std::u16string& key, const char16_t* name = nullptr) {
  char16_t text[512] = {};
  // The registry counts in bytes, not characters, so this is 1024 for the 512 characters.
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return kAbsent;
  }
  return text;
}

// The settings classes and the controls all have to name this one type library.
constexpr char16_t kTypeLibrary[] = u"{DC50F930-FE14-4909-96AD-824A0426A1B7}";

// Registers the library before each test, so a test may remove the keys, as the last one does,
// without disturbing the next.
class RegisteredLibrary : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_library = LoadLibraryA(QUORIN_KESKD_CTRLS_LIBRARY);
    ASSERT_NE(m_library, nullptr);
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types; the other exports are fetched the same way.
    const auto registerServer = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, "DllRegisterServer")));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  HRESULT ClassObject(REFCLSID clsid, IClassFactory** factory) {
    const auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, "DllGetClassObject")));
    // A missing export gives E_NOTIMPL, so the caller's comparison fails instead of a null pointer
    // being called.
    return get ? get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory)) : E_NOTIMPL;
  }
  // For exports without arguments whose result is an HRESULT, such as DllRegisterServer.
  HRESULT Export(const char* name) {
    const auto f = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(m_library, name)));
    return f ? f() : E_NOTIMPL;
  }
  HRESULT CanUnloadNow() {
    const auto can = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, "DllCanUnloadNow")));
    return can ? can() : E_NOTIMPL;
  }

  HMODULE m_library = nullptr;
};

TEST_F(RegisteredLibrary, EverySettingsClassHasBothProgIdsAndItsClassKey) {
  const struct {
    const char16_t *coclass, *clsid;
  } rows[] = {
      {u"CoMKeskDMeasSettings", u"{B5EFA539-C2A3-4A75-A0C4-D129410757CC}"},
      {u"CoMKeskDConnSettings", u"{BF6A5597-B04E-4B8D-9DC7-75B0D9C81245}"},
      {u"CoKeskDSettingsFactory", u"{23CD5912-7F2B-4E1F-A33C-AC6CE892F13D}"},
      {u"CoKeskCSettingsFactory", u"{7EFBE770-3FD6-4607-B646-79E014DE7DCA}"},
      {u"CoKeskDG2SettingsFactory", u"{DAB71958-A6D4-4C92-AB36-DF70331EA5EA}"},
      {u"CoKeskCG2SettingsFactory", u"{2370564D-A06B-4085-BA01-38032200D9AB}"},
      {u"CoVintaDSettingsFactory", u"{35D73D8B-151F-4BCD-B89A-0B6B21F13ABC}"},
  };
  for (const auto& row : rows) {
    // The first row gives KeskDScannerCtrls.CoMKeskDMeasSettings, and with the version
    // KeskDScannerCtrls.CoMKeskDMeasSettings.1.
    const std::u16string independent = u"KeskDScannerCtrls." + std::u16string(row.coclass);
    const std::u16string versioned = independent + u".1";
    const std::u16string name = std::u16string(row.coclass) + u" Class";
    const std::u16string key = u"CLSID\\" + std::u16string(row.clsid);
    SCOPED_TRACE(platform::Utf16ToUtf8(versioned));
    EXPECT_EQ(ClassesText(versioned), name);
    EXPECT_EQ(ClassesText(versioned + u"\\CLSID"), row.clsid);
    EXPECT_EQ(ClassesText(independent), name);
    EXPECT_EQ(ClassesText(independent + u"\\CLSID"), row.clsid);
    // CurVer leads from the ProgID without a version to the current one, and the class key below
    // leads back to both.
    EXPECT_EQ(ClassesText(independent + u"\\CurVer"), versioned);
    EXPECT_EQ(ClassesText(key), name);
    EXPECT_EQ(ClassesText(key + u"\\ProgID"), versioned);
    EXPECT_EQ(ClassesText(key + u"\\VersionIndependentProgID"), independent);
    // The path depends on where the library was built, so only its presence is checked.
    EXPECT_NE(ClassesText(key + u"\\InprocServer32"), kAbsent);
    // COM takes a class without a threading model as one for the process's main apartment, unlike
    // the controls, which name Apartment.
    EXPECT_EQ(ClassesText(key + u"\\InprocServer32", u"ThreadingModel"), kAbsent);
    EXPECT_EQ(ClassesText(key, u"AppID"), u"");
    EXPECT_EQ(ClassesText(key + u"\\TypeLib"), kTypeLibrary);
  }
}

// These ProgIDs are registered in capitals. Registry keys ignore case, so a lookup in mixed case
// finds them, but the ProgID value is compared letter by letter.
TEST_F(RegisteredLibrary, EveryControlIsAnApartmentControlWithItsTypeNameAndStatus) {
  const struct {
    const char16_t *progId, *clsid, *typeName;
  } rows[] = {
      {u"KESKDSCANNERCTRLS.MeasSettingsCtrl.1", u"{503AF6E0-77A1-4847-97F0-CEB6F888BA96}",
       u"KeskDScannerMeasSettingsCtrls Control"},
      {u"KESKDSCANNERCTRLS.RoiSettingsCtrl.1", u"{9108704B-11B8-4BF5-B243-A25FB83DF8C2}",
       u"KeskDScannerRoiSettingsCtrl Control"},
      {u"KESKDSCANNERCTRLS.RoiSettingsG2Ctrl.1", u"{535E164E-6729-48C2-8570-BD7B0147C2A5}",
       u"KeskDG2ScannerRoiSettingsCtrl Control"},
      {u"KESKDSCANNERCTRLS.DiagnosticsCtrl.1", u"{255657B6-4D3A-4BAE-9904-FE431B1B659A}",
       u"Scanner Diagnostics Control"},
  };
  for (const auto& row : rows) {
    const std::u16string key = u"CLSID\\" + std::u16string(row.clsid);
    SCOPED_TRACE(platform::Utf16ToUtf8(row.progId));
    EXPECT_EQ(ClassesText(key), row.typeName);
    EXPECT_EQ(ClassesText(key + u"\\ProgID"), row.progId);
    EXPECT_EQ(ClassesText(key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    // The status is kept as decimal text: 0x20000 + 0x191 is 131072 + 401, or 131473.
    EXPECT_EQ(ClassesText(key + u"\\MiscStatus\\1"), u"131473") << "0x20191";
    // The value is the module's path followed by the bitmap's resource number; only the end is the
    // same on every machine.
    const std::u16string bitmap = ClassesText(key + u"\\ToolboxBitmap32");
    // A text shorter than three characters would make the substr position wrap around.
    ASSERT_GE(bitmap.size(), 3u);
    EXPECT_EQ(bitmap.substr(bitmap.size() - 3), u", 1");
    EXPECT_EQ(ClassesText(key + u"\\TypeLib"), kTypeLibrary);
    EXPECT_EQ(ClassesText(key + u"\\Version"), u"1.0");
  }
  EXPECT_EQ(ClassesText(u"CLSID\\{80481089-9A31-425E-9F36-95E6745E050C}"),
            u"KeskDScannerMeasSettings Property Page");
}

TEST_F(RegisteredLibrary, TheClassObjectsOfBothKindsAreServedAndHoldTheLibrary) {
  // Two settings classes and two classes of the control kind, since both kinds have to be found
  // through the one DllGetClassObject.
  for (const CLSID* clsid : {&CLSID_CoKeskDG2SettingsFactory, &CLSID_CoMKeskDConnSettings,
                             &CLSID_KeskDScannerDiagnosticsCtrl, &CLSID_KeskDScannerMeasSettingsPropPage}) {
    // Declared inside the loop so that it is released each time round; a class object still held
    // could distort the unload check that follows.
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(ClassObject(*clsid, &factory), S_OK);
    EXPECT_NE(factory, nullptr);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK) << "no object of the library lives";
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(ClassObject(CLSID_CoKeskDSettingsFactory, &factory), S_OK);
  CComPtr<IProfileSettingsFactory> settingsFactory;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProfileSettingsFactory,
                                    reinterpret_cast<void**>(&settingsFactory.p)),
            S_OK);
  // The class object goes first, so that the S_FALSE below can come only from the settings factory
  // it made.
  factory.Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a factory lives";
  settingsFactory.Release();
  // Releasing the last object has to bring the count back, or COM could never unload the library.
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// While set, the machine's keys refuse every write, as they do for a user who is no
// administrator.
class NoAdministrator {
 public:
  // The last argument replaces a value already set. The destructor lifts the refusal at the end of
  // the scope, even when an assertion leaves the test early.
  NoAdministrator() { setenv("QUORIN_REGISTRY_NONADMIN", "1", 1); }
  ~NoAdministrator() { unsetenv("QUORIN_REGISTRY_NONADMIN"); }
};

TEST_F(RegisteredLibrary, AFailingFirstStepEndsRegistrationAndUnregistrationWithItsResult) {
  const std::u16string appId = u"AppID\\{DE128024-7CB7-4807-BE25-394A628BC2E6}";
  const std::u16string family = u"SOFTWARE\\Quorin\\API\\Components\\ScannerFamilies.CoMKeskDScanner.1\\SettingsObject";
  {
    NoAdministrator user;
    // The refused first step has to end the call; the keys checked below show that the later steps
    // did not run either.
    EXPECT_EQ(Export("DllUnregisterServer"), E_ACCESSDENIED);
  }
  EXPECT_NE(ClassesText(appId), kAbsent);
  EXPECT_NE(ClassesText(u"KESKDSCANNERCTRLS.MeasSettingsCtrl.1\\CLSID"), kAbsent) << "the keys stay";
  HKEY key = nullptr;
  // Opening is enough to show that the key is there. The family key is looked up in the 64-bit
  // view of the machine's keys.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, family.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Now a permitted unregistration clears the keys, so that whatever is found after the refused
  // registration must have been written by it.
  ASSERT_EQ(Export("DllUnregisterServer"), S_OK);
  {
    NoAdministrator user;
    EXPECT_EQ(Export("DllRegisterServer"), E_ACCESSDENIED);
  }
  EXPECT_EQ(ClassesText(appId), kAbsent);
  EXPECT_EQ(ClassesText(u"KeskDScannerCtrls.CoMKeskDMeasSettings.1\\CLSID"), kAbsent);
  EXPECT_EQ(ClassesText(u"KESKDSCANNERCTRLS.MeasSettingsCtrl.1\\CLSID"), kAbsent);
  // Opening has to fail here, so there is no handle to close.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, family.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
}

}  // namespace
