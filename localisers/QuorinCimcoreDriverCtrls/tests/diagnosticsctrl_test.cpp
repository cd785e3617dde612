// The Romer-Cimcore diagnostics control hosted as the hardware configuration dialog hosts it:
// the library registered from its file (its components key read back), the control created by
// ProgID and called by dispid, its page in the error state without an API, and the commands'
// errors shown in the error box while the page goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/interfaces/quorinctrls.h"
#include "platform/com/objbase.h"
#include "framework/controls/testing/configctrlchecks.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_CIMCORE_CTRLS_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using controls_test::ControlHost;

constexpr int kInformationIds[] = {204, 208, 211, 216, 234};
constexpr int kErrorWindowId = 233;

std::u16string ReadString(HKEY key, const char16_t* name, DWORD* type) {
  char16_t data[512] = {};
  DWORD size = sizeof(data);
  if (RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return std::u16string(data, size / sizeof(char16_t));
}

class CimcoreDiagnosticsCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(u"Quorin.Localiser.Cimcore.Ctrls.Diagnostics.1", {0, 0, 652, 376}),
              S_OK);
  }
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }

  ui::UiDriver driver;
  ControlHost host{QUORIN_CIMCORE_CTRLS_LIBRARY, 660, 384};
};

TEST_F(CimcoreDiagnosticsCtrl, RegistrationNamesTheFactoryAndTheControlForTheDriver) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Cimcore.Driver.1"
                          u"\\SettingsObject",
                          0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(ReadString(key, nullptr, &type), std::u16string(u"Localiser", 10));
  EXPECT_EQ(ReadString(key, u"SettingsFactory", &type),
            std::u16string(u"Quorin.Localiser.Cimcore.SettingsFactory.1", 43));
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Cimcore.Driver.1"
                          u"\\SettingsObject\\DiagnosticsControls",
                          0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  const std::u16string control = ReadString(key, u"Control1", &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  std::u16string expected = u"2002";
  expected += u'\0';
  expected += u"Quorin.Localiser.Cimcore.Ctrls.Diagnostics.1";
  expected += u'\0';
  expected += u"1005";
  expected += std::u16string(2, u'\0');
  EXPECT_EQ(control, expected);
  RegCloseKey(key);

  CLSID factory{};
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.Localiser.Cimcore.SettingsFactory.1", &factory), S_OK);
}

TEST_F(CimcoreDiagnosticsCtrl, TheConfigurationCallsAnswerAsTheHostExpects) {
  controls_test::ExpectConfigurationCallsWithoutApi(host);

  // Not yet given an API: the information shows, the error window does not.
  const HWND page = Page();
  ASSERT_TRUE(page);
  for (int id : kInformationIds) EXPECT_TRUE(IsWindowVisible(ui::Find(page, id))) << id;
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, kErrorWindowId)));
  EXPECT_EQ(ui::TextOf(ui::Find(page, 217)), "Driver Info");
  EXPECT_EQ(ui::TextOf(ui::Find(page, 234)), "Refresh");
  host.Snapshot("cimcore_diagnostics_page");
}

TEST_F(CimcoreDiagnosticsCtrl, ACommandWithoutConnectionShowsTheErrorBoxAndTheProbeRulesHold) {
  const HWND page = Page();
  ASSERT_TRUE(page);
  for (int button : {234, 214, 209, 213}) {
    std::string shown;
    driver.OnModal([&](HWND box) {
      shown = ui::TextOf(ui::Find(box, 1151));
      ui::Click(ui::Find(box, IDOK));
    });
    ui::Click(ui::Find(page, button));
    EXPECT_EQ(shown, "No connection with the driver.") << button;
  }
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 204))) << "the page's error state is untouched";

  // Ticking Autodetect disables the manual probe choice (the command fails, unconnected).
  driver.OnModal([&](HWND box) { ui::Click(ui::Find(box, IDOK)); });
  ui::Click(ui::Find(page, 201));
  EXPECT_FALSE(IsWindowEnabled(ui::Find(page, 211)));
  EXPECT_FALSE(IsWindowEnabled(ui::Find(page, 216)));
  driver.OnModal([&](HWND box) { ui::Click(ui::Find(box, IDOK)); });
  ui::Click(ui::Find(page, 201));
  EXPECT_TRUE(IsWindowEnabled(ui::Find(page, 211)));

  // Typing in the number clears the type and the diameter; 300 is out of range for Activate.
  SetWindowTextW(ui::Find(page, 215), u"Ball");
  SetWindowTextW(ui::Find(page, 211), u"");
  ui::Type(ui::Find(page, 211), "300");
  EXPECT_EQ(ui::TextOf(ui::Find(page, 215)), "");
  driver.ExpectMessageBox("Please enter an integer between 0 and 255.", IDOK);
  ui::Click(ui::Find(page, 216));
}

TEST_F(CimcoreDiagnosticsCtrl, WithoutTheRightToWriteTheRegistryTheRegistrationFails) {
  // The components key is the first thing written: its failure is the library's.
  controls_test::ExpectRegistrationFailsWithoutAdminRights(
      host.library(), u"SOFTWARE\\Quorin\\API\\Components\\Quorin.Localiser.Cimcore.Driver.1");
}

}  // namespace

#endif
