// Image buffer: the pool, the hand-over operations, the overwrite rule for a full buffer, the
// image event, clearing, a failing pool and the ring queues underneath.
#include <gtest/gtest.h>

#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/driverlog.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {

// A wait of zero milliseconds returns at once, so this reads the event's state without blocking.
bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

class ImageBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(buffer.InitialiseImageList(8, 6)); }
  // Stores a frame with this number and returns the image used.
  DICoMScannerImage* Store(LONG frame) {
    DICoMScannerImage* image = nullptr;
    EXPECT_TRUE(buffer.GetImageToStore(&image));
    image->SetFrameNumber(frame);
    // Returning the image sets the caller's pointer to null, so the address is saved first. It
    // serves to recognise the image later; the buffer still owns it.
    DICoMScannerImage* kept = image;
    EXPECT_TRUE(buffer.ReturnImageToStore(&image));
    EXPECT_EQ(image, nullptr);
    return kept;
  }
  LONG Frame(DICoMScannerImage* image) {
    // Starts at -2 so that a number that was never filled in cannot pass for -1, the buffer's
    // answer when no frame waits.
    LONG n = -2;
    image->GetFrameNumber(&n);
    return n;
  }

  // Must precede the buffer: SetUp needs it to create the images, and members are destroyed in
  // reverse order.
  fake::ImageClass imageClass;
  MImageBuffer buffer;
};

TEST_F(ImageBufferTest, PoolOfSizedImages) {
  EXPECT_EQ(imageClass.factory->created, 160);
  DICoMScannerImage* image = nullptr;
  ASSERT_TRUE(buffer.GetImageToStore(&image));
  EXPECT_EQ(fake::AsFake(image)->width, 8);
  EXPECT_EQ(fake::AsFake(image)->height, 6);
  // Cancelling gives the image back without offering it for conversion, so the count stays at
  // zero.
  buffer.CancelImageToStore(&image);
  EXPECT_EQ(buffer.GetNumberOfImagesToConvert(), 0);
}

TEST_F(ImageBufferTest, FullBufferOverwritesTheOldestFrame) {
  std::vector<DICoMScannerImage*> stored;
  // Uses up the whole pool: all 160 images now wait for conversion and none is free.
  for (LONG f = 0; f < 160; ++f) stored.push_back(Store(f));
  EXPECT_EQ(buffer.GetNumberOfImagesToConvert(), 160);
  DICoMScannerImage* image = nullptr;
  ASSERT_TRUE(buffer.GetImageToStore(&image));
  // With no free image, the capture gets the one holding the oldest frame. That frame is counted
  // as lost, and 159 remain waiting.
  EXPECT_EQ(image, stored[0]);
  EXPECT_EQ(buffer.GetLostImageCount(), 1u);
  EXPECT_EQ(buffer.GetNumberOfImagesToConvert(), 159);
  buffer.CancelImageToStore(&image);
}

// Frames lost in a burst make one record; the buffer's clearing says how many more were lost.
TEST_F(ImageBufferTest, LostFramesAreLoggedOnceAnIntervalAndAllCounted) {
  for (LONG f = 0; f < 160; ++f) Store(f);
  const std::string more = "4 more images were lost since the last record of a lost image.";
  // Counts are compared with those taken here, since other tests may have logged the same text.
  const int records = driverlog::Count("Image will be lost.");
  const int rests = driverlog::Count(more);
  // Five frames are lost: the first makes the record, the other four are only counted until Clear
  // reports them.
  for (LONG f = 160; f < 165; ++f) Store(f);  // well within the interval between records
  EXPECT_EQ(buffer.GetLostImageCount(), 5u);
  EXPECT_EQ(driverlog::Count("Image will be lost."), records + 1);
  EXPECT_EQ(driverlog::Count(more), rests);
  buffer.Clear();
  EXPECT_EQ(driverlog::Count(more), rests + 1);
}

// A road that keeps up writes into the images in flight, not into all 160 in turn.
TEST_F(ImageBufferTest, TheImageFreedLastIsStoredNext) {
  DICoMScannerImage* first = Store(1);
  // Keeps a second image in use. The other 158 are still free when the first comes back, yet that
  // one must be chosen before them.
  Store(2);
  DICoMScannerImage* image = nullptr;
  ASSERT_TRUE(buffer.GetOldestImageToConvert(&image));
  buffer.ReturnImageToConvert(&image);
  ASSERT_TRUE(buffer.GetImageToStore(&image));
  EXPECT_EQ(image, first);
  buffer.CancelImageToStore(&image);
}

TEST_F(ImageBufferTest, NewestAndOldest) {
  EXPECT_EQ(buffer.GetMostRecentFrameNumber(), -1);
  for (LONG f : {7, 8, 9}) Store(f);
  EXPECT_EQ(buffer.GetMostRecentFrameNumber(), 9);
  DICoMScannerImage* image = nullptr;
  // Taking the newest leaves the order of the rest alone: of 7, 8 and 9, frame 9 goes first, then
  // 7 and 8 from the old end.
  ASSERT_TRUE(buffer.GetMostRecentImageToConvert(&image));
  EXPECT_EQ(Frame(image), 9);
  buffer.ReturnImageToConvert(&image);
  ASSERT_TRUE(buffer.GetOldestImageToConvert(&image));
  EXPECT_EQ(Frame(image), 7);
  buffer.ReturnImageToConvert(&image);
  ASSERT_TRUE(buffer.GetOldestImageToConvert(&image));
  EXPECT_EQ(Frame(image), 8);
  buffer.ReturnImageToConvert(&image);
  EXPECT_FALSE(buffer.GetOldestImageToConvert(&image));
  EXPECT_EQ(buffer.GetMostRecentFrameNumber(), -1);
}

TEST_F(ImageBufferTest, ImageEventFollowsTheUnconsumedQueue) {
  const HANDLE event = buffer.GetImageEvent();
  EXPECT_FALSE(Signalled(event));
  Store(1);
  Store(2);
  EXPECT_TRUE(Signalled(event));
  DICoMScannerImage* image = nullptr;
  buffer.GetOldestImageToConvert(&image);
  EXPECT_TRUE(Signalled(event));  // one image still waits
  buffer.ReturnImageToConvert(&image);
  // With one image left, the newest is also the last, and taking it resets the event.
  buffer.GetMostRecentImageToConvert(&image);
  EXPECT_FALSE(Signalled(event));
  buffer.ReturnImageToConvert(&image);

  // The capture thread taking the last unconsumed image also resets the event, so that the
  // conversion thread does not wake for nothing.
  std::vector<DICoMScannerImage*> held;
  // Takes every image out of the pool, so that the one returned below is the only one the buffer
  // holds.
  for (int i = 0; i < 160; ++i) {
    buffer.GetImageToStore(&image);
    held.push_back(image);
  }
  image->SetFrameNumber(5);
  // The return goes through a copy of the pointer, as it nulls the one it is given. The image also
  // leaves the held list, or it would be given back twice.
  DICoMScannerImage* last = image;
  held.pop_back();
  buffer.ReturnImageToStore(&last);
  EXPECT_TRUE(Signalled(event));
  // No image is free, so the capture takes the waiting frame 5 and empties the unconsumed queue.
  ASSERT_TRUE(buffer.GetImageToStore(&image));
  EXPECT_EQ(Frame(image), 5);
  EXPECT_FALSE(Signalled(event));
  buffer.CancelImageToStore(&image);
  // Iterates by reference because the cancel call changes the pointer. These are the 159 images
  // still held.
  for (DICoMScannerImage*& h : held) buffer.CancelImageToStore(&h);
}

TEST_F(ImageBufferTest, ClearReleasesWhatComesBack) {
  DICoMScannerImage* capturing = nullptr;
  DICoMScannerImage* converting = nullptr;
  ASSERT_TRUE(buffer.GetImageToStore(&capturing));
  Store(3);
  ASSERT_TRUE(buffer.GetOldestImageToConvert(&converting));
  EXPECT_EQ(fake::g_liveImages, 160);
  buffer.Clear();
  // Clear releases the 158 images the buffer holds. The two that are out with the capture and the
  // conversion must stay alive until they are returned.
  EXPECT_EQ(fake::g_liveImages, 2);
  EXPECT_FALSE(Signalled(buffer.GetImageEvent()));
  buffer.CancelImageToStore(&capturing);
  buffer.ReturnImageToConvert(&converting);
  EXPECT_EQ(capturing, nullptr);
  // An image that comes back after Clear is released instead of rejoining the pool, so later
  // requests find nothing.
  EXPECT_EQ(fake::g_liveImages, 0);
  DICoMScannerImage* image = nullptr;
  EXPECT_FALSE(buffer.GetImageToStore(&image));
  EXPECT_FALSE(buffer.GetOldestImageToConvert(&image));
}

// Not a fixture test, since the fixture's SetUp would fill the pool. When one image cannot be
// created, those made before it are released too, so no partly filled pool remains.
TEST(ImageBuffer, FailingImageEmptiesTheBuffer) {
  fake::ImageClass imageClass;
  imageClass.factory->failAt = 100;
  MImageBuffer buffer;
  EXPECT_FALSE(buffer.InitialiseImageList(8, 6));
  EXPECT_EQ(fake::g_liveImages, 0);
  DICoMScannerImage* image = nullptr;
  EXPECT_FALSE(buffer.GetImageToStore(&image));
}

// No image class is set up here, so the images cannot be created and the initialisation reports
// failure.
TEST(ImageBuffer, WithoutTheImageClassNothingIsReady) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MImageBuffer buffer;
  EXPECT_FALSE(buffer.InitialiseImageList(8, 6));
  CoUninitialize();
}

// The rings: order, wrap-around, growth that lays the images out again.
TEST(ImageBufferQueue, RingOrder) {
  fake::ImageClass imageClass;
  std::vector<DICoMScannerImage*> images;
  for (LONG i = 0; i < 5; ++i) {
    auto* image = new fake::ScannerImage;
    image->SetFrameNumber(i);
    images.push_back(image);
  }
  MImageBuffer::Queue q;
  EXPECT_TRUE(q.IsEmpty());
  q.Push(images[0]);
  q.Push(images[1]);
  q.Push(images[2]);
  // The ring grows by just what it needs: three pushes give three slots.
  EXPECT_EQ(q.GetCapacity(), 3);
  EXPECT_EQ(q.Pop(), images[0]);
  EXPECT_EQ(q.Pop(), images[1]);
  // The two pops freed slots 0 and 1, so the ring wraps: frame 2 is in slot 2 and frame 3 goes to
  // slot 0.
  q.Push(images[3]);  // slot 0
  EXPECT_EQ(q.GetCapacity(), 3);
  EXPECT_EQ(q.At(0), images[2]);
  EXPECT_EQ(q.At(q.GetCount() - 1), images[3]);
  q.Push(images[4]);
  // Frame 4 took slot 1 and the ring is full, so this push has to grow it. The order must come out
  // as 2, 3, 4, 0, which the pops from both ends confirm.
  q.Push(images[0]);  // full and wrapped: grows to 4, oldest first
  EXPECT_EQ(q.GetCapacity(), 4);
  EXPECT_EQ(q.PopNewest(), images[0]);
  EXPECT_EQ(q.Pop(), images[2]);
  EXPECT_EQ(q.Pop(), images[3]);
  EXPECT_EQ(q.Pop(), images[4]);
  EXPECT_TRUE(q.IsEmpty());
  // The queue holds bare pointers; the test created the images and releases them itself. Image 0
  // was pushed twice but is released once.
  for (DICoMScannerImage* image : images) image->Release();
}

TEST(ImageBuffer, ScannerErrorToHResult) {
  EXPECT_EQ(ScannerErrorToHResult(0), S_OK);
  // This code has an HRESULT of its own, while the other nonzero codes tried here become E_FAIL.
  // The constant has its top bit set, so it is cast to the signed type for the comparison.
  EXPECT_EQ(ScannerErrorToHResult(290000), static_cast<HRESULT>(0x80040400));
  EXPECT_EQ(ScannerErrorToHResult(250301), E_FAIL);
  EXPECT_EQ(ScannerErrorToHResult(-1), E_FAIL);
}

}  // namespace
