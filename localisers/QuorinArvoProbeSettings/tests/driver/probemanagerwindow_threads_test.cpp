// Purpose: the driver's probe manager window hosts the real probe-settings control, found by its
// ProgID, attached to the driver's probe manager: its pending actions create an unknown probe
// (its identity as given) and activate it, in that order, and closing it detaches the control.
#include "localisers/QuorinArvoProbeSettings/tests/support/probecontrolfixture.h"
#include "localisers/QuorinArvoServer/cprobesettingsctrl.h"

namespace {

using namespace probeui_test;

constexpr int kFallbackText = 200, kCloseButton = 205;

class ProbeManagerWindow : public ProbeControlTest {};

TEST_F(ProbeManagerWindow, ThePendingActionsRunInTheRealControl) {
  CProbeSettingsCtrl window;
  window.m_probeType = static_cast<WORD>(kProbeRenishaw);
  window.m_probeId = 500;
  window.m_actions = CProbeSettingsCtrl::kEdit | CProbeSettingsCtrl::kActivate;
  window.m_probeManager = handle;
  window.m_localeName = CComBSTR(u"en-US");
  uiDriver.OnModal([&](HWND manager) {
    ui::Pump();  // the pending actions run
    EXPECT_FALSE(IsWindowVisible(ui::Find(manager, kFallbackText)));
    HWND probes = ui::Find(manager, kList);
    EXPECT_TRUE(IsWindowVisible(probes));
    EXPECT_EQ(Rows(probes), 2);
    EXPECT_EQ(Cell(probes, 1, 0), "Touch 1 mm");
    EXPECT_EQ(Cell(probes, 1, 5), "500");
    Snapshot(manager, "arvo_probe_manager_control");
    ui::Click(ui::Find(manager, kCloseButton));
  });
  uiDriver.OnModal([&](HWND info) {
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoSerial)), "500");
    EXPECT_FALSE(IsWindowEnabled(ui::Find(info, kInfoRenishaw)));
    Retype(info, kInfoName, "Touch 1 mm");
    Retype(info, kInfoDiameter, "1");
    ui::Click(ui::Find(info, IDOK));
  });
  EXPECT_EQ(window.DoModal(nullptr), IDOK);
  EXPECT_TRUE(window.m_actions == 0) << "both done";
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  ASSERT_EQ(held.ProbeInfo.size(), 2u);
  EXPECT_EQ(held.ProbeInfo[1].TypeInfo, kProbeRenishaw);
  EXPECT_EQ(held.ActiveProbe, 1);
  CComBSTR error;
  EXPECT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK) << "nothing holds the lock after closing";
  EXPECT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
}

}  // namespace
