// The controls library as the API and a client meet it: its registration and removal, the one
// initialiser of the process that holds the API, the GUI factory's refusals, the diagnostics'
// flow-log file, and InitialiseApi of the QuorinApi library with both registered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace {

using Export = HRESULT (*)();

// Reads one string value; a null name means the key's default value. An absent key, an absent
// value, a value that is not a string and a text too long for the buffer all come back as the same
// marker, so a test can compare the result directly.
std::u16string Value(const std::u16string& key, const char16_t* name = nullptr,
                     HKEY root = HKEY_CLASSES_ROOT) {
  char16_t text[512] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return text;
}

// Looks the class up by its ProgID and creates it in process, so it depends on the registration
// done in SetUp. On failure the pointer comes back null, and the code is passed on if the caller
// gave a place for it.
template <class I>
CComPtr<I> Create(const char16_t* progId, const IID& iid, HRESULT* result = nullptr) {
  CLSID clsid{};
  CComPtr<I> made;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                          reinterpret_cast<void**>(&made.p));
  }
  if (result) *result = hr;
  return made;
}

// A missing export gives E_NOTIMPL, so the caller's check for S_OK fails with a message instead of
// the test calling a null pointer.
HRESULT Call(HMODULE module, const char* name) {
  const auto f = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return f ? f() : E_NOTIMPL;
}

// A profile the factory only passes on.
class NoProfile : public CComObjectRootEx<CComMultiThreadModel>, public IProfile {
 public:
  // The methods below all answer E_NOTIMPL. The factory test expects E_FAIL, so an answer merely
  // passed on from this object would be noticed.
  BEGIN_COM_MAP(NoProfile)
    COM_INTERFACE_ENTRY(IProfile)
  END_COM_MAP()
  HRESULT GetProfileObjectCLSID(ProfileObject, GUID*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetXmlInfo(ProfileSettingsType, BSTR*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT SetXmlInfo(ProfileSettingsType, BSTR, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Clone(IProfile**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT IsEqualTo(IProfile*, LONG*) override { return E_NOTIMPL; }
  HRESULT AssignFrom(IProfile*) override { return E_NOTIMPL; }
};

// Each test gets COM, both libraries and a new registration. The libraries stay loaded between
// tests, so state that lives in a module can outlast a single test, and a test that initialises
// the API also has to take it back.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_controls = LoadLibraryA(QUORIN_CTRLS_LIBRARY);
    m_api = LoadLibraryA(QUORIN_API_LIBRARY);
    ASSERT_NE(m_controls, nullptr);
    ASSERT_NE(m_api, nullptr);
    // Repeated for each test, since the registration test ends by removing what the controls
    // library registered.
    ASSERT_EQ(Call(m_controls, "DllRegisterServer"), S_OK);
    ASSERT_EQ(Call(m_api, "DllRegisterServer"), S_OK);
  }
  // Runs after the test body, whose interface pointers are locals and so have been released before
  // COM is closed.
  void TearDown() override { CoUninitialize(); }

  CComPtr<IQuorinCtrlsInitialiser> Initialiser() {
    return Create<IQuorinCtrlsInitialiser>(kQuorinCtrlsInitialiserProgId,
                                           IID_IQuorinCtrlsInitialiser);
  }
  CComPtr<IQuorinApi> Api() {
    return Create<IQuorinApi>(u"QuorinApi.QuorinApi", IID_IQuorinApi);
  }
  // Having no API is not an error: the call must still give S_OK and the pointer stays null, which
  // is what callers test for. A pointer returned here is a reference of its own and keeps the API
  // alive while it is held.
  static CComPtr<IQuorinApi> HeldApi(IQuorinCtrlsInitialiser* initialiser) {
    CComPtr<IQuorinApi> api;
    EXPECT_EQ(initialiser->GetQuorinApi(&api), S_OK);
    return api;
  }

  HMODULE m_controls = nullptr;
  HMODULE m_api = nullptr;
};

TEST_F(Controls, RegistersItsClassesTheirTypeLibraryAndAppIdAndRemovesThem) {
  struct Row {
    const char16_t *progId, *independent, *clsid, *description, *threading;
  };
  const Row rows[] = {
      {u"QuorinCtrls.GuiFactory.1", u"QuorinCtrls.GuiFactory",
       u"{2F572A14-5090-46B7-960A-44F0F9594500}", u"GuiFactory Class", u"Single"},
      {u"QuorinCtrls.QuorinCtrlsInitialiser.1", u"QuorinCtrls.QuorinCtrlsInitialiser",
       u"{FDC0771C-1D8D-4071-AD65-6E246F4426AE}", u"QuorinCtrlsInitialiser Class", u"free"},
      {u"QuorinCtrls.QuorinCtrlsDiagnostics.1", u"QuorinCtrls.QuorinCtrlsDiagnostics",
       u"{119A95C0-2797-40AB-AB94-C430CDFC4213}", u"QuorinCtrlsDiagnostics Class", u"free"},
      {u"QuorinCtrls.SettingsObjectMap.1", u"QuorinCtrls.SettingsObjectMap",
       u"{3A07E3B0-EE9A-46C8-AB28-1B8CCBE210D2}", u"SettingsObjectMap Class", u"Single"},
      {u"QuorinCtrls.CoMNullScannerSettingsFac.1", u"QuorinCtrls.CoMNullScannerSettingsFacto",
       u"{68F464D2-AE22-4E29-91A9-43BC509465BA}", u"CoMNullScannerSettingsFactory Class", u"free"},
      {u"QuorinCtrls.CoMNullScannerConnSetting.1", u"QuorinCtrls.CoMNullScannerConnSettings",
       u"{DDC06DF4-37F4-47BE-AC0C-42090E92FD28}", u"CoMNullScannerConnSettings Class", u"free"},
      {u"QuorinCtrls.CoMNullScannerMeasSetting.1", u"QuorinCtrls.CoMNullScannerMeasSettings",
       u"{3C7549CC-91BA-4E84-9804-37A40B6A96F5}", u"CoMNullScannerMeasSettings Class", u"free"},
  };
  // This key lies under HKEY_LOCAL_MACHINE and not under HKEY_CLASSES_ROOT, so its checks name the
  // root. Its factory value must match the versioned ProgID of the settings factory in the table
  // above.
  const std::u16string nullScanner =
      u"SOFTWARE\\Quorin\\API\\Components\\ScannerFamilies.CoMNullScanner.1\\SettingsObject";
  const std::u16string appId = u"{10A38D66-E139-48CA-BEBE-110AE6D12FEE}";
  for (const Row& row : rows) {
    const std::u16string key = std::u16string(u"CLSID\\") + row.clsid;
    EXPECT_EQ(Value(std::u16string(row.progId) + u"\\CLSID"), row.clsid);
    EXPECT_EQ(Value(std::u16string(row.independent) + u"\\CurVer"), row.progId);
    EXPECT_EQ(Value(key), row.description);
    EXPECT_EQ(Value(key + u"\\InprocServer32", u"ThreadingModel"), row.threading);
    EXPECT_EQ(Value(key + u"\\TypeLib"), u"{98D5D880-2D6F-4CD3-929C-E8DCF7EE447D}");
    EXPECT_EQ(Value(key, u"AppID"), appId);
  }
  // The control and its property page, registered after the type library.
  const std::u16string control = u"CLSID\\{763F23EC-2BBE-499C-AABB-87D5A1217E89}";
  const std::u16string page = u"CLSID\\{E549306A-FFCA-4F5E-82D8-29343ACF6CFA}";
  const std::u16string typeLib = u"TypeLib\\{98D5D880-2D6F-4CD3-929C-E8DCF7EE447D}\\1.0";
  EXPECT_EQ(Value(typeLib), u"QuorinCtrlsLib");
  // The control's text starts with the six characters of "CLSID\", and cutting them off leaves the
  // bare identifier that the ProgID must point to. The property page is handled the same way.
  EXPECT_EQ(Value(u"QuorinAPICtrls.ProfileConfigCtrl.1\\CLSID"), control.substr(6));
  EXPECT_EQ(Value(control), u"Quorin.ProfileConfigCtrl Control");
  EXPECT_EQ(Value(control + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(Value(control + u"\\MiscStatus\\1"), u"131473");
  EXPECT_EQ(Value(control + u"\\TypeLib"), u"{98D5D880-2D6F-4CD3-929C-E8DCF7EE447D}");
  EXPECT_EQ(Value(control + u"\\Version"), u"1.0");
  EXPECT_EQ(Value(u"QUORINCTRLS.ProfileConfigCPropPage.1\\CLSID"), page.substr(6));
  EXPECT_EQ(Value(page), u"Quorin.ProfileConfigCtrl Property Page");
  EXPECT_EQ(Value(u"AppID\\" + appId), u"QuorinCtrls");
  EXPECT_EQ(Value(u"AppID\\QuorinCtrls.ocx", u"AppID"), appId);
  EXPECT_EQ(Value(nullScanner, nullptr, HKEY_LOCAL_MACHINE), u"Scanner");
  EXPECT_EQ(Value(nullScanner, u"SettingsFactory", HKEY_LOCAL_MACHINE),
            u"QuorinCtrls.CoMNullScannerSettingsFac.1");

  // Comes after all the positive checks, because the lookups below use the same keys and now
  // expect each of them to be gone.
  ASSERT_EQ(Call(m_controls, "DllUnregisterServer"), S_OK);
  for (const Row& row : rows) {
    EXPECT_EQ(Value(std::u16string(row.progId) + u"\\CLSID"), u"<missing>");
    EXPECT_EQ(Value(std::u16string(u"CLSID\\") + row.clsid), u"<missing>");
  }
  EXPECT_EQ(Value(typeLib), u"<missing>");
  EXPECT_EQ(Value(control), u"<missing>");
  EXPECT_EQ(Value(u"QuorinAPICtrls.ProfileConfigCtrl.1\\CLSID"), u"<missing>");
  EXPECT_EQ(Value(page), u"<missing>");
  EXPECT_EQ(Value(u"AppID\\" + appId), u"<missing>");
  EXPECT_EQ(Value(u"AppID\\QuorinCtrls.ocx", u"AppID"), u"<missing>");
  EXPECT_EQ(Value(nullScanner, u"SettingsFactory", HKEY_LOCAL_MACHINE), u"<missing>");
}

// The count of Initialise calls, traced: two with the first API give 2, one Deinitialise leaves 1,
// the call with the other API makes it 2 again, and two more Deinitialise calls bring it to 0,
// where the API is let go.
TEST_F(Controls, TheInitialiserIsOneObjectThatHoldsTheApiUntilItsLastDeinitialise) {
  CComPtr<IQuorinCtrlsInitialiser> first = Initialiser(), second = Initialiser();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.p, second.p) << "every creation gives the same object";
  EXPECT_EQ(first->GetQuorinApi(nullptr), E_INVALIDARG);
  EXPECT_FALSE(HeldApi(first)) << "no API before the first Initialise";

  CComPtr<IQuorinApi> api = Api(), other = Api();
  ASSERT_TRUE(api && other);
  CComBSTR locale(u"en-US");
  // Null before the call, so the check after it shows that a success leaves no text to free. The
  // second Initialise passes no place for a message at all, which must be accepted too.
  BSTR message = nullptr;
  ASSERT_EQ(first->Initialise(api, locale, &message), S_OK);
  EXPECT_EQ(message, nullptr);
  ASSERT_EQ(first->Initialise(api, locale, nullptr), S_OK);
  EXPECT_EQ(HeldApi(second).p, api.p) << "set through one reference, seen through another";
  EXPECT_EQ(first->Deinitialise(), S_OK);
  EXPECT_EQ(HeldApi(first).p, api.p) << "one Initialise still counts";
  // An unknown locale falls back on the module's en-US texts.
  ASSERT_EQ(first->Initialise(other, CComBSTR(u"xx-XX"), nullptr), S_OK);
  // The replacement does not restart the count: it still takes two Deinitialise calls, not one,
  // before the API is gone.
  EXPECT_EQ(HeldApi(first).p, other.p) << "a different API replaces the held one";
  EXPECT_EQ(first->Deinitialise(), S_OK);
  EXPECT_EQ(first->Deinitialise(), S_OK);
  EXPECT_FALSE(HeldApi(first)) << "the last Deinitialise releases the API";
  // One call too many is answered with success and leaves the initialiser without an API.
  EXPECT_EQ(first->Deinitialise(), S_OK) << "more Deinitialise calls than Initialise calls";
  EXPECT_FALSE(HeldApi(first));
}

TEST_F(Controls, TheGuiFactoryRefusesWithoutAProfileAndBeforeTheApiIsInitialised) {
  CComPtr<IGuiFactory> factory = Create<IGuiFactory>(kQuorinCtrlsGuiFactoryProgId, IID_IGuiFactory);
  ASSERT_TRUE(factory);
  // Both conditions fail here, a null profile and no API, and the answer is E_POINTER: the profile
  // is checked first. The second call passes a real profile, so the missing API is what remains to
  // be refused.
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(nullptr, 0, LocaliserFolder), E_POINTER);
  CComPtr<IProfile> profile;
  ASSERT_EQ(CComCreator<CComObject<NoProfile>>::CreateInstance(nullptr, IID_IProfile,
                                                               reinterpret_cast<void**>(&profile.p)),
            S_OK);
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, LocaliserFolder), E_FAIL)
      << "the API is not initialised";
}

TEST_F(Controls, InitialiseApiHandsTheApiToTheInitialiserAndReleaseApiTakesItBack) {
  CComPtr<IQuorinApi> api = Api();
  ASSERT_TRUE(api);
  CComPtr<IQuorinApiSettings> settings;
  // The API needs a settings object, which it creates itself, before it can be initialised.
  ASSERT_EQ(api->CreateApiSettings(&settings), S_OK);
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->InitialiseApi(settings, &error), S_OK);
  CComPtr<IGuiFactory> factory;
  EXPECT_EQ(api->GetGuiFactory(&factory, &error), S_OK);
  ASSERT_TRUE(factory);
  // A null profile is a cheap probe: E_POINTER comes from the factory's own argument check, so a
  // working factory was returned, and no dialog opens.
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(nullptr, 0, LocaliserFolder), E_POINTER)
      << "the library's factory";
  CComPtr<IQuorinCtrlsInitialiser> initialiser = Initialiser();
  CComPtr<IQuorinApi> held = HeldApi(initialiser);
  // COM promises one fixed pointer per object for IUnknown alone, so identity is compared through
  // that interface and not through the two IQuorinApi pointers.
  CComPtr<IUnknown> heldIdentity, apiIdentity;
  ASSERT_TRUE(held);
  held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&heldIdentity.p));
  api->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&apiIdentity.p));
  EXPECT_EQ(heldIdentity.p, apiIdentity.p);
  // Gives up the test's extra reference, so that ReleaseApi runs without a second hold taken from
  // the initialiser.
  held.Release();
  ASSERT_EQ(api->ReleaseApi(&error), S_OK);
  EXPECT_FALSE(HeldApi(initialiser));
}

TEST_F(Controls, DiagnosticsWriteTheFlowLogOrSayWhyNot) {
  CComPtr<IQuorinCtrlsDiagnostics> diagnostics =
      Create<IQuorinCtrlsDiagnostics>(kQuorinCtrlsDiagnosticsProgId, IID_IQuorinCtrlsDiagnostics);
  ASSERT_TRUE(diagnostics);
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quorinctrls-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path written = folder / "flow.log";
  BSTR message = nullptr;
  EXPECT_EQ(diagnostics->DumpFlowLogs(
                CComBSTR(platform::Utf8ToUtf16(written.string()).c_str()), &message),
            S_OK);
  EXPECT_EQ(message, nullptr);
  EXPECT_TRUE(std::filesystem::exists(written));

  // The parent folder is not created, so the log cannot be opened; the call must fail with a
  // message and leave no file behind.
  const std::filesystem::path missing = folder / "missing" / "flow.log";
  EXPECT_EQ(diagnostics->DumpFlowLogs(
                CComBSTR(platform::Utf8ToUtf16(missing.string()).c_str()), &message),
            E_FAIL);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::u16string(message), u"An internal error occurred.");
  // The message was allocated for the caller, who has to free it.
  SysFreeString(message);
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::filesystem::remove_all(folder);
}

}  // namespace
