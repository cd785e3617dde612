// Purpose: lines, pens, polygons, rectangles, arcs and pies cover the pixels that the rules of
// wingdi.h give, worked out by hand for each case.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/gdi/tests/support/canvas.h"
#include "platform/ui/window.h"

using namespace gdi_test;

namespace {

// Keeps a pen or brush selected for a scope and owns it. Declare it after the Canvas: locals are
// destroyed in reverse order, so the object is deselected and deleted while the DC still exists.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), previous_(SelectObject(dc, object)) {}
  ~Selected() {
    // The previous object goes back first, so that the owned one is no longer selected when it is
    // deleted.
    SelectObject(dc_, previous_);
    DeleteObject(object_);
  }

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ previous_;
};

}  // namespace

TEST(Shapes, FillRectExcludesRightAndBottom) {
  Canvas c(20, 20);
  RECT r{2, 3, 10, 12};
  HBRUSH red = CreateSolidBrush(kRed);
  ASSERT_EQ(FillRect(c.dc(), &r, red), 1);
  DeleteObject(red);
  EXPECT_EQ(c.At(2, 3), kRed);
  EXPECT_EQ(c.At(9, 11), kRed);
  EXPECT_EQ(c.At(10, 11), kWhite);
  EXPECT_EQ(c.At(9, 12), kWhite);
  EXPECT_EQ(c.At(1, 3), kWhite);
  // Columns 2 to 9 and rows 3 to 11 give 8 x 9 = 72 pixels.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kRed), 8 * 9);
}

TEST(Shapes, FillRectTakesASystemColourIndexPlusOne) {
  Canvas c(4, 4);
  RECT r{0, 0, 4, 4};
  // A small integer in place of a brush handle means a system colour; the added 1 keeps colour
  // index 0 distinct from a null handle.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(c.At(3, 3), RGB(240, 240, 240));
}

TEST(Shapes, CosmeticLineExcludesItsEndPoint) {
  Canvas c(20, 20);
  MoveToEx(c.dc(), 2, 5, nullptr);
  LineTo(c.dc(), 8, 5);
  // Pixels 2 to 7 are drawn, six in all; the end point 8 is left for a following line.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kBlack), 6);
  EXPECT_EQ(c.At(2, 5), kBlack);
  EXPECT_EQ(c.At(7, 5), kBlack);
  EXPECT_EQ(c.At(8, 5), kWhite);
  POINT at{};
  GetCurrentPositionEx(c.dc(), &at);
  // The current position still moves to the undrawn end point, so that connected lines meet
  // without drawing their joint twice.
  EXPECT_EQ(at.x, 8);
  // A diagonal takes one pixel per step.
  MoveToEx(c.dc(), 0, 10, nullptr);
  LineTo(c.dc(), 5, 15);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.At(i, 10 + i), kBlack) << i;
  EXPECT_EQ(c.At(5, 15), kWhite);
  // A one-pixel line from a point to itself draws nothing.
  MoveToEx(c.dc(), 15, 2, nullptr);
  LineTo(c.dc(), 15, 2);
  EXPECT_EQ(c.At(15, 2), kWhite);
}

TEST(Shapes, ThreePixelPenFromAPointToItselfDrawsADot) {
  Canvas c(20, 20);
  Selected pen(c.dc(), CreatePen(PS_SOLID, 3, kRed));
  MoveToEx(c.dc(), 10, 10, nullptr);
  LineTo(c.dc(), 10, 10);
  // The disc of diameter 3 around the pixel's centre holds its 3 x 3 neighbourhood.
  EXPECT_EQ(c.Count({9, 9, 12, 12}, kRed), 9);
  // The same count over the whole surface shows that nothing landed outside the 3 x 3 block.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kRed), 9);
}

// Compares the drawn dots with the disc's equation at every pixel, for widths 2 to 9, instead of
// listing expected pixels by hand.
TEST(Shapes, AWideDotIsThePixelsWhoseCentresLieInThePensDisc) {
  for (int width = 2; width <= 9; ++width) {
    Canvas c(24, 24);
    Selected pen(c.dc(), CreatePen(PS_SOLID, width, kRed));
    // One dot inside the surface and one over its left edge.
    for (const POINT& at : {POINT{12, 12}, POINT{1, 5}}) {
      MoveToEx(c.dc(), at.x, at.y, nullptr);
      LineTo(c.dc(), at.x, at.y);
    }
    // An odd width is centred on the pixel's centre, an even one on its top-left corner.
    const double centre = width % 2 ? 0.5 : 0.0, half = width / 2.0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Width 2 at (12, 12) has its centre at 12.0 and radius 1: pixels 11 and 12 lie 0.5 away
        // on each axis, 0.5 <= 1, so a 2 x 2 block is inked. With width 3 the centre is 12.5 and a
        // diagonal neighbour gives 2 <= 2.25, so the block is 3 x 3.
        bool in = false;
        for (const POINT& at : {POINT{12, 12}, POINT{1, 5}}) {
          const double dx = x + 0.5 - (at.x + centre), dy = y + 0.5 - (at.y + centre);
          in = in || dx * dx + dy * dy <= half * half;
        }
        EXPECT_EQ(c.At(x, y) == kRed, in) << "width " << width << " at " << x << ", " << y;
      }
    }
  }
}

TEST(Shapes, WidePenCoversItsWidthAcrossTheLine) {
  Canvas c(30, 30);
  Selected pen(c.dc(), CreatePen(PS_SOLID, 4, kRed));
  MoveToEx(c.dc(), 5, 10, nullptr);
  LineTo(c.dc(), 20, 10);
  // An even width is centred on the pixels' corner line y = 10: rows 8 to 11.
  for (int y = 8; y <= 11; ++y) EXPECT_EQ(c.At(12, y), kRed) << y;
  EXPECT_EQ(c.At(12, 7), kWhite);
  EXPECT_EQ(c.At(12, 12), kWhite);
  // Round ends pass the end point by half the width.
  EXPECT_EQ(c.At(21, 10), kRed);
  EXPECT_EQ(c.At(22, 10), kWhite);
}

TEST(Shapes, FlatEndsStopAtTheEndPoints) {
  Canvas c(30, 30);
  LOGBRUSH brush{BS_SOLID, kBlue, 0};
  Selected pen(c.dc(), ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, &brush, 0,
                                    nullptr));
  MoveToEx(c.dc(), 5, 10, nullptr);
  LineTo(c.dc(), 20, 10);
  EXPECT_EQ(c.At(5, 10), kBlue);
  EXPECT_EQ(c.At(20, 9), kBlue);
  EXPECT_EQ(c.At(4, 10), kWhite);
  EXPECT_EQ(c.At(21, 10), kWhite);
  // Columns 5 to 20 are 16 and rows 9 to 11 are 3. Here the end point's own pixel is covered,
  // unlike with the one-pixel line.
  EXPECT_EQ(c.Count({0, 0, 30, 30}, kBlue), 16 * 3);
}

TEST(Shapes, DottedPenDrawsThreeOnThreeOff) {
  Canvas c(20, 4);
  Selected pen(c.dc(), CreatePen(PS_DOT, 1, kBlack));
  SetBkMode(c.dc(), TRANSPARENT);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 12, 1);
  // One mask serves both lines, because the dash pattern starts afresh with a new MoveToEx and
  // LineTo. Only the colour expected in the gaps differs.
  const char* transparent = "xxx...xxx...";
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(c.At(x, 1), transparent[x] == 'x' ? kBlack : kWhite) << x;
  }
  // In OPAQUE mode the gaps of a styled pen take the background colour instead of leaving the
  // surface as it was.
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), kBlue);
  MoveToEx(c.dc(), 0, 2, nullptr);
  LineTo(c.dc(), 12, 2);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(c.At(x, 2), transparent[x] == 'x' ? kBlack : kBlue) << x;
  }
}

TEST(Shapes, PolygonFillsPixelCentresInside) {
  Canvas c(20, 20);
  Selected brush(c.dc(), CreateSolidBrush(kRed));
  // Without a pen no outline covers the edge pixels, so the count below is that of the fill alone.
  // A stock object needs no deletion.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  ASSERT_TRUE(Polygon(c.dc(), triangle, 3));
  // Inside when x + 0.5 + y + 0.5 < 10.
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(8, 0), kRed);
  EXPECT_EQ(c.At(9, 0), kWhite);
  EXPECT_EQ(c.At(4, 4), kRed);
  EXPECT_EQ(c.At(5, 4), kWhite);
  // Row y holds 9 - y pixels, from 9 in row 0 down to 1 in row 8.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kRed), 9 + 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
}

TEST(Shapes, AlternateAndWindingDifferInsideAStar) {
  // A pentagram: its centre is wound twice.
  POINT star[5];
  for (int i = 0; i < 5; ++i) {
    // Steps of 144 degrees join every second corner of a pentagon, which makes the edges cross.
    // The first point is the top one, (40, 10); the sine is subtracted below because y grows
    // downwards.
    const double angle = (90 + 144 * i) * 3.141592653589793 / 180;
    star[i] = {static_cast<LONG>(std::lround(40 + 30 * std::cos(angle))),
               static_cast<LONG>(std::lround(40 - 30 * std::sin(angle)))};
  }
  struct Row {
    int mode;
    COLORREF centre;
  } rows[] = {{ALTERNATE, kWhite}, {WINDING, kRed}};
  for (const Row& row : rows) {
    Canvas c(80, 80);
    Selected brush(c.dc(), CreateSolidBrush(kRed));
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc(), row.mode);
    Polygon(c.dc(), star, 5);
    // A ray from the centre crosses two edges running the same way round: an even count, so
    // ALTERNATE leaves it empty, but a winding number of 2, so WINDING fills it.
    EXPECT_EQ(c.At(40, 40), row.centre) << row.mode;
    // Just below the tip the star is wound once, and both modes fill it.
    EXPECT_EQ(c.At(40, 15), kRed) << "the top point, " << row.mode;
  }
}

TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Canvas c(20, 20);
  Selected brush(c.dc(), CreateSolidBrush(kRed));
  // No pen is selected, so the outline comes from the DC's default black one.
  Rectangle(c.dc(), 2, 2, 10, 10);
  EXPECT_EQ(c.At(2, 2), kBlack);
  EXPECT_EQ(c.At(9, 9), kBlack);
  EXPECT_EQ(c.At(9, 5), kBlack);
  EXPECT_EQ(c.At(3, 3), kRed);
  EXPECT_EQ(c.At(8, 8), kRed);
  EXPECT_EQ(c.At(10, 10), kWhite);
  // The shape covers 2 to 9 on both axes: 64 pixels, of which the inner 6 x 6 are brush and the
  // other 28 pen.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kBlack), 28);
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kRed), 36);
}

TEST(Shapes, FrameRectDrawsAOnePixelBorder) {
  Canvas c(20, 20);
  HBRUSH blue = CreateSolidBrush(kBlue);
  RECT r{1, 1, 6, 5};
  FrameRect(c.dc(), &r, blue);
  DeleteObject(blue);
  // The box is 5 wide and 4 high: two full rows of 5, then the two rows between them add 2 pixels
  // each, so corners count once.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kBlue), 2 * 5 + 2 * 2);
  EXPECT_EQ(c.At(5, 4), kBlue);
  EXPECT_EQ(c.At(3, 3), kWhite);
}

// The progress view's frame: pivot (202, 355), tilt t at radius r is
// (202 + r sin t, 355 - r cos t), arcs counter-clockwise from tilt 90 to tilt 0.
TEST(Shapes, InsideFrameFlatArcKeepsWithinItsBox) {
  // The arc's box runs from x = -72 to y = 629, beyond this surface on the left and at the bottom;
  // the quarter that is drawn lies fully on it.
  Canvas c(640, 560);
  LOGBRUSH brush{BS_SOLID, kGreen, 0};
  Selected pen(c.dc(), ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_INSIDEFRAME,
                                    6, &brush, 0, nullptr));
  ASSERT_TRUE(Arc(c.dc(), -72, 81, 476, 629, 476, 355, 202, 81));
  // Box centre (202, 355) between pixels, radius 274: the band of pixel centres 268 <= d < 274.
  auto at = [](double tilt, double radius) {
    const double t = tilt * 0.017453292519943295;
    return POINT{static_cast<LONG>(202 + radius * std::sin(t)),
                 static_cast<LONG>(355 - radius * std::cos(t))};
  };
  for (double tilt : {10.0, 45.0, 80.0}) {
    // Dropping the fraction leaves the pixel's centre less than 0.71 from the exact point. Radius
    // 271 therefore stays in the band from 268 to 274, and 276 and 265 stay out of it.
    const POINT inBand = at(tilt, 271);
    EXPECT_EQ(c.At(inBand.x, inBand.y), kGreen) << tilt;
    const POINT outside = at(tilt, 276);
    EXPECT_EQ(c.At(outside.x, outside.y), kWhite) << tilt;
    const POINT inside = at(tilt, 265);
    EXPECT_EQ(c.At(inside.x, inside.y), kWhite) << tilt;
  }
  // Not below the pivot nor left of it: the sweep is the upper right quarter.
  const POINT below = at(135, 271);
  EXPECT_EQ(c.At(below.x, below.y), kWhite);
  const POINT left = at(-45, 271);
  EXPECT_EQ(c.At(left.x, left.y), kWhite);
}

TEST(Shapes, PieFillsItsSectorAndOutlinesIt) {
  // The surface shows just the right half of the circle, since the centre lies on its left edge.
  Canvas c(274, 548);
  Selected brush(c.dc(), CreateSolidBrush(kBlack));
  // Radius 274 around (0, 274), from tilt 90 (right) counter-clockwise to tilt 0 (up).
  ASSERT_TRUE(Pie(c.dc(), -274, 0, 274, 548, 274, 274, 0, 0));
  EXPECT_EQ(c.At(100, 150), kBlack);
  EXPECT_EQ(c.At(250, 20), kWhite) << "outside the circle";
  // Its distance from (0, 274) is about 161, well within the radius, so it is the sector's angle
  // that excludes it.
  EXPECT_EQ(c.At(100, 400), kWhite) << "below the start radial";
  EXPECT_EQ(c.At(0, 100), kBlack) << "on the end radial";
}

TEST(Shapes, ZeroSizedShapesDrawNothing) {
  Canvas c(20, 20);
  Selected brush(c.dc(), CreateSolidBrush(kRed));
  // A box without width or height counts as success with nothing to draw, whereas a polygon
  // without points is refused.
  EXPECT_TRUE(Ellipse(c.dc(), 5, 5, 5, 15));
  EXPECT_TRUE(Pie(c.dc(), 5, 5, 15, 5, 15, 5, 5, 5));
  EXPECT_TRUE(Arc(c.dc(), 5, 5, 5, 5, 0, 0, 0, 0));
  EXPECT_FALSE(Polygon(c.dc(), nullptr, 0));
  const POINT flat[] = {{1, 1}, {10, 1}, {15, 1}};
  // The three points lie on one line and enclose no area; a real pen would still draw that line,
  // so it is taken away.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  EXPECT_TRUE(Polygon(c.dc(), flat, 3));
  RECT empty{4, 4, 4, 9};
  FillRect(c.dc(), &empty, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The calls above share one canvas, so a single count shows that none of them left a mark.
  EXPECT_EQ(c.Count({0, 0, 20, 20}, kWhite), 400);
  EXPECT_EQ(CreateCompatibleBitmap(c.dc(), 0, 10), nullptr);
}

TEST(Shapes, EllipseStaysInsideItsBox) {
  Canvas c(20, 20);
  Selected brush(c.dc(), CreateSolidBrush(kRed));
  Ellipse(c.dc(), 0, 0, 10, 10);
  // The outline lies on the box's outermost pixels, columns 0 and 9, not around them.
  EXPECT_EQ(c.At(0, 5), kBlack);  // the outline's leftmost pixel
  EXPECT_EQ(c.At(9, 4), kBlack);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(0, 0), kWhite);
  // Columns and rows from 10 on lie outside the box, whose right and bottom edges are exclusive.
  EXPECT_EQ(c.Count({10, 0, 20, 20}, kBlack) + c.Count({0, 10, 20, 20}, kBlack), 0);
}

TEST(Shapes, HugeShapesCostOnlyWhatTheyCover) {
  // Far larger than any surface: drawn within the bitmap, at once.
  Canvas c(20, 20);
  Selected pen(c.dc(), CreatePen(PS_SOLID, 2, kRed));
  MoveToEx(c.dc(), -900000, -900000, nullptr);
  // The line has slope 1 through the origin, so it crosses the small surface along its diagonal.
  LineTo(c.dc(), 900000, 900000);
  EXPECT_EQ(c.At(10, 10), kRed);
  Ellipse(c.dc(), -900000, -900000, 900000, 900000);
  EXPECT_EQ(c.At(5, 15), kWhite) << "inside, the white brush";
  LOGFONTW lf{};
  // This value has no positive counterpart in 32 bits, so plainly negating it to get a height
  // would overflow.
  lf.lfHeight = INT32_MIN;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), font);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(c.dc(), u"a", 1, &size));
  EXPECT_GT(size.cy, 0);
  SelectObject(c.dc(), old);
  DeleteObject(font);
}
