// The preview's automation calls as the wizard makes them, against the 2D scan preview control
// itself: a polygon made, shaped, coloured, filled and deleted by its id, the user polygons'
// display switched, and a refused call raised as an automation exception.
#include <gtest/gtest.h>

#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/c2dscanpreviewctrl.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/oleaut/safearray.h"
#include "platform/ui/gdi/font_engine.h"

namespace {

class ScanPreviewWrapperTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(kScanPreviewProgId, {0, 0, 200, 200}), S_OK);
    preview.Attach(&host.site());
  }

  controls_test::ControlHost host{QUORIN_SCANPREVIEW_LIBRARY, 200, 200};
  C2DScanPreviewCtrl preview;
};

TEST_F(ScanPreviewWrapperTest, APolygonIsMadeShapedAndDeletedByItsId) {
  const LONG first = preview.CreatePolygon();
  const LONG second = preview.CreatePolygon();
  EXPECT_NE(first, second);
  VARIANT corners;
  VariantInit(&corners);
  corners.vt = VT_ARRAY | VT_R8;
  corners.parray = SafeArrayCreateVector(VT_R8, 0, 8);
  preview.SetPolygonPoints(first, corners, true);
  VariantClear(&corners);
  preview.SetPolygonBorderColor(first, 192, 192, 192);
  preview.SetPolygonFillColor(first, 0, 127, 0);
  preview.SetPolygonFilled(first, true);
  preview.DeletePolygon(first);
  EXPECT_THROW(preview.DeletePolygon(first), COleDispatchException) << "no longer known";
  preview.DeletePolygon(second);
}

TEST_F(ScanPreviewWrapperTest, TheUserPolygonsAreShownOrHidden) {
  for (bool display : {false, true}) {
    preview.SetDisplayUserPolygons(display);
    VARIANT shown;
    VariantInit(&shown);
    ASSERT_EQ(host.Get(DISPID_2DScanPreview_DisplayUserPolygons, &shown), S_OK);
    EXPECT_EQ(shown.boolVal != VARIANT_FALSE, display);
  }
  C2DScanPreviewCtrl detached;
  EXPECT_THROW(detached.CreatePolygon(), COleDispatchException);
}

}  // namespace
