// Validation notices to the hardware configuration dialog, opened through the GUI factory as a
// client opens it: each notice of a page makes the dialog write its five settings objects of
// 50 settings each into the working profile and compare that with the caller's profile. 100
// notices, beside one settings object's WriteXmlBstr.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "api/QuorinCtrls/caxprofileconfigctrl.h"
#include "api/QuorinCtrls/ccomguifactory.h"
#include "api/QuorinCtrls/tests/support/documentprofile.h"
#include "api/QuorinCtrls/tests/support/holdinginitialiser.h"
#include "api/QuorinCtrls/tests/testpage.h"
#include "framework/controls/testing/quorinapistub.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/com/classfactory.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using ctrls_test::CTestPage;

constexpr CLSID kLocaliser = {0x5B2C3D4E, 0x2222, 0x4333, {0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
constexpr CLSID kScanner = {0x5B2C3D4F, 0x2222, 0x4333, {0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
constexpr CLSID kFactory = {0x5B2C3D50, 0x2222, 0x4333, {0x94, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
constexpr int kSettings = 50, kNotices = 100;

std::u16string Text(const CLSID& clsid) {
  // A GUID in braces has 38 characters; the 39th place is for the terminator.
  char16_t text[39] = {};
  StringFromGUID2(clsid, text, 39);
  return text;
}

void SetValue(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& text,
              DWORD type = REG_SZ) {
  HKEY handle = nullptr;
  RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  // The size is in bytes and includes the terminator. As size() also counts embedded nulls, a
  // REG_MULTI_SZ text passes through whole, and the terminator added here supplies the final empty
  // string of the list.
  RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.data()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

// A device's settings as settings objects hold them: 50 values of the usual kinds, written
// through the tagged XML filer.
class CBenchSettings : public CComObjectRootEx<CComMultiThreadModel>, public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CBenchSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  HRESULT ReadXmlBstr(BSTR) override { return S_OK; }
  // Builds a complete document on each call and keeps nothing, so every call costs the same. The
  // string returned belongs to the caller, who releases it with SysFreeString.
  HRESULT WriteXmlBstr(BSTR* xml) override {
    MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
    MFilerTagged filer(nullptr, &writer);
    filer.BeginGroup(_T("DeviceSettings"));
    for (int i = 0; i < kSettings; ++i) {
      MString tag;
      tag.Format(_T("Setting%02d"), i);
      // Spreads the 50 settings over the kinds: 13 doubles, 13 longs, 12 booleans and 12 strings.
      switch (i % 4) {
        case 0: filer.WriteDouble(tag, 0.125 * i); break;
        case 1: filer.WriteLong(tag, 1000 + i); break;
        case 2: filer.WriteBool(tag, i % 3 == 0); break;
        default: filer.WriteString(tag, _T("a value of some length")); break;
      }
    }
    // The group must be closed before the document is fetched, or its end would be missing from
    // the text.
    filer.EndGroup();
    MString text;
    writer.GetDocument(&text);
    *xml = text.AllocSysString();
    return S_OK;
  }
};

class CBenchSettingsFactory : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CBenchSettingsFactory, &kFactory>,
                              public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CBenchSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
  // Gives the same kind of object for whatever settings type is asked for. CreateInstance leaves
  // the count at 0, so the reference taken by QueryInterface is the first, and it passes to the
  // caller.
  HRESULT CreateSettingsObject(ProfileSettingsType, IXmlBstrSerializable** settings) override {
    CComObject<CBenchSettings>* made = nullptr;
    CComObject<CBenchSettings>::CreateInstance(&made);
    return made->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  }
};

// A profile of documents by settings type.
using CBenchProfile = ctrls_test::CDocumentProfile<kLocaliser, kScanner>;

// The API connected at once.
class CBenchApi : public controls_test::CQuorinApiStub<CBenchApi> {
 public:
  BEGIN_COM_MAP(CBenchApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CBenchApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateConnected;
    return S_OK;
  }
  // Connecting, disconnecting and resuming succeed without doing anything, in keeping with the
  // constant connected state above.
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return S_OK; }
  HRESULT Disconnect(IQuorinApiError**) override { return S_OK; }
  HRESULT Resume(IQuorinApiError**) override { return S_OK; }
};

using CBenchInitialiser = ctrls_test::CHoldingInitialiser;

// Makes a class available to CoCreateInstance within the process. COM keeps its own reference to
// the class object, so the local one may go on return. The cookie is not kept, as the
// registrations are meant to last for the whole run. With a progId the registry also gets the way
// from that name to the CLSID.
void Serve(const CLSID& clsid, platform::CreatorFunction creator, const char16_t* progId) {
  CComPtr<IUnknown> classObject;
  CComClassFactory::Create(&platform::ThisModule(), creator, IID_IUnknown, reinterpret_cast<void**>(&classObject));
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (progId) SetValue(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", nullptr, Text(clsid));
}

// A localiser with its four settings objects and a scanner with its measurement settings, one
// page each on the measurement settings.
void Install() {
  Serve(ctrls_test::kPageClsid, &CTestPage::_CreatorClass::CreateInstance, ctrls_test::kPageProgId);
  Serve(CLSID_ProfileConfigCtrl, &CAXProfileConfigCtrl::_CreatorClass::CreateInstance, nullptr);
  Serve(kFactory, &CBenchSettingsFactory::_CreatorClass::CreateInstance, u"Bench.Settings.1");
  Serve(CLSID_QuorinCtrlsInitialiser, &CBenchInitialiser::_CreatorClass::CreateInstance,
        kQuorinCtrlsInitialiserProgId);
  // Three strings in one REG_MULTI_SZ value, each ended by its own null. The nulls are added as
  // single characters because a null inside a literal would end the text there.
  const std::u16string control = std::u16string(u"2000") + u'\0' + ctrls_test::kPageProgId + u'\0' + u"1003" + u'\0';
  // Two pages for the localiser and one for the scanner: the three that BM_ValidationNotices
  // expects to find.
  for (const auto& [clsid, progId, pages] :
       {std::tuple{kLocaliser, u"Bench.Localiser.1",
                   std::vector<const char16_t*>{u"MeasurementForScanningControls", u"MeasurementForTactileControls"}},
        std::tuple{kScanner, u"Bench.Scanner.1", std::vector<const char16_t*>{u"MeasurementControls"}}}) {
    SetValue(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(clsid) + u"\\ProgID", nullptr, progId);
    const std::u16string key = std::u16string(u"SOFTWARE\\Quorin\\API\\Components\\") + progId + u"\\SettingsObject";
    // Both devices name the same factory, so their settings objects are all CBenchSettings and
    // cost the same to write.
    SetValue(HKEY_LOCAL_MACHINE, key, u"SettingsFactory", u"Bench.Settings.1");
    for (const char16_t* page : pages) SetValue(HKEY_LOCAL_MACHINE, key + u"\\" + page, u"Control1", control, REG_MULTI_SZ);
  }
}

// The dialog open on the profile; `run` is called inside its modal loop, then it is cancelled.
void WithDialog(const std::function<void(HWND)>& run) {
  // The list is shared by all dialogs of the run; emptying it makes the later count and back()
  // refer to this dialog only.
  CTestPage::pages.clear();
  CComObject<CBenchApi>* api = nullptr;
  CComObject<CBenchApi>::CreateInstance(&api);
  // CreateInstance returns the object with a count of 0. This pointer takes the first reference
  // and keeps the object until the function ends; the profile and the factory are held in the same
  // way.
  CComPtr<IQuorinApi> heldApi(api);
  // Has to be set before the dialog opens, and is reset at the end while heldApi still keeps the
  // object alive.
  CBenchInitialiser::held = api;
  CComObject<CBenchProfile>* profile = nullptr;
  CComObject<CBenchProfile>::CreateInstance(&profile);
  CComPtr<IProfile> heldProfile(profile);
  CComObject<CCoMGuiFactory>* factory = nullptr;
  CComObject<CCoMGuiFactory>::CreateInstance(&factory);
  CComPtr<IGuiFactory> heldFactory(factory);
  platform::ui::testing::UiDriver driver;
  // Registered before the dialog is shown, because the call that shows it runs the modal loop and
  // returns only when the dialog has closed.
  driver.OnModal([&](HWND dialog) {
    run(dialog);
    // Posted, not sent, so the dialog handles the cancel after this callback has returned to its
    // loop.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  factory->ShowProfileConfigurationDialog(profile, 0, ScannerFolder);
  CBenchInitialiser::held = nullptr;
}

// 100 notices of the scanner's page, each answered by writing the five settings objects.
void BM_ValidationNotices(benchmark::State& state) {
  // The timed loop runs inside the callback, so creating and closing the dialog stay out of the
  // measurement.
  WithDialog([&](HWND) {
    // The localiser's two measurement pages and the scanner's.
    if (CTestPage::pages.size() != 3) {
      // Other than three pages would mean a different amount of work per notice, so no figure is
      // reported. The return still leads to the cancel in WithDialog.
      state.SkipWithError("the dialog does not show the three pages");
      return;
    }
    CTestPage* page = CTestPage::pages.back();
    for (auto _ : state) {
      // One iteration is a batch of 100 notices; the item count set at the end turns the time into
      // a rate per notice.
      for (int i = 0; i < kNotices; ++i) page->Report(true, "");
    }
  });
  state.SetItemsProcessed(state.iterations() * kNotices);
}

// The plain limit: one settings object written.
void BM_WriteXmlBstr(benchmark::State& state) {
  CComObject<CBenchSettings>* settings = nullptr;
  CComObject<CBenchSettings>::CreateInstance(&settings);
  CComPtr<IXmlBstrSerializable> held(settings);
  for (auto _ : state) {
    BSTR xml = nullptr;
    held->WriteXmlBstr(&xml);
    benchmark::DoNotOptimize(xml);
    // Freed within the timed loop, so memory stays level over many iterations and the figure
    // includes the release.
    SysFreeString(xml);
  }
}

BENCHMARK(BM_ValidationNotices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXmlBstr)->Unit(benchmark::kMicrosecond);

}  // namespace

// A fresh platform root (its registry) for the run, unless one is given.
int main(int argc, char** argv) {
  // Stays empty when QUORIN_ROOT is already set, and so the removal at the end touches only a
  // folder created here.
  std::string root;
  if (!std::getenv("QUORIN_ROOT")) {
    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/quorinctrls-bench-XXXXXX";
    if (mkdtemp(folder)) root = folder;
    setenv("QUORIN_ROOT", root.c_str(), 1);
  }
  platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
  // Must come before Install, which registers class objects with COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  // Last of all, after the benchmarks and COM have finished with the registry kept under this
  // folder.
  if (!root.empty()) std::filesystem::remove_all(root);
  return 0;
}
