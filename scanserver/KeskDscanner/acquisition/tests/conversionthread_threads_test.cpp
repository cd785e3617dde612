// Conversion thread against fakes of the calibration object and the scanner module's output:
// the fast track and the filtered path, their order, reloads, the registry switches, images
// without calibration, and the flush that empties the filters when acquisition stops.
#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <vector>

#include "framework/filers/mregistryfiler.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "scanserver/KeskDscanner/acquisition/mconversionthreadkeskd.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/driverlog.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {

// Writes one switch below the scanner service's key. The value outlives the registry object and
// the test, so a test that changes a setting leaves it for the next one unless SetUp writes it
// again.
void SetService(const TCHAR* subKey, const TCHAR* name, bool value) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + subKey);
  registry.SetRootKey(1);
  registry.WriteBool(name, value);
}

// Stores the text unchecked, so a test can also plant a value that the thread must refuse.
void SetClipping(const TCHAR* text) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  registry.WriteString(_T("ImageClipping"), text);
}

class ConversionThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the bypass on, stripes come out without the filters' delay, and most tests can count
    // copies directly. Tests that need the filters or the image-based interpolator switch them
    // after this.
    SetService(_T("Scanner Service"), _T("UseReflectionFilter"), false);
    SetService(_T("Scanner Service\\Conversion"), _T("Bypass filter"), true);
    SetClipping(_T("FovAll"));
    ASSERT_TRUE(buffer.InitialiseImageList(16, 16));
    // An auto-reset event, initially unsignalled: one SetEvent releases one wait, so each signal
    // asks for a single reload.
    reload = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    // The thread goes first because it was built on the buffer, the event and the calibration that
    // the next lines clear, close and release.
    thread.reset();
    buffer.Clear();
    CloseHandle(reload);
    calibration->Release();
  }
  // Construction is kept apart from Start so that a test can store images or set filter settings
  // in between. A second call builds the new thread object before the old one is destroyed.
  void Make() {
    thread = std::make_unique<MConversionThreadKeskD>(&buffer, static_cast<IFOVCalibrationAccess*>(calibration),
                                                      reload, &output, &errors);
  }
  // Stores a frame with a laser line.
  void Store(LONG number, LONG channel = 0, double noise = 0.0) {
    DICoMScannerImage* image = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it. It also requires the
    // function to return void.
    ASSERT_TRUE(buffer.GetImageToStore(&image));
    laserimage::Frame f;
    f.columns = 120;
    f.rows = 60;
    f.noise = noise;
    // Seeding by frame number gives a frame the same noise each time it is stored, which lets runs
    // with different worker counts be compared point by point.
    f.seed = static_cast<std::uint32_t>(number);
    laserimage::Line line;
    // Frames differ in their line: number 9 starts at row 29, number 10 at row 20 again. Over 120
    // columns the slope shifts the line by at most 6 rows, so it stays inside the 60 rows.
    line.row0 = 20 + number % 10;
    line.slope = 0.05;
    f.lines.push_back(line);
    MScanImage& scan = fake::AsFake(image)->scan;
    laserimage::Render(f, scan);
    scan.ImageNumber = number;
    scan.ChannelNumber = channel;
    // This hands the image to the conversion, so pixels, number and channel must all be in place
    // before it.
    buffer.ReturnImageToStore(&image);
  }
  // Returns a copy of the list, so a test can compare it while the conversion thread goes on
  // sending.
  std::vector<LONG> Copies() { return output.With([](fake::Output& o) { return o.copies; }); }
  // Picks the frame numbers of one path and keeps the order in which the stripes arrived. A frame
  // sent on both paths has one stripe in each list.
  std::vector<LONG> Stripes(bool fastTrack) {
    return output.With([&](fake::Output& o) {
      std::vector<LONG> v;
      for (const auto& s : o.stripes) {
        if (s.fastTrack == fastTrack) v.push_back(s.number);
      }
      return v;
    });
  }
  // Copies come from the filtered path only; a fast-tracked image adds none until its turn there.
  // The test is "at least n" because more than one copy can arrive between two looks.
  bool WaitCopies(std::size_t n) { return fake::WaitUntil([&] { return Copies().size() >= n; }); }

  // Declared before the buffer, so it is destroyed after it. Without the image class the buffer
  // cannot create its images.
  fake::ImageClass imageClass;
  MImageBuffer buffer;
  // Reference counted, hence the bare pointer: TearDown gives up the fixture's reference with
  // Release, and nothing may delete it.
  fake::Calibration* calibration = new fake::Calibration;
  HANDLE reload = nullptr;
  fake::Output output;
  fake::ErrorHandler errors;
  std::unique_ptr<MConversionThreadKeskD> thread;
};

// A lone image is both the newest and the oldest, so it takes both paths: two stripes, but only
// one image and one copy reach the output.
TEST_F(ConversionThreadTest, SingleImageIsFastTrackedAndFiltered) {
  Store(1);
  Make();
  thread->Start();
  ASSERT_TRUE(WaitCopies(1));
  thread->Stop();
  EXPECT_EQ(Stripes(true), (std::vector<LONG>{1}));
  EXPECT_EQ(Stripes(false), (std::vector<LONG>{1}));
  EXPECT_EQ(Copies(), (std::vector<LONG>{1}));
  EXPECT_EQ(output.With([](fake::Output& o) { return o.images; }), (std::vector<LONG>{1}));
  // The pixel stripe: one point per examined column, its header and its region.
  const MScanStripePixel copy = output.With([](fake::Output& o) { return o.lastCopy; });
  // The frame has 120 columns, of which 116 are examined; the line crosses each of them.
  EXPECT_EQ(copy.GetPixels().GetSize(), 116);
  EXPECT_EQ(copy.GetImageNumber(), 1);
  EXPECT_EQ(copy.GetRegionOfInterest().GetSize(), 4);
  EXPECT_TRUE(errors.Errors().empty());
}

// Images 1, 2 and 3 waiting: 3 goes first by the fast track, then 1 and 2 in turn; 3 follows
// them on the filtered path once no older image remains.
TEST_F(ConversionThreadTest, FastTrackAndFilteredOrder) {
  for (LONG n : {1, 2, 3}) Store(n);
  Make();
  thread->Start();
  ASSERT_TRUE(WaitCopies(2));
  EXPECT_EQ(Stripes(true), (std::vector<LONG>{3}));
  // Frame 3 has been fast-tracked but is still held back from the filtered path, so the copies end
  // at 2.
  EXPECT_EQ(Copies(), (std::vector<LONG>{1, 2}));
  // Frame 4 becomes the newest and takes the fast track; 3 and then 4 complete the filtered
  // sequence, which brings the copies from two to four.
  Store(4);
  ASSERT_TRUE(WaitCopies(4));
  thread->Stop();
  EXPECT_EQ(Stripes(true), (std::vector<LONG>{3, 4}));
  EXPECT_EQ(Copies(), (std::vector<LONG>{1, 2, 3, 4}));
  EXPECT_EQ(Stripes(false), (std::vector<LONG>{1, 2, 3, 4}));
}

TEST_F(ConversionThreadTest, ManyImagesInBatches) {
  // Fifty frames fit into the pool of 160 images, so none is overwritten before the conversion
  // starts.
  for (LONG n = 1; n <= 50; ++n) Store(n);
  Make();
  thread->Start();
  // Two batches (40 passes, then 9); 50, fast-tracked first, waits for a newer image or a
  // reload to follow on the filtered path.
  ASSERT_TRUE(WaitCopies(49));
  // All frames were waiting before Start and none came later, so only the newest of them was
  // fast-tracked.
  EXPECT_EQ(Stripes(true), (std::vector<LONG>{50}));
  SetEvent(reload);
  ASSERT_TRUE(WaitCopies(50));
  thread->Stop();
  std::vector<LONG> expected;
  for (LONG n = 1; n <= 50; ++n) expected.push_back(n);
  EXPECT_EQ(Copies(), expected);
}

// Several workers extract a backlog together; what reaches the capture stores is what one
// worker sends: the fast-tracked image first, then every image and stripe in frame order, each
// stripe with the points one worker finds. The road's path: the image-based interpolator.
TEST_F(ConversionThreadTest, WorkersSendWhatOneWorkerSends) {
  SetService(_T("Scanner Service"), _T("UseReflectionFilter"), true);
  std::vector<fake::Output::ScanStripe> one;
  // The single worker must stay first in this list: its stripes are the reference for the rounds
  // with 3 and 8.
  for (LONG workers : {1, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service\\Conversion"));
    registry.SetRootKey(1);
    registry.WriteLong(_T("Workers"), workers);
    // The output lives through all three rounds. Left uncleared, the 50 copies of the previous
    // round would satisfy the waits below at once.
    output.With([](fake::Output& o) {
      o.images.clear();
      o.copies.clear();
      o.stripes.clear();
      return 0;
    });
    for (LONG n = 1; n <= 50; ++n) Store(n, 0, 3.0);
    Make();
    thread->Start();
    ASSERT_TRUE(WaitCopies(49));
    SetEvent(reload);
    ASSERT_TRUE(WaitCopies(50));
    EXPECT_EQ(thread->GetWorkerCount(), workers);
    thread->Stop();
    std::vector<LONG> images = {50};
    std::vector<LONG> frames;
    for (LONG n = 1; n <= 50; ++n) frames.push_back(n);
    // Image 50 was sent first and is not sent again when its filtered turn comes, so the expected
    // list is 50, 1, 2 and so on up to 49.
    images.insert(images.end(), frames.begin(), frames.end() - 1);
    EXPECT_EQ(output.With([](fake::Output& o) { return o.images; }), images);
    EXPECT_EQ(Copies(), frames);
    EXPECT_EQ(Stripes(true), (std::vector<LONG>{50}));
    EXPECT_EQ(Stripes(false), frames);
    const auto stripes = output.With([](fake::Output& o) { return o.stripes; });
    if (workers == 1) one = stripes;
    // The line crosses every examined column of the last frame.
    EXPECT_EQ(output.With([](fake::Output& o) { return o.lastCopy.GetPixels().GetSize(); }), 116);
    // Fatal on a mismatch, because the loop indexes both lists by i. Each round sends 51 stripes:
    // one fast-tracked and 50 filtered.
    ASSERT_EQ(stripes.size(), one.size());
    for (std::size_t i = 0; i < stripes.size(); ++i) {
      EXPECT_EQ(stripes[i].number, one[i].number);
      // Compared for exact equality, without a tolerance: dividing the work must not change a
      // point at all.
      EXPECT_EQ(stripes[i].points, one[i].points) << "frame " << stripes[i].number;
    }
    thread.reset();
  }
  EXPECT_TRUE(errors.Errors().empty());
}

// Without the setting the thread has one worker per core the process may use.
TEST_F(ConversionThreadTest, WorkersDefaultToTheCores) {
  Store(1);
  Make();
  thread->Start();
  ASSERT_TRUE(WaitCopies(1));
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // Asks for the cores allowed to the caller, not those of the machine: with 4 of 16 cores
  // allowed, the thread must have 4 workers.
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  EXPECT_EQ(thread->GetWorkerCount(), CPU_COUNT(&cores));
  EXPECT_GE(MConversionWorkers::DefaultCount(), 1);
  thread->Stop();
}

// Through the filters (delay 9): the stripes stay with them until a reload flushes them.
TEST_F(ConversionThreadTest, ReloadFlushesTheFilters) {
  SetService(_T("Scanner Service\\Conversion"), _T("Bypass filter"), false);
  MProcessingSettings settings;
  // With the bypass off, a filter must also be enabled for the stripes to be delayed. The settings
  // are handed over before Start, so the first stripe already meets them.
  settings.GetFilterSettings().GetSpeckle3DSettings().Enable = true;
  for (LONG n = 1; n <= 3; ++n) Store(n);
  Make();
  thread->SetFilterSettings(settings);
  thread->Start();
  // Waits until the buffer is drained and the fast-tracked stripe is out. Three stripes are fewer
  // than the delay of nine, so no copy may have appeared by then.
  ASSERT_TRUE(fake::WaitUntil([&] { return buffer.GetNumberOfImagesToConvert() == 0 && Stripes(true).size() == 1; }));
  EXPECT_TRUE(Copies().empty());
  EXPECT_FALSE(thread->IsFilterBypassed());
  SetEvent(reload);
  ASSERT_TRUE(WaitCopies(3));
  thread->Stop();
  EXPECT_EQ(Copies(), (std::vector<LONG>{1, 2, 3}));
}

// The names are accepted in any of the letter cases tried here. The registry is read in Start, so
// each value needs a new thread started after it is written.
TEST_F(ConversionThreadTest, ImageClippingValues) {
  const struct {
    const TCHAR* text;
    LONG method;
  } cases[] = {{_T("fovtopbottom"), IMAGECLIPPING_FOVTOPBOTTOM}, {_T("NONE"), IMAGECLIPPING_NONE},
               {_T("FovAll"), IMAGECLIPPING_FOVALL}};
  for (const auto& c : cases) {
    SetClipping(c.text);
    Make();
    thread->Start();
    EXPECT_EQ(thread->GetClippingMethod(), c.method);
    thread->Stop();
  }
  // The beginning of a valid name is not enough. The exception reaches the caller of Start, and
  // the same failure is passed to the error handler.
  SetClipping(_T("Fov"));
  Make();
  EXPECT_THROW(thread->Start(), MException);
  ASSERT_FALSE(errors.Errors().empty());
  EXPECT_NE(errors.Errors().back().find("MConversionThreadKeskD.ReadClippingMethodFromRegistry:InvalidRegistryValue"),
            std::string::npos)
      << errors.Errors().back();
}

TEST_F(ConversionThreadTest, ReloadKeepsOrRebuildsTheCalibration) {
  Make();
  thread->Start();
  // The baseline is taken after Start, so descriptions fetched while starting do not count.
  const int taken = calibration->Descriptions();
  // The reload is signalled before the image is stored; the test takes the image's copy as the
  // sign that the reload has been handled.
  SetEvent(reload);
  Store(1);
  ASSERT_TRUE(WaitCopies(1));
  EXPECT_EQ(calibration->Descriptions(), taken);
  // Only a changed version makes the reload fetch the description again, and then exactly once.
  calibration->NewVersion();
  SetEvent(reload);
  Store(2);
  ASSERT_TRUE(WaitCopies(2));
  EXPECT_EQ(calibration->Descriptions(), taken + 1);
  thread->Stop();
}

TEST_F(ConversionThreadTest, ReflectionFilterSwitchChoosesTheInterpolator) {
  SetService(_T("Scanner Service"), _T("UseReflectionFilter"), true);
  Make();
  thread->Start();
  EXPECT_TRUE(thread->IsImageBasedInterpolatorCurrent());
  Store(1);
  ASSERT_TRUE(WaitCopies(1));
  EXPECT_EQ(output.With([](fake::Output& o) { return o.lastCopy.GetPixels().GetSize(); }), 116);
  // The setting must be written before the event is set, since the reload reads it. The switch
  // happens on the conversion thread, so the test polls for it.
  SetService(_T("Scanner Service"), _T("UseReflectionFilter"), false);
  SetEvent(reload);
  ASSERT_TRUE(fake::WaitUntil([&] { return !thread->IsImageBasedInterpolatorCurrent(); }));
  thread->Stop();
}

TEST_F(ConversionThreadTest, ImagesWithoutCalibrationAreDropped) {
  // Channel 5 has no calibration, channel 0 has one. Image 2 is the newest and is fast-tracked;
  // image 1 is dropped when its turn comes.
  Store(1, 5);
  Store(2, 0);
  Make();
  thread->Start();
  ASSERT_TRUE(fake::WaitUntil([&] { return thread->GetDroppedImageCount() == 1; }));
  // No newer image will arrive, so the reload is what lets image 2 follow on the filtered path.
  SetEvent(reload);
  ASSERT_TRUE(WaitCopies(1));
  thread->Stop();
  EXPECT_EQ(Copies(), (std::vector<LONG>{2}));
  EXPECT_EQ(thread->GetDroppedImageCount(), 1u);
  EXPECT_GE(driverlog::Count("Image 1 of channel 5 has no calibration and is dropped."), 1);
  // A dropped image is counted and logged but is not reported as an error.
  EXPECT_TRUE(errors.Errors().empty());
}

// Buffer, calibration, reload event and output are each required. One argument at a time is null,
// so each exception has a single cause.
TEST_F(ConversionThreadTest, ConstructorArguments) {
  IUnknown* object = static_cast<IFOVCalibrationAccess*>(calibration);
  EXPECT_THROW(MConversionThreadKeskD(nullptr, object, reload, &output, &errors), MException);
  EXPECT_THROW(MConversionThreadKeskD(&buffer, nullptr, reload, &output, &errors), MException);
  EXPECT_THROW(MConversionThreadKeskD(&buffer, object, reload, nullptr, &errors), MException);
  EXPECT_THROW(MConversionThreadKeskD(&buffer, object, nullptr, &output, &errors), MException);
}

TEST_F(ConversionThreadTest, MillimetresPerPixel) {
  Make();
  MCalibrationEvaluatorSet evaluators(calibration->scanner);
  EXPECT_THROW(thread->GetMMPerPixel(nullptr, evaluators), MException);
  const double mm = thread->GetMMPerPixel(static_cast<DIQuorinScanner*>(calibration), evaluators);
  // The diagonal from 30 % to 70 % of the sensor through the map, per pixel of it.
  MPoint3D a, b;
  // Both points lie on the diagonal of a 1280 by 1024 sensor: 0.3 and 0.7 of the width give 384
  // and 896, of the height 307.2 and 716.8. The differences, 512 and 409.6, make a pixel distance
  // of about 655.7.
  ASSERT_TRUE(evaluators.ConvertPoint(MPoint2D(384, 307.2), a, -273.15, 0, kFovCheckNone));
  ASSERT_TRUE(evaluators.ConvertPoint(MPoint2D(896, 716.8), b, -273.15, 0, kFovCheckNone));
  const double expected = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) /
                          std::hypot(512.0, 409.6);
  EXPECT_NEAR(mm, expected, 1e-12);
}

}  // namespace
