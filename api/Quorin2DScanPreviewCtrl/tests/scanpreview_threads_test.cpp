// Purpose: a host thread that changes the preview's points while the control's own thread
// paints never gets a frame that shows half of one set and half of the other: each rendered
// frame holds exactly the dots of one of the two sets. (The setter is called straight through
// the dual interface from the other thread, as a host that skips marshalling does.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/Quorin2DScanPreviewCtrl/tests/previewhost.h"

using preview_test::Doubles;
using preview_test::PreviewTest;
using preview_test::Surface;

namespace {

using ScanPreviewThreads = PreviewTest;

// 60 saturated points along y = 0 between x0 and x1, on one pixel row of the plain layout.
std::vector<double> Row(double x0, double x1) {
  std::vector<double> data;
  for (int i = 0; i < 60; ++i) data.insert(data.end(), {x0 + (x1 - x0) * i / 59.0, 0.0, 1.0, 1.0});
  return data;
}

}  // namespace

TEST_F(ScanPreviewThreads, EveryFrameShowsOneWholeSetOfPoints) {
  PlainLayout();
  ASSERT_EQ(preview->SetCycle(nullptr), S_OK);
  const Doubles left(Row(-45, -5)), right(Row(5, 45));
  ASSERT_EQ(preview->SetScanPoints(left.get()), S_OK);
  _D2DScanPreview* target = preview.p;
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0}, frames{0};
  // A few changes per frame, made while the control's thread serves its messages and renders,
  // so that its queue of redraw requests always runs dry.
  std::thread host([&] {
    int seen = 0;
    for (int i = 0; !stop.load(); ++i) {
      EXPECT_EQ(target->SetScanPoints(i % 2 ? left.get() : right.get()), S_OK);
      changes.fetch_add(1);
      if (i % 5 == 4) {
        while (frames.load() == seen && !stop.load()) std::this_thread::yield();
        seen = frames.load();
      }
    }
  });
  int leftFrames = 0, rightFrames = 0;
  for (int frame = 0; frame < 60; ++frame) {
    const Surface s = Frame();
    frames.fetch_add(1);
    // The row of the dots: y = 0 lands on the crosshair row, 79 of the buffer, 150 of the control.
    int onLeft = 0, onRight = 0;
    for (int x = 0; x < preview_test::kSide; ++x) {
      const bool dot = preview_test::ColorOf(s.At(x, PreviewTest::kTop + 78)) == RGB(200, 0, 0);
      (x < 150 ? onLeft : onRight) += dot;
    }
    EXPECT_TRUE((onLeft > 0) != (onRight > 0)) << "frame " << frame << ": " << onLeft << " left, " << onRight << " right";
    leftFrames += onLeft > 0;
    rightFrames += onRight > 0;
  }
  stop.store(true);
  host.join();
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(leftFrames + rightFrames, 60);
}
