// The scan preview as its tests host it: created by ProgID at 300 x 300 in a host window, on a
// manual clock so that the paint throttle and the redraw timer run on the test's time, reached
// through its dual interface, with frames rendered 40 ms apart (past the throttle).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/oleaut/safearray.h"
#include "platform/time/clock.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace preview_test {

using platform::gdi::ColorOf;
using platform::gdi::Surface;

inline constexpr int kSide = 300;
inline constexpr COLORREF kFrameColor = 0x202020;

// A variant owning a one-dimensional array of doubles (VT_ARRAY | VT_R8).
class Doubles {
 public:
  explicit Doubles(std::initializer_list<double> values) : Doubles(std::vector<double>(values)) {}
  explicit Doubles(const std::vector<double>& values) {
    VariantInit(&value_);
    value_.vt = VT_ARRAY | VT_R8;
    value_.parray = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    if (!values.empty()) {
      void* data = nullptr;
      SafeArrayAccessData(value_.parray, &data);
      std::copy(values.begin(), values.end(), static_cast<double*>(data));
      SafeArrayUnaccessData(value_.parray);
    }
  }
  ~Doubles() { VariantClear(&value_); }
  Doubles(const Doubles&) = delete;
  Doubles& operator=(const Doubles&) = delete;
  const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

// Scan points as doubles: x, y, intensity, quality.
inline std::vector<double> PointData(std::initializer_list<ScanPoint2D> points) {
  std::vector<double> data;
  for (const ScanPoint2D& p : points) data.insert(data.end(), {p.position[0], p.position[1], p.intensity, p.quality});
  return data;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetManualClock(true);
    ASSERT_EQ(host.Create(kScanPreviewProgId, {0, 0, kSide, kSide}), S_OK);
    ASSERT_EQ(host.unknown()->QueryInterface(IID__D2DScanPreview, reinterpret_cast<void**>(&preview.p)), S_OK);
    platform::ui::testing::Pump();
  }

  // Lets the posted requests arrive, waits out the throttle and renders the control.
  Surface Frame() {
    platform::ui::testing::Pump();
    platform::AdvanceManualClock(40);
    return platform::ui::RenderWindow(host.control());
  }
  // The control's pixels as last painted, without painting.
  Surface Shown() {
    const Surface all = platform::ui::TopLevelSurface(host.host());
    Surface control(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) control.Row(y)[x] = all.At(x, y);
    }
    return control;
  }
  static COLORREF At(const Surface& s, int x, int y) { return ColorOf(s.At(x, y)); }

  // The layout most tests use: a 100 x 50 plane around (0, 0) without the bar, so the buffer is
  // 300 x 158, 71 pixels from the top, its frame (8, 8)-(292, 150) and its centre (150, 79) in
  // buffer pixels, 2.84 pixels per unit.
  void PlainLayout() {
    ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
    ASSERT_EQ(preview->SetFieldOfView(0, 0, 100, 50), S_OK);
  }
  static constexpr int kTop = 71;  // the buffer's top in the control for PlainLayout

  controls_test::ControlHost host{QUORIN_SCANPREVIEW_LIBRARY, kSide, kSide};
  CComPtr<_D2DScanPreview> preview;
};

}  // namespace preview_test
