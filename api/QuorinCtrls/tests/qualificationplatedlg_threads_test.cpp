// The plate qualification wizard with a facet whose button handling waits for its own thread
// while that thread raises the wizard's events, as the qualification engine's filter thread
// does: the dialog thread never waits for the facet's thread, so nothing deadlocks (the test
// driver fails a send that waits on a thread that pumps nothing).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/support/platewizard.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::testing::Click;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;
using plate_test::Long;

class QualificationPlateDlgThreads : public plate_test::PlateWizardTest {};

TEST_F(QualificationPlateDlgThreads, EventsRaisedWhileTheFacetWaitsForItsThreadArePosted) {
  facet->onActivated = [facet = facet] {
    std::thread engine([facet] {
      VARIANT text;
      VariantInit(&text);
      text.vt = VT_BSTR;
      text.bstrVal = SysAllocString(u"Scan the second side of the plate.");
      facet->Fire(DISPID_Plate_OnUserMessage, {text, Long(QualificationUserMessageTypeInstruction)});
      VariantClear(&text);
      facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlBackButton), Long(QualificationControlStateEnabled)});
      facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    });
    engine.join();
  };
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlStartButton), Long(QualificationControlStateEnabled)});
    Pump();
    const HWND start = GetDlgItem(dialog, CQualificationPlateDlg::kStart);
    const HWND message = GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage);
    Click(start);
    EXPECT_TRUE(platform::ui::testing::PumpUntil([&] { return TextOf(message) == "Scan the second side of the plate."; }));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, CQualificationPlateDlg::kBack)));
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL) << "the facet's finish ends it";
  EXPECT_EQ(facet->calls, (std::vector<std::string>{"Initialise(2)", "Activated(0)", "Disable"}));
}

}  // namespace
