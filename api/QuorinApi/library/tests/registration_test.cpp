// The QuorinApi library as a client meets it: registration and removal of its registry
// entries, creation of the root object by ProgID, its class objects and its unload answer.
#include <gtest/gtest.h>

#include <string>

#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/recordinfo.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace {

using Export = HRESULT (*)();
using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);

// Reads a string value below HKEY_CLASSES_ROOT; a null name means the key's default value. Any
// failure, including a value of another type or one too long for the buffer, gives "<missing>", so
// a failed comparison shows that text instead of an empty string.
std::u16string Value(const char16_t* key, const char16_t* name = nullptr) {
  char16_t text[512] = {};
  // RegGetValueW counts bytes, not characters: 512 characters of two bytes make 1024.
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return text;
}

// Only a successful open counts as present, and the handle is closed at once so that the check
// itself keeps no key open.
bool KeyExists(const char16_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// GetProcAddress returns a generic function pointer, which must be cast back to the export's real
// signature before the call. Nothing checks F against the export, so the caller has to name the
// right type.
template <class F>
F ExportOf(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Registers the library anew before each test, because some tests unregister it and would
// otherwise leave the next one without entries. The module is not freed in TearDown, so it stays
// loaded between tests.
class Library : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    module = LoadLibraryA(QUORIN_API_LIBRARY);
    // A fatal failure here ends SetUp before an export is looked up in a null module, and the test
    // body is then skipped.
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(ExportOf<Export>(module, "DllRegisterServer")(), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  HMODULE module = nullptr;
};

const char16_t kClassKey[] = u"CLSID\\{AC4F9C49-9B69-4E1B-927C-B86B559482D5}";

// Follows the registry links as COM does: the version-independent ProgID names the current
// version, the versioned ProgID names the CLSID, and the class key leads to the server and its
// AppID.
TEST_F(Library, RegistersTheCreatableClasses) {
  EXPECT_EQ(Value(u"QuorinApi.QuorinApi\\CurVer"), u"QuorinApi.QuorinApi.1");
  EXPECT_EQ(Value(u"QuorinApi.QuorinApi.1\\CLSID"), u"{AC4F9C49-9B69-4E1B-927C-B86B559482D5}");
  EXPECT_EQ(Value(kClassKey), u"CCoMQuorinApi Object");
  EXPECT_EQ(Value(kClassKey, u"AppID"), u"{5858D28D-0963-40E2-B637-12797037810E}");
  EXPECT_EQ(Value((std::u16string(kClassKey) + u"\\InprocServer32").c_str(), u"ThreadingModel"),
            u"free");
  EXPECT_EQ(Value(u"QuorinApi.QuorinApiDiagnostics\\CurVer"), u"QuorinApi.QuorinApiDiagnostics.1");
  EXPECT_EQ(Value(u"QuorinApi.LocaliserMsrmntSettings.1\\CLSID"),
            u"{9859A56D-BA12-4930-8787-5EC615F33C63}");
  // The AppID is entered twice: under its GUID with the name as default value, and under the file
  // name with a value that points back to the GUID.
  EXPECT_EQ(Value(u"AppID\\{5858D28D-0963-40E2-B637-12797037810E}"), u"QuorinApi");
  EXPECT_EQ(Value(u"AppID\\QuorinApi.DLL", u"AppID"), u"{5858D28D-0963-40E2-B637-12797037810E}");
}

// The library {5858D28D-0963-40E2-B637-12797037810E} 1.0 and its record {D77696EE-...} of two doubles.
constexpr GUID kLibrary = {0x5858D28D, 0x0963, 0x40E2, {0xB6, 0x37, 0x12, 0x79, 0x70, 0x37, 0x81, 0x0E}};
constexpr GUID kPosition2D = {0xD77696EE, 0x23E8, 0x41A7, {0xA5, 0xF8, 0xB6, 0x22, 0x3D, 0x2D, 0xA6, 0x2A}};

// Finds the record through the registered type library, then repeats the lookup after
// unregistering. The second lookup must fail, which shows that the first answer depended on the
// registry entries.
TEST_F(Library, RegistersTheTypeLibraryWithItsPointRecord) {
  const char16_t* version = u"TypeLib\\{5858D28D-0963-40E2-B637-12797037810E}\\1.0";
  EXPECT_EQ(Value(version), u"QuorinApi");
  IRecordInfo* info = nullptr;
  ASSERT_EQ(GetRecordInfoFromGuids(kLibrary, 1, 0, 0x0409, kPosition2D, &info), S_OK);
  ULONG size = 0;
  EXPECT_EQ(info->GetSize(&size), S_OK);
  // Two doubles of 8 bytes each.
  EXPECT_EQ(size, 16u);
  info->Release();
  ASSERT_EQ(ExportOf<Export>(module, "DllUnregisterServer")(), S_OK);
  // The whole version key has to be gone, with the language, FLAGS and Record keys below it.
  EXPECT_FALSE(KeyExists(version));
  EXPECT_EQ(GetRecordInfoFromGuids(kLibrary, 1, 0, 0x0409, kPosition2D, &info), TYPE_E_LIBNOTREGISTERED);
}

// Takes a client's path from ProgID to CLSID to instance, then uses the objects it obtained to
// check when the library reports that it may be unloaded.
TEST_F(Library, CreatesTheRootObjectByProgId) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
  CComPtr<IQuorinApi> api;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                             reinterpret_cast<void**>(&api.p)),
            S_OK);
  CComPtr<IQuorinApiSettings> settings;
  ASSERT_EQ(api->CreateApiSettings(&settings), S_OK);
  CComPtr<IQuorinApiError> error;
  // The controls library is not registered: the first InitialiseApi fails and says why.
  EXPECT_EQ(api->InitialiseApi(settings, &error), E_FAIL);
  ASSERT_TRUE(error);
  const auto canUnload = ExportOf<Export>(module, "DllCanUnloadNow");
  // The root object, the settings and the error are still held here, so the library must refuse to
  // unload.
  EXPECT_EQ(canUnload(), S_FALSE);
  // CComPtr::Release also clears the pointer, so the destructors at the end of the scope release
  // nothing a second time. All three must go before the last check, since one remaining object
  // would keep the answer at S_FALSE.
  error.Release();
  settings.Release();
  api.Release();
  EXPECT_EQ(canUnload(), S_OK);
}

// Asks the export directly, without CoCreateInstance, so the result depends on the library's own
// object map and not on registry entries.
TEST_F(Library, ServesClassObjectsOfCreatableClassesOnly) {
  const auto get = ExportOf<GetClassObject>(module, "DllGetClassObject");
  CComPtr<IClassFactory> factory;
  EXPECT_EQ(get(CLSID_CCoMQuorinApi, IID_IClassFactory, reinterpret_cast<void**>(&factory.p)), S_OK);
  for (const CLSID& clsid : {CLSID_CCoMProfile, CLSID_CCoMProfileStore, CLSID_CCoMQuorinApiError,
                             CLSID_CCoMQuorinApiSettings, CLSID_CCoMCycleHandheldScanning,
                             CLSID_CCoMCycleHandheldTactile, CLSID_CCoMCycleScanningRaw}) {
    // A new pointer in each round starts out null and releases a factory that was returned
    // unexpectedly.
    CComPtr<IClassFactory> none;
    EXPECT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&none.p)),
              CLASS_E_CLASSNOTAVAILABLE);
  }
}

// Uses no fixture, because it compares only constants compiled into the test and needs neither COM
// nor the loaded library.
TEST(TypeLibrary, DeclaresTheCycleClassesAndTheButtonGestures) {
  const struct {
    const CLSID& clsid;
    const char16_t* text;
  } classes[] = {
      {CLSID_CCoMCycleHandheldScanning, u"{0F24CD72-DE65-45AE-823A-82A97E47E972}"},
      {CLSID_CCoMCycleHandheldTactile, u"{319AD6D9-0366-4878-A617-28DE0F9FF222}"},
      {CLSID_CCoMCycleScanningRaw, u"{42CEAA9D-5EAE-450C-B909-C8D651E58789}"},
  };
  for (const auto& entry : classes) {
    char16_t text[39] = {};
    // The return value counts the terminating null: 38 characters plus one.
    ASSERT_EQ(StringFromGUID2(entry.clsid, text, 39), 39);
    EXPECT_EQ(std::u16string(text), entry.text);
  }
  const ButtonEvent gestures[] = {ButtonDown,   ButtonShortUp,    ButtonLongDown,
                                  ButtonLongUp, ButtonDoubleDown, ButtonDoubleUp};
  // The enumerators must run from ButtonDown = 0 to ButtonDoubleUp = 5 without gaps, in the order
  // of the array. Inserting one in the middle would shift the numbers that clients receive.
  for (LONG value = 0; value < 6; ++value) EXPECT_EQ(gestures[value], value);
}

// Checks the effect of NoRemove: the library's own keys disappear while the parents shared with
// other servers remain. The library is left unregistered, which the next SetUp repairs.
TEST_F(Library, UnregisteringKeepsTheSharedKeys) {
  ASSERT_EQ(ExportOf<Export>(module, "DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_FALSE(KeyExists(u"QuorinApi.QuorinApi"));
  EXPECT_FALSE(KeyExists(u"AppID\\QuorinApi.DLL"));
  EXPECT_FALSE(KeyExists(u"AppID\\{5858D28D-0963-40E2-B637-12797037810E}"));
  EXPECT_TRUE(KeyExists(u"CLSID"));
  EXPECT_TRUE(KeyExists(u"AppID"));
  EXPECT_TRUE(KeyExists(u"TypeLib"));
}

}  // namespace
