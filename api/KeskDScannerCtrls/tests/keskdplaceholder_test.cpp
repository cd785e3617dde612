// The controls drawn by a container before they have a window: the measurement and diagnostics
// controls paint their rectangle white with an ellipse in it, the region controls nothing.
#include <gtest/gtest.h>

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/ui/olectl/olectl.h"
#include "platform/ui/gdi/wingdi.h"
#include "platform/ui/paint.h"

namespace {

// Each class is created with no container and no window and draws through IViewObject onto a
// bitmap filled black beforehand, so a pixel that is still black shows the control painted nothing
// there.
TEST(WindowlessDrawing, OnlyTheMeasurementAndDiagnosticsControlsDrawTheirPlaceholder) {
  controls_test::RegisterLibrary(QUORIN_KESKD_CTRLS_LIBRARY);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const struct {
    const CLSID* clsid;
    bool draws;
  } cases[] = {
      {&CLSID_KeskDScannerMeasSettingsCtrl, true},
      {&CLSID_KeskDScannerRoiSettingsCtrl, false},
      {&CLSID_KeskDG2ScannerRoiSettingsCtrl, false},
      {&CLSID_KeskDScannerDiagnosticsCtrl, true},
  };
  for (const auto& c : cases) {
    CComPtr<IViewObject> view;
    ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IViewObject,
                               reinterpret_cast<void**>(&view.p)),
              S_OK);
    const HDC dc = CreateCompatibleDC(nullptr);
    // A fresh memory DC holds a one-pixel monochrome bitmap, so a 32-bit one is selected to keep
    // the colours that GetPixel reads back.
    const HBITMAP bitmap = CreateBitmap(100, 60, 1, 32, nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 100, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECTL bounds{0, 0, 100, 60};
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
    // Both samples share one expected colour because a drawn ellipse is white inside too. Pixel
    // (4, 4) lies outside it: (46/50)² + (26/30)² is about 1.6, above 1.
    const COLORREF background = c.draws ? RGB(255, 255, 255) : RGB(0, 0, 0);
    EXPECT_EQ(GetPixel(dc, 50, 30), background) << "the ellipse's centre";
    EXPECT_EQ(GetPixel(dc, 4, 4), background) << "the rectangle outside the ellipse";
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  CoUninitialize();
}

}  // namespace
