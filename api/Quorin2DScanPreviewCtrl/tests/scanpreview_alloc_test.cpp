// Purpose: a render of the preview allocates the same whatever the number of points: 1,000 and
// 100,000 points (of the same intensities) cost the same number of allocations, counted with
// an operator new of this program's own, so the dots cost nothing per point.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "api/Quorin2DScanPreviewCtrl/tests/previewhost.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The counting operator new allocates with malloc, so its delete frees.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using preview_test::Doubles;
using preview_test::PreviewTest;

namespace {

using ScanPreviewAllocations = PreviewTest;

// n points spread over the plane, with ten intensities in turn.
std::vector<double> Points(int n) {
  std::vector<double> data;
  data.reserve(4 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    data.insert(data.end(), {-45.0 + 90.0 * (i % 997) / 997.0, -20.0 + 40.0 * (i % 101) / 101.0, (i % 10) / 10.0, 1.0});
  }
  return data;
}

}  // namespace

TEST_F(ScanPreviewAllocations, ARenderAllocatesTheSameForAThousandAndAHundredThousandPoints) {
  PlainLayout();
  const Doubles region({-40, -15, 40, -15, 40, 15, -40, 15});
  ASSERT_EQ(preview->SetRegionOfInterest(region.get()), S_OK);
  ULONG id = 0;
  ASSERT_EQ(preview->CreatePolygon(&id), S_OK);
  const Doubles cell({-1, -1, 1, -1, 1, 1, -1, 1});
  ASSERT_EQ(preview->SetPolygonPoints(id, cell.get(), VARIANT_TRUE), S_OK);
  const auto render = [&](int n) {
    const Doubles points(Points(n));
    EXPECT_EQ(preview->SetScanPoints(points.get()), S_OK);
    platform::ui::testing::Pump();
    platform::AdvanceManualClock(40);
    const long before = g_allocations.load();
    platform::ui::RenderWindow(host.control());
    return g_allocations.load() - before;
  };
  render(100000);  // the scratch lists reach their sizes
  const long few = render(1000);
  const long many = render(100000);
  EXPECT_EQ(many, few);
  EXPECT_LT(many, 1000) << "nothing per point";
}
