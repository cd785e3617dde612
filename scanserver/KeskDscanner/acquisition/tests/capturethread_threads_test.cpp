// Capture thread against a fake sensor device: frames reach the image buffer stamped, gaps and
// grabber results are logged, temperature checks, stop during a wait, the errors that end the
// thread, and the frame export written at stop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "framework/filers/mregistryfiler.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "scanserver/KeskDscanner/acquisition/mcapturethreadkeskd.h"
#include "scanserver/KeskDscanner/acquisition/mframeexport.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/driverlog.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {

using fake::Grab;

// Runs a capture thread against a scripted grabber and checks what comes out at the far end. Make
// builds the thread around a fake grabber, and Start gives it its hardware settings and sets it
// going, so Make has to come first. A test then queues grabber results, waits with Converted until
// they have passed through, and reads the frame numbers back with Frames. Failures arrive through
// the shared error handler or the driver log. The helpers work on fixture members, so a test sets
// the orientation and the fake temperatures before Start.
class CaptureThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(buffer.InitialiseImageList(8, 6));
    // Auto-reset and initially unsignalled: a signal given before the thread runs is kept until
    // one wait consumes it.
    reload = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    // The thread was given the reload handle and pointers to the other members, so it goes before
    // the handle is closed.
    thread.reset();
    CloseHandle(reload);
  }
  void Make(fake::ImageGrabber* g = nullptr) {
    grabber = g ? g : new fake::ImageGrabber;
    thread = std::make_unique<MCaptureThreadKeskD>(grabber, &buffer, reload, &callback,
                                                   &temperature, &errors);
    grabber->Release();  // the thread holds it
    // The grabber has to exist before the thread, and the stop event belongs to the thread, so it
    // can be passed on only now.
    grabber->stopEvent = thread->GetStopEvent();
  }
  // The interval counts images between temperature checks: the first check after the one at start
  // comes at image interval + 2, so with 250 a short test sees only the reading at start.
  void Start(LONG interval = 250) {
    MScannerProperties hardware;
    hardware.SetOrientation(orientation);
    thread->SetHardwareSettings(hardware, interval);
    thread->Start();
  }
  // Waits until the grabber has answered everything queued and the buffer holds n frames.
  bool Converted(LONG n) {
    return fake::WaitUntil([&] { return grabber->Drained() && buffer.GetNumberOfImagesToConvert() >= n; });
  }
  // Empties the buffer, oldest frame first. Each image is returned once its number is read, so a
  // later Converted counts from zero again.
  std::vector<LONG> Frames() {
    std::vector<LONG> frames;
    DICoMScannerImage* image = nullptr;
    while (buffer.GetOldestImageToConvert(&image)) {
      LONG n = -1;
      image->GetFrameNumber(&n);
      frames.push_back(n);
      buffer.ReturnImageToConvert(&image);
    }
    return frames;
  }

  fake::ImageClass imageClass;
  MImageBuffer buffer;
  HANDLE reload = nullptr;
  fake::HardwareCallback callback;
  fake::TemperatureSource temperature;
  fake::ErrorHandler errors;
  // Not owned: the reference belongs to the thread, so the pointer is valid only while the thread
  // exists.
  fake::ImageGrabber* grabber = nullptr;
  std::unique_ptr<MCaptureThreadKeskD> thread;
  LONG orientation = 0;
};

TEST_F(CaptureThreadTest, FramesReachTheBufferStamped) {
  Make();
  orientation = 1;
  temperature.Set({31.5});
  callback.m_dlpc = true;
  callback.m_lines = 12;
  SetEvent(reload);
  Start();
  grabber->Queue({S_OK, 1});
  ASSERT_TRUE(Converted(1));
  DICoMScannerImage* image = nullptr;
  ASSERT_TRUE(buffer.GetOldestImageToConvert(&image));
  // A reference into the buffer's image, so the checks have to come before the image is returned.
  const MScanImage& scan = fake::AsFake(image)->scan;
  EXPECT_EQ(scan.ImageNumber, 1);
  EXPECT_EQ(scan.Temperature, 31.5);
  EXPECT_EQ(scan.Frequency, 25.0);
  EXPECT_TRUE(scan.DynamicSettings.GetDLPC());
  EXPECT_EQ(scan.DynamicSettings.GetRSW(), 12);
  EXPECT_EQ(scan.CaptureTimeParameters.TimePerColumn, 0.5);
  EXPECT_EQ(scan.CaptureTimeParameters.TimeOffset, 3.0);
  // Transposed (sensor rows along the buffer lines) and, for CCD orientation 1, mirrored.
  EXPECT_EQ(scan.Image.GetOrganisation(), 1u);
  EXPECT_TRUE(scan.Image.GetMirrorH());
  EXPECT_TRUE(scan.Image.GetMirrorV());
  EXPECT_EQ(scan.MaxU, 1280u);
  EXPECT_EQ(scan.MaxV, 1024u);
  buffer.ReturnImageToConvert(&image);
  thread->Stop();
  EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(CaptureThreadTest, GapsInTheNumberingAreLogged) {
  Make();
  Start();
  // Only the step from 6 to 9 counts as a gap. Starting at 5 gives no message either, as the total
  // of one below shows.
  for (LONG f : {5, 6, 9, 2, 3}) grabber->Queue({S_OK, f});
  ASSERT_TRUE(Converted(5));
  thread->Stop();
  EXPECT_EQ(Frames(), (std::vector<LONG>{5, 6, 9, 2, 3}));
  EXPECT_EQ(driverlog::Count("Capture thread did not receive images 7 through 8"), 1);
  EXPECT_EQ(driverlog::Count("did not receive images"), 1);  // 9 then 2: a restart, no message
}

TEST_F(CaptureThreadTest, GrabberResultsThatRepeatTheWait) {
  Make();
  Start();
  // Taken before anything is queued, so that only the message caused by this test's M_IMGG_NOIMAGE
  // is counted.
  const int before = driverlog::Count("there are no input images at the moment");
  grabber->Queue({M_IMGG_NOIMAGE});
  grabber->Queue({M_IMGG_DECOMPRESS});
  grabber->Queue({S_OK, 1});
  ASSERT_TRUE(Converted(1));
  thread->Stop();
  EXPECT_EQ(driverlog::Count("there are no input images at the moment"), before + 1);
  EXPECT_GE(driverlog::Count("reports image data corruption(cannot be decompressed)."), 1);
  // The same image went back to the grabber three times.
  ASSERT_EQ(grabber->images.size(), 1u);
  EXPECT_EQ(Frames(), (std::vector<LONG>{1}));
  EXPECT_TRUE(errors.Errors().empty());
}

// Checks every image after the first with an interval of 0.
TEST_F(CaptureThreadTest, TemperatureChecks) {
  struct Case {
    double value;
    bool ends;
  } cases[] = {{-273.15, false}, {50.0, false}, {-20.0, false}, {50.01, true}, {-20.01, true}};
  for (const Case& c : cases) {
    // Renews the thread and the event for each case, but not the error handler. The cases that
    // expect an empty error list therefore stand before those that fill it.
    TearDown();
    SetUp();
    Make();
    // The reading at start gets 25.0; the case's own value answers the check at image 2.
    temperature.Set({25.0, c.value});
    Start(0);
    for (LONG f = 1; f <= 3; ++f) grabber->Queue({S_OK, f});
    if (c.ends) {
      ASSERT_TRUE(fake::WaitUntil([&] { return !errors.Errors().empty(); })) << c.value;
      EXPECT_NE(errors.Errors()[0].find("MCaptureThreadKeskD.ThreadFunction:TemperatureOutOfRange"),
                std::string::npos);
    } else {
      ASSERT_TRUE(Converted(3)) << c.value;
      EXPECT_TRUE(errors.Errors().empty()) << c.value;
    }
    thread->Stop();
    Frames();
  }
}

TEST_F(CaptureThreadTest, TemperatureReadEveryIntervalPlusOneImages) {
  Make();
  Start(3);
  // With an interval of 3 the first check falls on image 3 + 2 = 5 and the next 3 + 1 = 4 images
  // later, so nine images just reach the second.
  for (LONG f = 1; f <= 9; ++f) grabber->Queue({S_OK, f});
  ASSERT_TRUE(Converted(9));
  thread->Stop();
  // Once at start, then at images 5 and 9.
  EXPECT_EQ(temperature.Reads(), 3);
}

TEST_F(CaptureThreadTest, StopDuringAWaitEndsQuietly) {
  Make();
  Start();
  thread->Stop();
  EXPECT_TRUE(errors.Errors().empty());
  // Every image came back to the buffer as a free one.
  std::vector<DICoMScannerImage*> free;
  DICoMScannerImage* image = nullptr;
  while (free.size() < 160 && buffer.GetImageToStore(&image)) free.push_back(image);
  EXPECT_EQ(free.size(), 160u);
  EXPECT_EQ(buffer.GetLostImageCount(), 0u);
  // The images were taken out only to be counted, so they are cancelled rather than handed over as
  // frames.
  for (DICoMScannerImage*& i : free) buffer.CancelImageToStore(&i);
}

TEST_F(CaptureThreadTest, NoImageWithinTheWaitEndsTheThread) {
  Make();
  Start();
  grabber->Queue({M_IMGG_TIMEOUT});
  ASSERT_TRUE(fake::WaitUntil([&] { return !errors.Errors().empty(); }));
  EXPECT_NE(errors.Errors()[0].find("MCaptureThreadKeskD.ThreadFunction:FramegrabberStopped;"),
            std::string::npos)
      << errors.Errors()[0];
  grabber->Queue({E_FAIL});
}

TEST_F(CaptureThreadTest, OtherFailureOfTheWait) {
  Make();
  Start();
  // A plain failure is reported as WaitForNewImage, whereas M_IMGG_TIMEOUT is reported as
  // FramegrabberStopped.
  grabber->Queue({E_FAIL});
  ASSERT_TRUE(fake::WaitUntil([&] { return !errors.Errors().empty(); }));
  EXPECT_NE(errors.Errors()[0].find("MCaptureThreadKeskD.ThreadFunction:WaitForNewImage;"), std::string::npos)
      << errors.Errors()[0];
}

TEST_F(CaptureThreadTest, ErrorsBeforeStart) {
  // Each case withholds one precondition and names the error expected for it.
  struct Case {
    bool capture2, capture, hardware;
    const char* error;
  } cases[] = {{false, true, true, "Capture2IsNull"},
               {true, false, true, "CaptureIsNull"},
               {true, true, false, "NotInitialised"}};
  std::size_t count = 0;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Make(new fake::ImageGrabber(c.capture2, c.capture));
    if (c.hardware) {
      thread->SetHardwareSettings(MScannerProperties(), 250);
    }
    EXPECT_THROW(thread->Start(), MException) << c.error;
    // The handler keeps its errors across cases, so the size must grow by exactly one: a failed
    // start both throws to the caller and is reported once.
    ASSERT_EQ(errors.Errors().size(), ++count) << c.error;
    EXPECT_NE(errors.Errors().back().find(std::string("MCaptureThreadKeskD.ThreadFunction:") + c.error),
              std::string::npos)
        << errors.Errors().back();
  }
}

TEST(CaptureThread, NullArguments) {
  fake::ImageClass imageClass;
  MImageBuffer buffer;
  fake::TemperatureSource temperature;
  auto* grabber = new fake::ImageGrabber;
  EXPECT_THROW(MCaptureThreadKeskD(nullptr, &buffer, nullptr, nullptr, &temperature, nullptr), MException);
  EXPECT_THROW(MCaptureThreadKeskD(grabber, nullptr, nullptr, nullptr, &temperature, nullptr), MException);
  EXPECT_THROW(MCaptureThreadKeskD(grabber, &buffer, nullptr, nullptr, nullptr, nullptr), MException);
  // No thread was left holding the grabber, so the test drops its own reference.
  grabber->Release();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// With the export switch on, the last 801 of 900 images are written at stop, named with their
// numbers (at least three digits).
TEST_F(CaptureThreadTest, FrameExportWritesTheLast801Images) {
  const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/export";
  mkdir(folder.c_str(), 0700);
  {
    // Written before Make, because the switch is expected to be on right after it without a call
    // to ReadSwitch here.
    IOutFilerTaggedRegistry registry(_T("CloudExport"));
    registry.SetRootKey(1);
    registry.WriteBool(_T("Running"), true);
    registry.WriteString(_T("TemplateDir"), MString(folder.c_str()));
  }
  Make();
  ASSERT_TRUE(MFrameExport::Get().IsOn());
  Start();
  // In batches of 100, each waited for in the buffer (a frame is exported before it is
  // handed over), so that the buffer never overwrites one.
  for (LONG f = 1; f <= 900; ++f) {
    // The 900th image carries the number 1234, to check a file name with more than three digits.
    grabber->Queue({S_OK, f == 900 ? 1234 : f});
    if (f % 100 == 0) {
      ASSERT_TRUE(Converted(100));
      Frames();
    }
  }
  thread->Stop();
  // 900 - 801 = 99, so images 1 to 99 have been dropped and image 100 is the oldest one written.
  EXPECT_FALSE(Exists(folder + "/image (099).bmp"));
  EXPECT_TRUE(Exists(folder + "/image (100).bmp"));
  EXPECT_TRUE(Exists(folder + "/image (100).simg"));
  EXPECT_TRUE(Exists(folder + "/EALP (100).txt"));
  EXPECT_TRUE(Exists(folder + "/image (899).bmp"));
  EXPECT_TRUE(Exists(folder + "/image (1234).simg"));
  EXPECT_EQ(MFrameExport::Get().GetCount(), 0);
  {
    IOutFilerTaggedRegistry registry(_T("CloudExport"));
    registry.SetRootKey(1);
    registry.WriteBool(_T("Running"), false);
  }
  // The export object is shared by the whole process, so it has to read the cleared switch again,
  // or later tests would still export.
  MFrameExport::Get().ReadSwitch();
}

}  // namespace
