// The optical-CMM diagnostics control hosted as the hardware configuration dialog hosts it: the
// library registered from its file (its components key, AppID and factory read back) and
// unregistered, the control created by ProgID and called by dispid, its page's texts and layout
// before any API.
#include <gtest/gtest.h>

#include <string>

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/testing/configctrlchecks.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_OCMM_CTRLS_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using controls_test::ControlHost;

constexpr int kErrorWindowId = 201;

// Reads a registry value as text; a null name reads the key's default value. Failures come back as
// the marker texts "<no key>" and "<missing>", so a failed comparison shows which of the two
// happened. A value larger than the buffer also reads as "<missing>".
std::u16string ReadString(HKEY root, const char16_t* path, const char16_t* name,
                          DWORD* type = nullptr) {
  HKEY key = nullptr;
  // The machine-wide keys are read in the 64-bit view, whatever the bitness of the test.
  const REGSAM view = root == HKEY_LOCAL_MACHINE ? KEY_WOW64_64KEY : 0;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return u"<no key>";
  }
  char16_t data[512] = {};
  DWORD size = sizeof(data);
  const LONG read =
      RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return u"<missing>";
  // The size is in bytes and includes stored terminators: "1000" with its null is 10 bytes and
  // gives 5 characters, of which the loop below removes the last.
  std::u16string text(data, size / sizeof(char16_t));
  // The nulls of a multi-string are part of its value and are kept, but only a caller that passes
  // type can get them.
  while (!text.empty() && text.back() == u'\0' && (!type || *type != REG_MULTI_SZ)) {
    text.pop_back();
  }
  return text;
}

// Each test starts with the control freshly created by its ProgID in the host's window, and no API
// given to it.
class OcmmDiagnosticsCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chosen before the control is created, so that its page is laid out with the same font
    // metrics on every machine.
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(u"Quorin.Localiser.Ocmm.Ctrls.Diagnostics.1", {0, 0, 652, 378}),
              S_OK);
  }
  // The page is the first child window of the control.
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }

  ui::UiDriver driver;
  ControlHost host{QUORIN_OCMM_CTRLS_LIBRARY, 660, 386};
};

// Follows the registration from the driver's components key to the factory and the control, proves
// that the factory can really be created, and finally unregisters. The removal has to come last,
// since the checks before it read what it deletes.
TEST_F(OcmmDiagnosticsCtrl, RegistrationNamesTheFactoryAndTheControlForTheDriver) {
  const char16_t kEntry[] =
      u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Ocmm.Driver.1\\SettingsObject";
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kEntry, nullptr), u"Localiser");
  // The stored ProgID carries the version; the version-independent one is tried further down.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kEntry, u"SettingsFactory"),
            u"Quorin.Localiser.Ocmm.SettingsFactory.1");
  // The driver registers its class as "OCMM": the dialog's lookup ignores case.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE,
                       u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.OCMM.Driver.1"
                       u"\\SettingsObject",
                       nullptr),
            u"Localiser");
  DWORD type = 0;
  const std::u16string control =
      ReadString(HKEY_LOCAL_MACHINE,
                 u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Ocmm.Driver.1"
                 u"\\SettingsObject\\DiagnosticsControls",
                 u"Control1", &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // Put together piece by piece because appending a literal stops at its first null.
  std::u16string expected = u"2002";
  expected += u'\0';
  expected += u"Quorin.Localiser.Ocmm.Ctrls.Diagnostics.1";
  expected += u'\0';
  expected += u"1000";
  // One null ends "1000" and the second ends the whole list.
  expected += std::u16string(2, u'\0');
  EXPECT_EQ(control, expected);

  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"AppID\\{17830AB9-7135-4334-9503-CC4F33C4087E}",
                       nullptr),
            u"QuorinOcmmDriverCtrls");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"AppID\\QuorinOcmmDriverCtrls.ocx", u"AppID"),
            u"{17830AB9-7135-4334-9503-CC4F33C4087E}");

  CLSID clsid{};
  // Resolving the version-independent ProgID and creating the class shows that the entries work
  // together, not merely that they exist.
  ASSERT_EQ(CLSIDFromProgID(u"Quorin.Localiser.Ocmm.SettingsFactory", &clsid), S_OK);
  CComPtr<IProfileSettingsFactory> factory;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComPtr<IXmlBstrSerializable> settings;
  // The settings class has no registration of its own to rely on here: the object comes from the
  // factory.
  EXPECT_EQ(factory->CreateSettingsObject(LocaliserReadySettingsForScanning, &settings), S_OK);
  EXPECT_TRUE(settings);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Quorin.Localiser.Ocmm.SettingsFactory.1\\CLSID",
                       nullptr),
            u"{C84B1CDE-8383-441F-8BCD-B06E95C38CE2}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Quorin.Localiser.Ocmm.Ctrls.Diagnostics.1\\CLSID",
                       nullptr),
            u"{1D59B55D-E857-4A33-BBBE-382E89CFC7E5}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"CLSID\\{1D59B55D-E857-4A33-BBBE-382E89CFC7E5}",
                       nullptr),
            u"Quorin OCMM Driver Diagnostics");
  const std::u16string bitmap = ReadString(
      HKEY_CLASSES_ROOT, u"CLSID\\{1D59B55D-E857-4A33-BBBE-382E89CFC7E5}\\ToolboxBitmap32",
      nullptr);
  // The value starts with the library's path, which differs between machines, so only the resource
  // number at its end is compared.
  EXPECT_EQ(bitmap.substr(bitmap.size() - 5), u", 103");

  // Unregistering removes the control and its type library, nothing else.
  const controls_test::LibraryEntry unregister =
      controls_test::FindLibraryEntry(host.library(), "DllUnregisterServer");
  // A missing export has to stop the test here, before it is called.
  ASSERT_TRUE(unregister);
  EXPECT_EQ(unregister(), S_OK);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"CLSID\\{1D59B55D-E857-4A33-BBBE-382E89CFC7E5}",
                       nullptr),
            u"<no key>");
  // The components key outlives the unregistration, so the driver's entry still names its factory.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kEntry, u"SettingsFactory"),
            u"Quorin.Localiser.Ocmm.SettingsFactory.1");
}

// Makes the configuration calls without an API and then checks the page in its normal view: labels
// with their texts, value fields visible and read-only.
TEST_F(OcmmDiagnosticsCtrl, TheConfigurationCallsAnswerAsTheHostExpects) {
  controls_test::ExpectConfigurationCallsWithoutApi(host);

  // Not yet given an API: the labels show, the error window and the spare label do not.
  const HWND page = Page();
  ASSERT_TRUE(page);
  const struct {
    int id;
    const char* text;
  } labels[] = {{202, "Driver Information"},
                {203, "Driver version:"},
                {216, "Description:"},
                {218, "Orbis version:"},
                {222, "Device information"},
                {223, "Camera serial number:"},
                {219, "Vexscan serial number:"},
                {209, "Maximum scan rate:"},
                {220, "Halcy serial number:"},
                {221, "Halcy tip number:"},
                {225, "Halcy tip diameter:"},
                {210, "Number of LEDs:"}};
  for (const auto& label : labels) {
    EXPECT_EQ(ui::TextOf(ui::Find(page, label.id)), label.text);
    EXPECT_TRUE(IsWindowVisible(ui::Find(page, label.id))) << label.id;
  }
  // The same ids, in the same order, as the field constants of CDiagnosticsDialog.
  for (int edit : {204, 205, 211, 208, 206, 215, 207, 213, 217, 214}) {
    EXPECT_TRUE(IsWindowVisible(ui::Find(page, edit))) << edit;
    EXPECT_TRUE(GetWindowLongW(ui::Find(page, edit), GWL_STYLE) & ES_READONLY) << edit;
  }
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, kErrorWindowId)));
  // The label exists and has its text, but it stays hidden.
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 224)));
  EXPECT_EQ(ui::TextOf(ui::Find(page, 224)), "Diagnostic information currently unavailable.");
  host.Snapshot("ocmm_diagnostics_page");
}

// RegisterOcmmDriverCtrls returns the error of the components step unchanged, before any later
// step has run.
TEST_F(OcmmDiagnosticsCtrl, WithoutTheRightToWriteTheRegistryTheRegistrationFails) {
  // The components key is the first thing written: its failure is the library's.
  controls_test::ExpectRegistrationFailsWithoutAdminRights(
      host.library(), u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Ocmm.Driver.1");
}

}  // namespace

#endif
