// Purpose: threads drawing at once, each on DCs of its own, share the stock objects, the object
// table and the font engine safely, and each gets its own pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/tests/support/canvas.h"

TEST(DrawingThreads, ThreadsDrawOnTheirOwnDCs) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 50; ++i) {
        gdi_test::Canvas c(40, 20);
        HBRUSH brush = CreateSolidBrush(RGB(t * 40, 0, 0));
        HGDIOBJ oldBrush = SelectObject(c.dc(), brush);
        SelectObject(c.dc(), GetStockObject(BLACK_PEN));
        Rectangle(c.dc(), 0, 0, 10, 10);
        SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
        TextOutW(c.dc(), 12, 2, u"ab", 2);
        SIZE size{};
        GetTextExtentPoint32W(c.dc(), u"ab", 2, &size);
        if (c.At(0, 0) != gdi_test::kBlack || c.At(5, 5) != RGB(t * 40, 0, 0) || size.cx <= 0) ++wrong;
        SelectObject(c.dc(), oldBrush);
        DeleteObject(brush);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
