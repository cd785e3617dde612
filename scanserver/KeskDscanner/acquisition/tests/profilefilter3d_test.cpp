// Per-channel stripe filter: delay and order, profile gaps, bridges for missing frames, the
// end of the stream, and smoothing that reduces noise without crossing jumps or moving a
// point by NoiseLevel or more.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

// Row of the line at (x, frame).
using Surface = std::function<double(double x, int frame)>;

std::unique_ptr<MScanStripePixel> Stripe(LONG number, const Surface& row, double noise,
                                         int first = 0, int last = 1193) {
  auto s = std::make_unique<MScanStripePixel>();
  s->SetImageNumber(number);
  laserimage::Noise n(static_cast<std::uint32_t>(number + 17));
  for (int x = first; x <= last; ++x) {
    MScanPixel p;
    p.SetCoordinate(MPoint2D(x, row(x, number) + noise * n.Next()));
    p.SetIntensity(static_cast<float>(number));
    s->GetPixels().Add(p);
  }
  return s;
}

MSpeckle3DSettings EnabledSpeckle3D() {
  MSpeckle3DSettings s;
  s.Enable = true;
  return s;
}

struct Stream {
  std::vector<std::unique_ptr<MScanStripePixel>> out;
  std::vector<int> codes;
  std::vector<std::unique_ptr<MScanStripePixel>> in;  // copies of what went in
};

using Factory = std::function<std::unique_ptr<MScanStripePixel>(LONG number)>;

// Feeds the numbered stripes and drains the filter.
Stream Feed(MSpeckleFilter3D& filter, const std::vector<LONG>& numbers, const Factory& make) {
  Stream run;
  for (LONG n : numbers) {
    auto s = make(n);
    run.in.push_back(std::make_unique<MScanStripePixel>(*s));
    std::unique_ptr<MScanStripePixel> out;
    const int code = filter.FilterStripe(out, std::move(s));
    run.codes.push_back(code);
    EXPECT_TRUE(code == MSpeckleFilter3D::Released || code == MSpeckleFilter3D::Filling) << code;
    if (out) run.out.push_back(std::move(out));
  }
  for (int guard = 0; guard < 100; ++guard) {
    std::unique_ptr<MScanStripePixel> out;
    const int code = filter.FilterStripe(out, nullptr);
    if (code == MSpeckleFilter3D::Empty) return run;
    EXPECT_EQ(code, MSpeckleFilter3D::Released);
    run.out.push_back(std::move(out));
  }
  ADD_FAILURE() << "the filter did not drain";
  return run;
}

Stream Feed(MSpeckleFilter3D& filter, const std::vector<LONG>& numbers, const Surface& row,
            double noise) {
  return Feed(filter, numbers, [&](LONG n) { return Stripe(n, row, noise); });
}

std::vector<LONG> Numbers(int count, int first = 1) {
  std::vector<LONG> v;
  for (int i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

int Delay(const Stream& run) {
  int filling = 0;
  while (filling < static_cast<int>(run.codes.size()) && run.codes[filling] == MSpeckleFilter3D::Filling) ++filling;
  return filling;
}

double FlatSurface(double, int) { return 300.0; }

TEST(SpeckleFilter3D, DisabledPassesStripesUnchangedWithTheSameDelay) {
  MSpeckleFilter3D off;
  off.Configure(MSpeckle3DSettings());
  const Stream a = Feed(off, Numbers(30), FlatSurface, 0.3);
  MSpeckleFilter3D on;
  on.Configure(EnabledSpeckle3D());
  const Stream b = Feed(on, Numbers(30), FlatSurface, 0.3);
  // W 7, C0 6, C1 7: the smoothing follows the newest profile by 9 frames.
  EXPECT_EQ(Delay(a), 9);
  EXPECT_EQ(Delay(b), 9);
  ASSERT_EQ(a.out.size(), 30u);
  for (std::size_t i = 0; i < a.out.size(); ++i) {
    EXPECT_EQ(a.out[i]->GetImageNumber(), static_cast<LONG>(i + 1));
    const MArray<MScanPixel>& p = a.out[i]->GetPixels();
    const MArray<MScanPixel>& q = a.in[i]->GetPixels();
    ASSERT_EQ(p.GetSize(), q.GetSize());
    for (int k = 0; k < p.GetSize(); ++k) ASSERT_EQ(p[k].GetCoordinate().y, q[k].GetCoordinate().y);
  }
}

// Noise on a smooth surface goes down; no point moves by NoiseLevel (0.5) or more.
TEST(SpeckleFilter3D, SmoothsNoiseAndMovesNoPointTooFar) {
  for (LONG degree : {1, 2}) {
    MSpeckle3DSettings s = EnabledSpeckle3D();
    s.Degree = degree;
    MSpeckleFilter3D filter;
    filter.Configure(s);
    const Surface surface = [](double x, int f) { return 200.0 + 0.05 * x + 0.02 * f + 1e-5 * x * x; };
    const Stream run = Feed(filter, Numbers(40), surface, 0.2);
    ASSERT_EQ(run.out.size(), 40u);
    double before = 0.0;
    double after = 0.0;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
      const MArray<MScanPixel>& p = run.out[i]->GetPixels();
      const MArray<MScanPixel>& q = run.in[i]->GetPixels();
      const int frame = run.in[i]->GetImageNumber();
      for (int k = 0; k < p.GetSize(); ++k) {
        const double x = q[k].GetCoordinate().x;
        const double moved = p[k].GetCoordinate().y - q[k].GetCoordinate().y;
        ASSERT_LT(std::fabs(moved), 0.5) << frame << " " << x;
        ASSERT_EQ(p[k].GetCoordinate().x, x);
        const double truth = surface(x, frame);
        before += (q[k].GetCoordinate().y - truth) * (q[k].GetCoordinate().y - truth);
        after += (p[k].GetCoordinate().y - truth) * (p[k].GetCoordinate().y - truth);
      }
    }
    EXPECT_LT(after, 0.25 * before) << degree;
  }
}

// A jump of the line along the line, and one from frame to frame: points next to them are
// smoothed from their own side, so their noise goes down too.
TEST(SpeckleFilter3D, JumpsAreNotSmoothedAcross) {
  const Surface along = [](double x, int) { return x < 600 ? 200.0 : 210.0; };
  const Surface intime = [](double, int f) { return f < 20 ? 200.0 : 210.0; };
  for (const Surface* surface : {&along, &intime}) {
    MSpeckleFilter3D filter;
    filter.Configure(EnabledSpeckle3D());
    const Stream run = Feed(filter, Numbers(40), *surface, 0.2);
    double before = 0.0;
    double after = 0.0;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
      const int frame = run.in[i]->GetImageNumber();
      const MArray<MScanPixel>& p = run.out[i]->GetPixels();
      const MArray<MScanPixel>& q = run.in[i]->GetPixels();
      for (int k = 0; k < p.GetSize(); ++k) {
        const double x = q[k].GetCoordinate().x;
        const bool near = surface == &along ? std::fabs(x - 599.5) < 3 : (frame == 19 || frame == 20);
        if (!near || x < 20 || x > 1170) continue;
        const double truth = (*surface)(x, frame);
        before += std::pow(q[k].GetCoordinate().y - truth, 2);
        after += std::pow(p[k].GetCoordinate().y - truth, 2);
      }
    }
    EXPECT_LT(after, 0.6 * before) << (surface == &along ? "along the line" : "in time");
  }
}

TEST(SpeckleFilter3D, PointsOutsideTheProfileAreLeft) {
  MSpeckleFilter3D filter;
  filter.Configure(EnabledSpeckle3D());
  const Stream run = Feed(filter, Numbers(30), [](LONG number) {
    auto s = Stripe(number, FlatSurface, 0.2, 0, 1190);
    laserimage::Noise n(static_cast<std::uint32_t>(number));
    for (double x : {-7.0, -6.6, 1193.4, 1193.6, 1270.0}) {
      MScanPixel p;
      p.SetCoordinate(MPoint2D(x, 300.0 + 0.2 * n.Next()));
      s->GetPixels().Add(p);
    }
    return s;
  });
  ASSERT_EQ(run.out.size(), 30u);
  int moved = 0;
  for (std::size_t i = 0; i < run.out.size(); ++i) {
    const MArray<MScanPixel>& p = run.out[i]->GetPixels();
    const MArray<MScanPixel>& q = run.in[i]->GetPixels();
    const int n = p.GetSize();
    // Columns -7 (x -6.6 rounds to -7), 1200 and 1270 lie outside; -6 and 1193 inside.
    EXPECT_EQ(p[n - 5].GetCoordinate().y, q[n - 5].GetCoordinate().y);
    EXPECT_EQ(p[n - 4].GetCoordinate().y, q[n - 4].GetCoordinate().y);
    EXPECT_EQ(p[n - 2].GetCoordinate().y, q[n - 2].GetCoordinate().y);
    EXPECT_EQ(p[n - 1].GetCoordinate().y, q[n - 1].GetCoordinate().y);
    moved += p[500].GetCoordinate().y != q[500].GetCoordinate().y;
  }
  EXPECT_GT(moved, 20);
}

// Gaps of up to five columns between two present ones are filled by a straight line, unless
// the step across is more than 2 C0Gap.
TEST(SpeckleFilter3D, ProfileGaps) {
  struct Case {
    int gap;
    double step;
    bool filled;
  } cases[] = {{5, 1.0, true}, {6, 1.0, false}, {3, 2.0, true}, {3, 2.1, false}};
  for (const Case& c : cases) {
    MSpeckleFilter3D filter;
    filter.Configure(EnabledSpeckle3D());
    auto s = std::make_unique<MScanStripePixel>();
    s->SetImageNumber(1);
    for (int x = 0; x < 1000; ++x) {
      if (x >= 100 && x < 100 + c.gap) continue;
      MScanPixel p;
      p.SetCoordinate(MPoint2D(x, x < 100 ? 50.0 : 50.0 + c.step));
      s->GetPixels().Add(p);
    }
    std::unique_ptr<MScanStripePixel> out;
    filter.FilterStripe(out, std::move(s));
    const double* profile = filter.GetProfile(0);
    const int column = 100 + 6;
    if (c.filled) {
      EXPECT_NEAR(profile[column], 50.0 + c.step / (c.gap + 1), 1e-12) << c.gap << " " << c.step;
    } else {
      EXPECT_EQ(profile[column], MSpeckleFilter3D::kMissing) << c.gap << " " << c.step;
    }
  }
}

// Numbers 1, 2, 4: a bridge for 3 is made from 2 and 4, filtered with the others and never
// handed out; a larger gap gets an empty bridge. Every stripe given comes out once, in order.
TEST(SpeckleFilter3D, MissingFramesAreBridged) {
  for (int step : {1, 3}) {
    MSpeckleFilter3D filter;
    filter.Configure(EnabledSpeckle3D());
    filter.SetFrameNumberStep(step);
    std::vector<LONG> numbers;
    for (LONG n : {1, 2, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16}) numbers.push_back(n * step);
    const Stream run = Feed(filter, numbers, [](double x, int) { return 80.0 + 0.01 * x; }, 0.1);
    ASSERT_EQ(run.out.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(run.out[i]->GetImageNumber(), numbers[i]);
    // The bridge of frame 3 is frame index 2 of the history: the mean of stripes 2 and 4.
    const double* bridge = filter.GetProfile(2);
    EXPECT_NEAR(bridge[506], 80.0 + 0.01 * 500, 0.1 + 1e-9);
  }
}

TEST(SpeckleFilter3D, EndOfStreamHandsOutEveryStripe) {
  MSpeckleFilter3D filter;
  filter.Configure(EnabledSpeckle3D());
  const Stream run = Feed(filter, Numbers(5), FlatSurface, 0.0);
  EXPECT_EQ(run.out.size(), 5u);
  std::unique_ptr<MScanStripePixel> out;
  EXPECT_EQ(filter.FilterStripe(out, nullptr), MSpeckleFilter3D::Empty);
}

// A bridge made while the filter is still filling, or one queued when the stream ends, holds
// back no stripe given: the drain hands out every one, then Empty.
TEST(SpeckleFilter3D, BridgesLoseNoStripeAtTheEnd) {
  std::vector<LONG> late = Numbers(20);
  late.push_back(22);
  const std::vector<LONG> streams[] = {{1, 2, 4}, {1, 3}, late};
  for (const std::vector<LONG>& numbers : streams) {
    MSpeckleFilter3D filter;
    filter.Configure(EnabledSpeckle3D());
    const Stream run = Feed(filter, numbers, FlatSurface, 0.1);
    ASSERT_EQ(run.out.size(), numbers.size()) << numbers.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(run.out[i]->GetImageNumber(), numbers[i]);
  }
}

// Several points in one column: the profile holds the last of them, and only a point at the
// profile's row is smoothed; the others keep their rows.
TEST(SpeckleFilter3D, PointsSharingAColumnKeepTheirOwnRows) {
  MSpeckleFilter3D filter;
  filter.Configure(EnabledSpeckle3D());
  const Stream run = Feed(filter, Numbers(30), [](LONG number) {
    auto s = std::make_unique<MScanStripePixel>();
    s->SetImageNumber(number);
    laserimage::Noise n(static_cast<std::uint32_t>(number + 5));
    for (int x = 0; x <= 1000; ++x) {
      for (double row : {250.0, 300.0}) {
        MScanPixel p;
        p.SetCoordinate(MPoint2D(x, row + 0.2 * n.Next()));
        s->GetPixels().Add(p);
      }
    }
    return s;
  });
  ASSERT_EQ(run.out.size(), 30u);
  int smoothed = 0;
  for (std::size_t i = 0; i < run.out.size(); ++i) {
    const MArray<MScanPixel>& p = run.out[i]->GetPixels();
    const MArray<MScanPixel>& q = run.in[i]->GetPixels();
    for (int k = 0; k < p.GetSize(); k += 2) {
      ASSERT_EQ(p[k].GetCoordinate().y, q[k].GetCoordinate().y) << i << " " << k;
      ASSERT_LT(std::fabs(p[k + 1].GetCoordinate().y - q[k + 1].GetCoordinate().y), 0.5);
      smoothed += p[k + 1].GetCoordinate().y != q[k + 1].GetCoordinate().y;
    }
  }
  EXPECT_GT(smoothed, 20 * 900);
}

TEST(SpeckleFilter3D, InvalidWindowsPassStripesUnchanged) {
  MSpeckle3DSettings s = EnabledSpeckle3D();
  s.WindowSizeSmooth = 21;
  MSpeckleFilter3D filter;
  filter.Configure(s);
  EXPECT_FALSE(filter.IsActive());
  const Stream run = Feed(filter, Numbers(20), FlatSurface, 0.3);
  ASSERT_EQ(run.out.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(run.out[i]->GetPixels()[500].GetCoordinate().y, run.in[i]->GetPixels()[500].GetCoordinate().y);
  }
}

// A filter configured again takes the new windows and degree: it filters as a new one does.
TEST(SpeckleFilter3D, ReconfiguredFilterFollowsTheSettings) {
  const Surface surface = [](double x, int f) { return 150.0 + 0.02 * x + 1e-5 * x * x + 0.05 * f; };
  MSpeckle3DSettings quadric = EnabledSpeckle3D();
  MSpeckle3DSettings plane = EnabledSpeckle3D();
  plane.Degree = 1;
  plane.WindowSizeSmooth = 5;
  MSpeckleFilter3D reused;
  reused.Configure(quadric);
  Feed(reused, Numbers(20), surface, 0.2);
  reused.Configure(plane);
  const Stream again = Feed(reused, Numbers(20), surface, 0.2);
  MSpeckleFilter3D fresh;
  fresh.Configure(plane);
  const Stream expected = Feed(fresh, Numbers(20), surface, 0.2);
  ASSERT_EQ(again.out.size(), expected.out.size());
  for (std::size_t i = 0; i < again.out.size(); ++i) {
    const MArray<MScanPixel>& p = again.out[i]->GetPixels();
    const MArray<MScanPixel>& q = expected.out[i]->GetPixels();
    for (int k = 0; k < p.GetSize(); ++k) ASSERT_EQ(p[k].GetCoordinate().y, q[k].GetCoordinate().y) << i << " " << k;
  }
}

}  // namespace
