// Purpose: regions combine, frame and clip by their pixel sets, worked out by hand.
#include <gtest/gtest.h>

#include "platform/ui/gdi/tests/support/canvas.h"

using namespace gdi_test;

// Each row is checked by return value, bounding box and two points, so a region that merely has
// the right box fails: for "or", (12, 2) lies inside the box (0, 0, 15, 15) but in neither square.
TEST(Regions, CombineGivesTheSetOperations) {
  // a = (0, 0, 10, 10), b = (5, 5, 15, 15): they share the square (5, 5, 10, 10).
  struct Row {
    const char* name;
    int mode;
    int complexity;
    RECT box;
    POINT inside, outside;
  } rows[] = {
      {"and", RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {"or", RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {"xor", RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {"diff", RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 7}, {7, 7}},
      {"copy", RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {7, 7}, {12, 12}},
  };
  for (const Row& row : rows) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes into a region that already exists, so the destination starts as an empty
    // one.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, row.mode), row.complexity) << row.name;
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_TRUE(EqualRect(&box, &row.box)) << row.name;
    EXPECT_TRUE(PtInRegion(d, row.inside.x, row.inside.y)) << row.name;
    EXPECT_FALSE(PtInRegion(d, row.outside.x, row.outside.y)) << row.name;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
}

TEST(Regions, RefusesBadArguments) {
  HRGN a = CreateRectRgn(0, 0, 4, 4);
  // RGN_AND needs two sources, so a null second one is an error; 9 on the next line is no combine
  // mode.
  EXPECT_EQ(CombineRgn(a, a, nullptr, RGN_AND), ERROR);
  EXPECT_EQ(CombineRgn(a, a, a, 9), ERROR);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
  // The address of a local variable was never handed out as a handle, and the box is null as well.
  EXPECT_EQ(GetRgnBox(reinterpret_cast<HRGN>(&a), nullptr), ERROR);
  DeleteObject(a);
  EXPECT_FALSE(DeleteObject(a)) << "a handle is dead once deleted";
}

TEST(Regions, PolygonRegionAndOffset) {
  const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN r = CreatePolygonRgn(triangle, 3, ALTERNATE);
  // Membership goes by pixel centres: (8, 0) gives 8.5 + 0.5 = 9 < 10 and is inside, while (9, 0)
  // gives exactly 10, on the slanted edge, and is outside.
  EXPECT_TRUE(PtInRegion(r, 8, 0));
  EXPECT_FALSE(PtInRegion(r, 9, 0));
  EXPECT_EQ(OffsetRgn(r, 100, 50), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(r, 108, 50));
  EXPECT_FALSE(PtInRegion(r, 8, 0));
  DeleteObject(r);
  // Zero points with a valid pointer give a real, empty region that must still be deleted, unlike
  // the null pointer refused above.
  HRGN none = CreatePolygonRgn(triangle, 0, ALTERNATE);
  RECT box;
  EXPECT_EQ(GetRgnBox(none, &box), NULLREGION);
  DeleteObject(none);
}

TEST(Regions, FrameRgnTwoByTwoPaintsTheInnerBorder) {
  Canvas c(30, 30);
  HRGN r = CreateRectRgn(10, 10, 20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  ASSERT_TRUE(FrameRgn(c.dc(), r, red, 2, 2));
  // The region covers 10 to 19 on both axes, so a frame two wide takes 10, 11 and 18, 19.
  for (int i : {10, 11, 18, 19}) {
    EXPECT_EQ(c.At(i, 15), kRed) << i;
    EXPECT_EQ(c.At(15, i), kRed) << i;
  }
  EXPECT_EQ(c.At(12, 12), kWhite);
  EXPECT_EQ(c.At(17, 17), kWhite);
  EXPECT_EQ(c.At(9, 15), kWhite);
  EXPECT_EQ(c.At(20, 15), kWhite);
  // The 10 x 10 square less its 6 x 6 interior leaves 64 framed pixels.
  EXPECT_EQ(c.Count({0, 0, 30, 30}, kRed), 100 - 36);
  DeleteObject(red);
  DeleteObject(r);
}

TEST(Regions, ClipRegionLimitsDrawing) {
  Canvas c(20, 20);
  const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN clip = CreatePolygonRgn(triangle, 3, ALTERNATE);
  EXPECT_EQ(SelectClipRgn(c.dc(), clip), COMPLEXREGION);
  DeleteObject(clip);  // the DC keeps a copy
  RECT all{0, 0, 20, 20};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Rows 0 to 8 hold 9, 8, ... 1 pixels, which makes 45.
  EXPECT_EQ(c.Count(all, kBlack), 45);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  // The widest row ends at x = 8, and the box's right edge is exclusive.
  EXPECT_EQ(box.right, 9);
  // A null region removes the clip, so the second fill reaches all 20 x 20 pixels.
  SelectClipRgn(c.dc(), nullptr);
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(all, kBlack), 400);
}
