// Purpose: the redatum window takes the arm handler's positions and keeps its button events from
// the driver while it exists, puts them back afterwards, keeps the first arm error a position
// brings, and ends with IDCANCEL when the arm cannot be asked for its joints.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoServer/credatum.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"

namespace {

class RedatumReceiver : public IPosReceiver {
 public:
  void OnNewPos(const stArvoPos&) override {}
};

TEST(RedatumWindow, TakesTheArmOverAndGivesItBack) {
  cArmHandler handler;
  RedatumReceiver receiver;
  handler.RestoreLinks({&receiver, nullptr, true});
  {
    CRedatum dialog(500, &handler, _T(QUORIN_ARVO_TEST_BUNDLE));
    const cArmHandler::Links during = handler.SaveLinks();
    EXPECT_EQ(during.receiver, static_cast<IPosReceiver*>(&dialog));
    EXPECT_EQ(during.consumer, nullptr);
    EXPECT_FALSE(during.enabled);
    stArvoPos position{};
    dialog.OnNewPos(position);
    EXPECT_EQ(dialog.GetError(), 0);
    position.errorCode = -17;
    dialog.OnNewPos(position);
    position.errorCode = -3;
    dialog.OnNewPos(position);
    EXPECT_EQ(dialog.GetError(), -17) << "the first error stays";
  }
  const cArmHandler::Links after = handler.SaveLinks();
  EXPECT_EQ(after.receiver, static_cast<IPosReceiver*>(&receiver));
  EXPECT_TRUE(after.enabled);
}

TEST(RedatumWindow, AnArmThatCannotBeAskedEndsItWithCancel) {
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  platform::ui::testing::UiDriver driver;
  cArmHandler handler;  // its thread does not run: every query fails
  CRedatum dialog(500, &handler, _T(QUORIN_ARVO_TEST_BUNDLE));
  // The first poll ends the window during its initialisation: it never shows.
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  EXPECT_EQ(dialog.GetError(), 0);
}

}  // namespace
