// The hardware configuration dialog of the controls library for a FARO profile, as a client
// opens it through the API's GUI factory: the QuorinApi, QuorinCtrls, scanner families (the
// null scanner's class), FARO driver and FARO control libraries registered, FARO's arm server stand-in scripted with a known arm. The
// dialog connects, finds the FARO library's one page through its components key and hosts the
// diagnostics control, which shows the connected arm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/interfaces/quorinapi.h"
#include "localisers/QuorinFaroServerCtrls/tests/support/faroroad.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_FARO_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_FARO_DRIVER) && defined(QUORIN_CTRLS_LIBRARY) &&                \
    defined(QUORIN_SCANNER_FAMILIES_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Message;

class FaroConfigurationDialog : public faroroad::DialogRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Prepare({QUORIN_API_LIBRARY, QUORIN_CTRLS_LIBRARY,
                                     QUORIN_SCANNER_FAMILIES_LIBRARY, QUORIN_FARO_DRIVER,
                                     QUORIN_FARO_CTRLS_LIBRARY}));
    ASSERT_NO_FATAL_FAILURE(apiclient::StartApi(persistence, api));
  }
};

TEST_F(FaroConfigurationDialog, HostsTheFaroDiagnosticsPageOnTheConnectedArm) {
  CComPtr<IProfile> profile;
  ASSERT_NO_FATAL_FAILURE(faroroad::LoadProfile(api, persistence, profile));
  // The null scanner's documents, as the controls library writes them.
  const std::pair<ProfileSettingsType, const char16_t*> scanner[] = {
      {ScannerConnectionSettings, u"<MFilerTaggedXml><NullScannerConnectionSettings/></MFilerTaggedXml>"},
      {ScannerMeasurementSettings,
       u"<MFilerTaggedXml><NullScannerMeasurementSettings/></MFilerTaggedXml>"},
  };
  for (const auto& [type, document] : scanner) {
    ASSERT_EQ(profile->SetXmlInfo(type, CComBSTR(document), nullptr), S_OK);
  }
  CComPtr<IGuiFactory> factory;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->GetGuiFactory(&factory, &error), S_OK) << Message(error);

  ui::UiDriver driver;
  bool shown = false;
  driver.OnModal([&](HWND dialog) {
    shown = true;
    EXPECT_EQ(ui::TextOf(dialog), "Hardware Configuration");
    // The page: the parent of its scan-mode check box, an id the dialog's own controls lack.
    const HWND page = GetParent(ui::Find(dialog, 246));
    ASSERT_TRUE(page);
    const auto arm = [&] { return ui::TextOf(ui::Find(page, 207)); };
    EXPECT_TRUE(ui::PumpUntil([&] { return arm() == "U08-05-12-01234"; })) << arm();
    EXPECT_EQ(ui::TextOf(ui::Find(page, 213)), "2.0 mm");
    EXPECT_TRUE(IsWindowVisible(ui::Find(page, 243)));
    EXPECT_TRUE(IsWindowEnabled(ui::Find(page, 243))) << "the driver's handle is held";
    EXPECT_FALSE(IsWindowVisible(ui::Find(page, 247)));
    EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "faro_configuration_dialog", &reason))
        << reason;
    EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, LocaliserFolder), S_OK);
  EXPECT_TRUE(shown);
}

}  // namespace

#endif
