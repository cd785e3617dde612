// Purpose: a window tree renders with each window's erase and paint, children over their parent
// in creation order, hidden windows left out, and the frame around a top-level window; the
// expected pixels are placed by hand relative to the client origins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ui/gdi/png.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0);

// Erased blue by its class, then paints red pixels (2, 2) to (5, 5).
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(kRed);
    // Right and bottom are exclusive, so 2 to 6 covers pixels 2 to 5.
    RECT r{2, 2, 6, 6};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Each test gets a 200 x 150 top-level window with three 40 x 30 children. The first, at (20, 30),
// and the second, at (50, 40), overlap in x 50 to 59 and y 40 to 59, which makes the paint order
// visible; the third is hidden.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    blue_ = CreateSolidBrush(kBlue);
    WNDCLASSEXW probe{sizeof(WNDCLASSEXW), 0, ProbeProc, 0, 0, nullptr, nullptr, nullptr, blue_,
                      nullptr, u"Probe", nullptr};
    ASSERT_TRUE(RegisterClassExW(&probe));
    // A class background may be a system colour index plus 1 in place of a brush handle; the 1
    // keeps colour 0 apart from a null brush.
    WNDCLASSEXW plain{sizeof(WNDCLASSEXW), 0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr,
                      reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
                      nullptr, u"Plain", nullptr};
    ASSERT_TRUE(RegisterClassExW(&plain));
    top_ = CreateWindowExW(0, u"Plain", u"Sample", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10,
                           200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top_);
    first_ = Child(20, 30, true);
    second_ = Child(50, 40, true);
    hidden_ = Child(100, 80, false);
    POINT origin{0, 0};
    MapWindowPoints(top_, nullptr, &origin, 1);
    // MapWindowPoints gave the client origin on the screen; taking off the window's position, (10,
    // 10), leaves the offset of the border and caption within the rendered surface.
    client_ = {origin.x - 10, origin.y - 10};  // the client origin within the window
  }
  void TearDown() override {
    // The window goes before the brush its children's class erases with; destroying the parent
    // destroys the children too.
    DestroyWindow(top_);
    DeleteObject(blue_);
  }
  HWND Child(int x, int y, bool visible) {
    return CreateWindowExW(0, u"Probe", u"", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, 40, 30,
                           top_, nullptr, nullptr, nullptr);
  }
  // A pixel of the rendered window at client coordinates.
  COLORREF At(const platform::gdi::Surface& s, int x, int y) const {
    // Only for surfaces of the whole top-level window, since the offset added is that of its
    // client area.
    return platform::gdi::ColorOf(s.At(client_.x + x, client_.y + y));
  }

  HBRUSH blue_ = nullptr;
  HWND top_ = nullptr, first_ = nullptr, second_ = nullptr, hidden_ = nullptr;
  POINT client_{};
};

}  // namespace

TEST_F(Render, WindowTreeRendersInPaintOrder) {
  const platform::gdi::Surface s = platform::ui::RenderWindow(top_);
  ASSERT_EQ(s.width(), 200);
  ASSERT_EQ(s.height(), 150);
  EXPECT_EQ(At(s, 20 + 2, 30 + 2), kRed) << "the first child's paint";
  EXPECT_EQ(At(s, 20 + 10, 30 + 10), kBlue) << "the first child's erase";
  // Client (53, 43) is (3, 3) in the second child, within its red square, but (33, 13) in the
  // first, where that one is blue. Red therefore shows that the second was painted later.
  EXPECT_EQ(At(s, 50 + 3, 40 + 3), kRed) << "the second child over the first";
  EXPECT_EQ(At(s, 100 + 10, 80 + 10), GetSysColor(COLOR_BTNFACE)) << "hidden: the parent shows";
  EXPECT_EQ(At(s, 5, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(platform::gdi::ColorOf(s.At(0, 0)), RGB(100, 100, 100)) << "the border";
  // Far to the right of the short title, so no letter covers the bar's colour.
  EXPECT_EQ(platform::gdi::ColorOf(s.At(190, 3)), RGB(153, 180, 209)) << "the caption bar";
}

TEST_F(Render, ChildRendersAlone) {
  // A child's render is cut to its own rectangle, so the pixels are read from the child's corner
  // and not through the fixture's At.
  const platform::gdi::Surface s = platform::ui::RenderWindow(first_);
  ASSERT_EQ(s.width(), 40);
  ASSERT_EQ(s.height(), 30);
  EXPECT_EQ(platform::gdi::ColorOf(s.At(3, 3)), kRed);
  EXPECT_EQ(platform::gdi::ColorOf(s.At(30, 20)), kBlue);
  EXPECT_TRUE(platform::ui::RenderWindow(nullptr).empty());
}

TEST_F(Render, PngFileHoldsTheRender) {
  // QUORIN_ROOT must be set to a folder that can be written to.
  const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/render.png";
  std::string reason;
  ASSERT_TRUE(platform::ui::RenderWindowToPng(top_, path, &reason)) << reason;
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  platform::gdi::Surface back;
  ASSERT_TRUE(platform::gdi::DecodePng(bytes.data(), bytes.size(), &back).ok);
  // The decoded picture is the whole window again, so At applies: client (22, 32) is (2, 2) in the
  // first child, the corner of its red square.
  EXPECT_EQ(At(back, 22, 32), kRed);
}

// Dispatches what the thread's queue holds; the number of WM_PAINT messages of `window`.
int PumpPaints(HWND window) {
  int paints = 0;
  MSG msg;
  // The null window takes messages of all the thread's windows, so the others' paints are
  // dispatched too but not counted.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    paints += msg.message == WM_PAINT && msg.hwnd == window;
    // Dispatching lets the window procedure validate the window; a WM_PAINT left unhandled would
    // come back from PeekMessageW again and again.
    DispatchMessageW(&msg);
  }
  return paints;
}

TEST_F(Render, InvalidPartsMergeIntoOnePaintThatDrawsOnlyThere) {
  // Uses up the paints left from creating the windows, so that the later count holds only the one
  // caused here.
  PumpPaints(first_);
  HDC dc = GetDC(first_);
  RECT all{0, 0, 40, 30};
  // White is used by neither the class brush nor the paint, so whatever is still white afterwards
  // was not drawn again.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(first_, dc);
  // The second rectangle lies inside the first, so together they are (0, 0) to (4, 4). Of the red
  // square at 2 to 5 only pixels 2 and 3 may appear: (3, 3) turns red while (5, 5) stays white.
  const RECT a{0, 0, 4, 4}, b{1, 1, 3, 3};
  InvalidateRect(first_, &a, TRUE);
  InvalidateRect(first_, &b, TRUE);
  EXPECT_EQ(PumpPaints(first_), 1);
  // Reads the stored pixels as they are. RenderWindow would invalidate and repaint the whole
  // window and wipe out the white being checked.
  const platform::gdi::Surface s = platform::ui::TopLevelSurface(top_);
  EXPECT_EQ(At(s, 20 + 0, 30 + 0), kBlue) << "erased within the update region";
  EXPECT_EQ(At(s, 20 + 3, 30 + 3), kRed) << "painted within the update region";
  EXPECT_EQ(At(s, 20 + 5, 30 + 5), RGB(255, 255, 255)) << "the paint stops at the update region";
  EXPECT_EQ(At(s, 20 + 10, 30 + 10), RGB(255, 255, 255)) << "the erase stops at the update region";
}

TEST_F(Render, DrawingIsLimitedToTheClientArea) {
  HDC dc = GetDC(first_);
  RECT huge{-100, -100, 500, 500};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &huge, red);
  DeleteObject(red);
  ReleaseDC(first_, dc);
  const platform::gdi::Surface s = platform::ui::TopLevelSurface(top_);
  EXPECT_EQ(At(s, 20, 30), kRed);
  // The child spans x 20 to 59 and y 30 to 59, so this is its last pixel, and x 60 and 19 below
  // are the first columns outside it. The pixel also lies under the second child: a DC is cut to
  // its own and its ancestors' areas, not around siblings.
  EXPECT_EQ(At(s, 59, 59), kRed);
  EXPECT_NE(At(s, 60, 45), kRed);
  EXPECT_NE(At(s, 19, 45), kRed);
}

namespace {

// A parent that writes its statics' texts in red.
LRESULT CALLBACK InkerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    // wParam is the DC the static is about to write with, so a colour set here lasts until its
    // text is drawn; the brush returned is for the background.
    SetTextColor(reinterpret_cast<HDC>(wParam), kRed);
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int RedPixels(HWND window) {
  const platform::gdi::Surface s = platform::ui::RenderWindow(window);
  int red = 0;
  for (int y = 0; y < s.height(); ++y) {
    // Adds 1 for an exact match only, so edge pixels blended with the background do not count;
    // callers should test for some or none rather than for an exact number.
    for (int x = 0; x < s.width(); ++x) red += platform::gdi::ColorOf(s.At(x, y)) == kRed;
  }
  return red;
}

}  // namespace

TEST_F(Render, AStaticWritesInTheColourItsParentChooses) {
  WNDCLASSEXW inker{sizeof(WNDCLASSEXW), 0, InkerProc, 0, 0, nullptr, nullptr, nullptr, nullptr,
                    nullptr, u"Inker", nullptr};
  ASSERT_TRUE(RegisterClassExW(&inker));
  HWND parent = CreateWindowExW(0, u"Inker", u"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 100, top_,
                                nullptr, nullptr, nullptr);
  HWND inked = CreateWindowExW(0, u"Static", u"Warning", WS_CHILD | WS_VISIBLE, 0, 0, 120, 20, parent,
                               nullptr, nullptr, nullptr);
  // Has the same parent as the inked static, so the disabled style is the one difference that can
  // keep red out.
  HWND disabled = CreateWindowExW(0, u"Static", u"Warning", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 30,
                                  120, 20, parent, nullptr, nullptr, nullptr);
  // A child of the top-level window, whose procedure is DefWindowProcW; it stands at y 120, below
  // the inker's 100 rows.
  HWND plain = CreateWindowExW(0, u"Static", u"Warning", WS_CHILD | WS_VISIBLE, 0, 120, 120, 20, top_,
                               nullptr, nullptr, nullptr);
  EXPECT_GT(RedPixels(inked), 0);
  EXPECT_EQ(RedPixels(disabled), 0) << "a disabled text stays grey";
  EXPECT_EQ(RedPixels(plain), 0) << "a parent that does not answer leaves the text colour";
}
