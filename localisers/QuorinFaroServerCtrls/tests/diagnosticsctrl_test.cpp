// The FARO diagnostics control hosted as the hardware configuration dialog hosts it: the
// library registered from its file (its components key, AppID, factory and control read back,
// and all of it gone after unregistration), the control created by ProgID and called by dispid,
// its page before it has an API, the FARO windows asked for without a driver, and the static
// file's trigger limits handed to the scanner of the map it is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/QuorinCtrls/ccomnullscannersettings.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/FaroSettings/farosettings.h"
#include "framework/controls/testing/configctrlchecks.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_FARO_CTRLS_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using controls_test::ControlHost;

// Read in the 64-bit registry view, unlike the class keys below.
constexpr char16_t kComponents[] =
    u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.FaroDriver.1";
// The GUIDs here and below are written out as registry text, so a constant changed in the
// library's header shows up as a failed read in these tests.
constexpr char16_t kAppId[] = u"AppID\\{6E33048B-C22E-46CB-97FA-93BFCA484DD4}";
constexpr char16_t kAppIdFile[] = u"AppID\\QuorinFaroServerCtrls.DLL";
constexpr char16_t kFactoryClass[] = u"CLSID\\{82E48D90-8511-4412-97F1-B383917BF466}";
constexpr char16_t kControlClass[] = u"CLSID\\{BA4EFE5C-E361-45F1-BD6A-F3DD6FBF248B}";
constexpr char16_t kTypeLibrary[] = u"TypeLib\\{B6EE682C-3E2F-4093-BBB2-ECDA1031E24F}\\1.0";

// The page's children but the error edit, in the information view.
constexpr int kInformationIds[] = {217, 220, 203, 218, 223, 206, 219, 228, 208, 216, 243, 244, 246};

// Gives a value's data as text, or a marker that tells a key that cannot be opened from a value
// that cannot be read, so a failed comparison shows which it was. The buffer holds 512 characters;
// a longer value also reads as "<missing>".
std::u16string ReadString(HKEY root, const char16_t* path, const char16_t* name, DWORD* type,
                          REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t data[512] = {};
  DWORD size = sizeof(data);
  const LONG rc =
      RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return u"<missing>";
  // The size comes back in bytes. Only a REG_SZ loses its closing nulls below; a REG_MULTI_SZ
  // keeps them, because they separate and end its strings.
  std::u16string text(data, size / sizeof(char16_t));
  while (*type == REG_SZ && !text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// A key that cannot be opened for reading counts as absent, whatever the reason.
bool KeyExists(HKEY root, const char16_t* path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Hosts a new control for each test, created by ProgID from the registered library. Members are
// destroyed in reverse order, so the host goes while the UI driver still exists.
class FaroDiagnosticsCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(u"Quorin.Localiser.FaroDriver.Diagnostics1.1", {0, 0, 652, 376}), S_OK);
  }
  // The control's first child window is the page, and the numeric ids in the tests are looked up
  // below it.
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }

  ui::UiDriver driver;
  ControlHost host{QUORIN_FARO_CTRLS_LIBRARY, 660, 384};
};

// Reads back what registration wrote, then calls the library's own unregistration and looks for
// leftovers. The reads have to come first, since nothing is left to read afterwards.
TEST_F(FaroDiagnosticsCtrl, RegistrationNamesOneDiagnosticsPageAndUnregistrationRemovesItAll) {
  DWORD type = 0;
  const std::u16string settings = std::u16string(kComponents) + u"\\SettingsObject";
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, settings.c_str(), nullptr, &type, KEY_WOW64_64KEY),
            u"Localiser");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, settings.c_str(), u"SettingsFactory", &type,
                       KEY_WOW64_64KEY),
            u"Quorin.Localiser.FaroDriver.SettingsFactory.1");
  const std::u16string lists = settings + u"\\DiagnosticsControls";
  // The list is built piece by piece because appending a literal stops at its first null. It holds
  // "2002", the ProgID and "1005", each closed by a null; the last of the two final nulls ends the
  // list itself.
  std::u16string expected = u"2002";
  expected += u'\0';
  expected += u"Quorin.Localiser.FaroDriver.Diagnostics1.1";
  expected += u'\0';
  expected += u"1005";
  expected += std::u16string(2, u'\0');
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, lists.c_str(), u"Control1", &type, KEY_WOW64_64KEY),
            expected);
  // Has to stand before the next ReadString, which is handed the same variable; the characters
  // alone would not show that the value is a list.
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // The numbering stops at Control1: the library registers one diagnostics page.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, lists.c_str(), u"Control2", &type, KEY_WOW64_64KEY),
            u"<missing>");

  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kAppId, nullptr, &type), u"QuorinFaroServerCtrls");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kAppIdFile, u"AppID", &type),
            u"{6E33048B-C22E-46CB-97FA-93BFCA484DD4}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kFactoryClass, nullptr, &type),
            u"CCoMFaroSettingsFactory Class");
  const std::u16string factoryServer = std::u16string(kFactoryClass) + u"\\InprocServer32";
  // "Single" makes COM run the factory in the process's main single-threaded apartment.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, factoryServer.c_str(), u"ThreadingModel", &type),
            u"Single");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Quorin.Localiser.FaroDriver.SettingsFactory\\CurVer",
                       nullptr, &type),
            u"Quorin.Localiser.FaroDriver.SettingsFactory.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kControlClass, nullptr, &type),
            u"Quorin Faro Server Diagnostics Control 1");
  const std::u16string misc = std::u16string(kControlClass) + u"\\MiscStatus\\1";
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, misc.c_str(), nullptr, &type), u"131473");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibrary));
  CLSID clsid{};
  // Shows that the ProgID resolves while registered; its key is among those that must be gone
  // below.
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.Localiser.FaroDriver.Diagnostics1.1", &clsid), S_OK);

  const controls_test::LibraryEntry unregister =
      controls_test::FindLibraryEntry(host.library(), "DllUnregisterServer");
  // A missing export has to end the test here, as the next line calls through the pointer.
  ASSERT_TRUE(unregister);
  EXPECT_EQ(unregister(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kComponents, KEY_WOW64_64KEY));
  // The components key was looked up in the 64-bit view it was read from; these all lie below
  // HKEY_CLASSES_ROOT, and the UTF-8 text names the key that stayed behind.
  for (const char16_t* key :
       {kAppId, kAppIdFile, kFactoryClass, kControlClass, kTypeLibrary,
        u"Quorin.Localiser.FaroDriver.SettingsFactory.1",
        u"Quorin.Localiser.FaroDriver.SettingsFactory",
        u"Quorin.Localiser.FaroDriver.Diagnostics1.1"}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << platform::Utf16ToUtf8(key);
  }
}

TEST_F(FaroDiagnosticsCtrl, TheConfigurationCallsAnswerAsTheHostExpects) {
  // The shared checks run first, so the page examined below is one that has already been through
  // the configuration calls without an API and must still show its information view.
  controls_test::ExpectConfigurationCallsWithoutApi(host);

  // Not yet given an API: the page as its template has it, the scan mode ticked.
  const HWND page = Page();
  ASSERT_TRUE(page);
  for (int id : kInformationIds) EXPECT_TRUE(IsWindowVisible(ui::Find(page, id))) << id;
  // 247 is the error edit, which takes the place of the information controls when there is
  // something to report.
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 247)));
  EXPECT_EQ(IsDlgButtonChecked(page, 246), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(ui::TextOf(ui::Find(page, 217)), "Driver info");
  EXPECT_EQ(ui::TextOf(ui::Find(page, 222)), "FARO USB Driver Version:");
  EXPECT_EQ(ui::TextOf(ui::Find(page, 244)), "Select probe...");
  EXPECT_EQ(ui::TextOf(ui::Find(page, 246)), "Use scan mode during probe calibration");
  host.Snapshot("faro_diagnostics_page");
}

// Clicks both FARO buttons without a driver. Each answer is lined up before its click, because the
// message box comes up while the click is being handled.
TEST_F(FaroDiagnosticsCtrl, TheFaroWindowsWithoutADriverSayThereIsNoConnection) {
  const HWND page = Page();
  ASSERT_TRUE(page);
  driver.ExpectMessageBox("No connection with the driver.", IDOK);
  ui::Click(ui::Find(page, 243));
  // The probe selection refreshes afterwards: without an API the page says why it cannot.
  driver.ExpectMessageBox("No connection with the driver.", IDOK);
  ui::Click(ui::Find(page, 244));
  const auto boxes = driver.MessageBoxes();
  // One box for each button; the failed refresh after the probe selection writes to the error edit
  // and does not open a third.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, "Faro localizer settings");
    // The low four bits of the type hold the button set, so the mask leaves an icon flag out of
    // the comparison.
    EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_OK));
  }
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 247)));
  // The general message and its reason stand on separate lines, parted by "\r\n" as
  // AppendFaroErrorText joins them.
  EXPECT_EQ(ui::TextOf(ui::Find(page, 247)),
            "Failed to retrieve diagnostics information.\r\nSoftware not initialized properly.");
  // The same ids that were visible in the untouched page are now hidden: the two views exclude
  // each other.
  for (int id : kInformationIds) EXPECT_FALSE(IsWindowVisible(ui::Find(page, id))) << id;
  host.Snapshot("faro_diagnostics_no_api");
}

TEST_F(FaroDiagnosticsCtrl, TheMapsScannerSettingsReceiveTheStaticFilesTriggerLimits) {
  // The settings paths are Windows paths; MapPath turns them into ones std::filesystem can use.
  const std::string folder =
      platform::MapPath(testtext::Utf8(MFaroStaticSettings::GetDefaultSettingsFolder()));
  const std::string file =
      platform::MapPath(testtext::Utf8(MFaroStaticSettings::GetDefaultFilePath()));
  std::filesystem::create_directories(folder);
  // A file left by an earlier run would supply its own limits instead of the defaults; removing
  // one that does not exist is no error.
  std::filesystem::remove(file);
  CComObject<CCoMSettingsObjectMap>* map = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&map), S_OK);
  // CreateInstance returns an object with no references yet, so this pointer takes the first one
  // and releases the object at the end of the test. The scanner objects below are held the same
  // way.
  CComPtr<IProfileSettingsObjectMap> holdMap(map);
  CComObject<CCoMKeskDMeasSettings>* scanner = nullptr;
  ASSERT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&scanner), S_OK);
  CComPtr<IXmlBstrSerializable> holdScanner(scanner);
  // 33 and 3 differ from the defaults of 80 and 20, so the comparisons below can only pass if the
  // call really replaced them.
  scanner->SetMaximumTriggerFrequency(33.0);
  scanner->SetMinimumTriggerFrequency(3.0);
  // The scanner must be in the map before the control is given the map, since the limits go to the
  // object found there.
  ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, scanner), S_OK);

  // No file yet: it is written with the defaults, which the scanner gets.
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                      {controls_test::Unknown(map)}),
            S_OK);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The limits reach the scanner in the same call that writes the file.
  EXPECT_DOUBLE_EQ(scanner->GetMaximumTriggerFrequency(), 80.0);
  EXPECT_DOUBLE_EQ(scanner->GetMinimumTriggerFrequency(), 20.0);

  // The null scanner of a profile without one takes them like any scanner.
  CComObject<CCoMNullScannerMeasSettings>* none = nullptr;
  ASSERT_EQ(CComObject<CCoMNullScannerMeasSettings>::CreateInstance(&none), S_OK);
  CComPtr<IXmlBstrSerializable> holdNone(none);
  // Takes the place of the first scanner under the same settings type. The file exists by now, so
  // this second call reads it instead of generating it; only the result is checked.
  ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, none), S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                      {controls_test::Unknown(map)}),
            S_OK);
  // Leaves no file behind for other tests that read the default path.
  std::filesystem::remove(file);
}

// SetUp has already created the control by its ProgID, so what is refused here is a further
// registration call and not the hosting.
TEST_F(FaroDiagnosticsCtrl, WithoutTheRightToWriteTheRegistryTheRegistrationFails) {
  // The components key is the first thing written: its failure is the library's.
  controls_test::ExpectRegistrationFailsWithoutAdminRights(
      host.library(), u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.FaroDriver.1");
}

}  // namespace

#endif
