// The image buffer's ring queues allocate nothing in the steady state of a capture: images
// moving between them in arrival order, the conversion lagging, overtaken, or fast-tracked to
// the newest, once each queue has held the whole pool; nor does a capture that overtakes the
// conversion frame after frame, once the first lost frame is logged, nor the stripe filter
// bridging the frames lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
// The counting operator new allocates with malloc, so its delete frees.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Images stand in as distinct pointers; the queues never touch them.
DICoMScannerImage* Image(int i) { return reinterpret_cast<DICoMScannerImage*>(static_cast<std::uintptr_t>(16 + 16 * i)); }

// Moves n images from one queue to the other, oldest or newest first.
void Move(MImageBuffer::Queue& from, MImageBuffer::Queue& to, int n, bool newest = false) {
  for (int i = 0; i < n && !from.IsEmpty(); ++i) to.Push(newest ? from.PopNewest() : from.Pop());
}

TEST(ImageBufferSteadyState, RingQueuesAllocateNothing) {
  MImageBuffer::Queue store;
  MImageBuffer::Queue unconsumed;
  for (int i = 0; i < MImageBuffer::kPoolSize; ++i) store.Push(Image(i));
  // Warm-up: the unconsumed queue holds the whole pool once.
  Move(store, unconsumed, MImageBuffer::kPoolSize);
  Move(unconsumed, store, MImageBuffer::kPoolSize);
  const long before = g_allocations.load();
  for (int round = 0; round < 1000; ++round) {
    Move(store, unconsumed, 5);
    Move(unconsumed, store, 3);  // the conversion lags
    Move(unconsumed, store, 1, true);
    if (store.IsEmpty()) Move(unconsumed, store, 1);  // overtaken: the oldest frame is lost
    if (!unconsumed.IsEmpty()) (void)unconsumed.At(unconsumed.GetCount() - 1);
    if (round % 50 == 0) Move(unconsumed, store, MImageBuffer::kPoolSize);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(store.GetCount() + unconsumed.GetCount(), MImageBuffer::kPoolSize);
  EXPECT_EQ(store.GetCapacity(), MImageBuffer::kPoolSize);
  EXPECT_EQ(unconsumed.GetCapacity(), MImageBuffer::kPoolSize);
}

TEST(ImageBufferSteadyState, LostFramesAllocateNothing) {
  fake::ImageClass imageClass;
  MImageBuffer buffer;
  ASSERT_TRUE(buffer.InitialiseImageList(8, 6));
  auto store = [&] {
    DICoMScannerImage* image = nullptr;
    ASSERT_TRUE(buffer.GetImageToStore(&image));
    buffer.ReturnImageToStore(&image);
  };
  for (int i = 0; i <= MImageBuffer::kPoolSize; ++i) store();  // the last one overwrites a frame
  ASSERT_EQ(buffer.GetLostImageCount(), 1u);
  const long before = g_allocations.load();
  for (int i = 0; i < 100; ++i) store();  // well within the interval between records
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(buffer.GetLostImageCount(), 101u);
}

// Frames lost one or three at a time: the filter bridges each gap with a stripe of its own.
TEST(ImageBufferSteadyState, StripeFilterBridgesLostFramesWithoutAllocating) {
  MSpeckle3DSettings settings;
  settings.Enable = true;
  MSpeckleFilter3D filter;
  filter.Configure(settings);
  std::vector<std::unique_ptr<MScanStripePixel>> spare;
  for (int i = 0; i < 64; ++i) {
    spare.push_back(std::make_unique<MScanStripePixel>());
    for (int x = 0; x < 1000; ++x) {
      MScanPixel p;
      p.SetCoordinate(MPoint2D(x, 500.0 + 0.01 * x));
      spare.back()->GetPixels().Add(p);
    }
  }
  long before = 0;
  LONG number = 0;
  for (int k = 0; k < 200; ++k) {
    if (k == 100) before = g_allocations.load();  // the filter's storage has reached its size
    number += k % 5 == 0 ? 2 : k % 7 == 0 ? 4 : 1;
    std::unique_ptr<MScanStripePixel> stripe = std::move(spare.back());
    spare.pop_back();
    stripe->SetImageNumber(number);
    std::unique_ptr<MScanStripePixel> out;
    ASSERT_NE(filter.FilterStripe(out, std::move(stripe)), MSpeckleFilter3D::Failed);
    if (out) spare.push_back(std::move(out));
    ASSERT_FALSE(spare.empty());
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
