// The locked front against the simulated controller: connecting, the sensor information
// cache, the ring of image buffers; and the queue and pixel storage on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/sync/wait.h"
#include "scanserver/KeskDscanner/link/cclientnetconnection_m.h"
#include "scanserver/KeskDscanner/link/cpixelbuffer.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace {

using linktest::Chain;
using Clock = std::chrono::steady_clock;

// Joins bytes 30 to 33 of the block, high byte first, so 00 00 00 2A reads as 42. The block must
// hold at least 34 bytes.
std::uint32_t ImageNumber(const std::uint8_t* block) {
  return (std::uint32_t{block[30]} << 24) | (std::uint32_t{block[31]} << 16) |
         (std::uint32_t{block[32]} << 8) | block[33];
}

// Each test gets its own simulator and front. The front is declared last and so destroyed first,
// while the simulator is still there to close against.
class Front : public ::testing::Test {
 protected:
  void SetUp() override { Start(scansim::SimulatorOptions{}); }
  // A test that needs other options calls this again: the running simulator is stopped before it
  // is replaced, and the front is pointed at the new ports. A failed assertion in here ends only
  // this function, not the calling test.
  void Start(scansim::SimulatorOptions options) {
    if (simulator) simulator->Stop();
    // Overrides the caller's options, so that no images flow until a test asks for them with
    // SetImageRate.
    options.imagesPerSecond = 0;
    simulator = std::make_unique<scansim::ScanControllerSimulator>(options);
    std::string reason;
    ASSERT_TRUE(simulator->Start(&reason)) << reason;
    simulator->WithModel([](scansim::ControllerModel& m) { m.Sensor().imgMaxSize = 4096; });
    front.SetPorts(simulator->ControlPort(), simulator->DataPort());
  }
  // Lists the buffers that are not ready by taking them all out and putting them back in the same
  // order. The buffer lent to the data connection is not among them. The size left behind is that
  // of the last buffer taken.
  std::vector<std::uint8_t*> Buffers(std::uint32_t* size) {
    std::vector<std::uint8_t*> all;
    std::uint8_t* b = nullptr;
    while (front.GetImageQueue().TakeOldest(false, &b, size)) all.push_back(b);
    // Runs only after the queue is drained; putting a buffer back inside the loop above would let
    // it be taken again without end.
    for (std::uint8_t* p : all) front.GetImageQueue().Insert(p, *size, false);
    return all;
  }

  std::unique_ptr<scansim::ScanControllerSimulator> simulator;
  cClientNetConnection_M front;
};

TEST_F(Front, ConnectsCachesTheSensorInformationAndLendsABuffer) {
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  EXPECT_TRUE(front.IsConnected());
  SensorInfoRecord record;
  ASSERT_EQ(front.GetSensorInfo(&record), 0);
  EXPECT_EQ(record.version.img_maxsize, 4096u);
  int notReady = 0, ready = 0, capacity = 0;
  front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  EXPECT_EQ(notReady, 159);  // the 160th is lent to the data connection
  EXPECT_EQ(capacity, 160);
  front.Disconnect();
  EXPECT_FALSE(front.IsConnected());
  // The cached sensor information goes with the connection, although it was readable a moment
  // before.
  EXPECT_EQ(front.GetSensorInfo(&record), 280007);
}

TEST_F(Front, AnImageSizeNoDataFrameCanCarryIsRefused) {
  // A data frame of at most 1572882 bytes holds its 10-byte header, the block's 4-byte length
  // and a block of at most 1572868 bytes.
  struct Row {
    std::uint32_t size;
    int result;
  };
  // The largest size that fits, the first that does not, and the largest 32-bit value. For the
  // last, adding the 14 bytes of header and length in 32 bits would wrap round to 13 and look
  // small enough.
  for (Row row : {Row{1572868, 0}, Row{1572869, 280068}, Row{4294967295u, 280068}}) {
    simulator->WithModel([&](scansim::ControllerModel& m) { m.Sensor().imgMaxSize = row.size; });
    EXPECT_EQ(front.Connect("127.0.0.1"), row.result) << row.size;
    EXPECT_EQ(front.IsConnected(), row.result == 0) << row.size;
    if (row.result != 0) {
      // The refusal is a single entry, with no further error wrapped around it.
      EXPECT_EQ(Chain(), std::vector<int>{280068});
      EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetText(0),
                "Sensor information error\n\t The controller's image size is larger than the data "
                "connection can receive (KKeskDADALIB_IMAGE_SIZE)");
    }
    front.Disconnect();
  }
}

TEST_F(Front, IsConnectedAnswersWhileAConnectWaitsForASilentController) {
  simulator->Inject({scansim::Fault::kDrop, 2526});  // the sensor information is never answered
  int result = 0;
  std::thread connecting([&] { result = front.Connect("127.0.0.1"); });
  // Once the simulator has seen a command, the other thread is inside Connect and waiting for the
  // reply.
  ASSERT_TRUE(simulator->WaitForCommands(1, 5000));
  auto start = Clock::now();
  EXPECT_FALSE(front.IsConnected());
  // Taken before the connections are dropped, so it measures IsConnected alone. If that call had
  // to wait for Connect to finish, it would block here.
  auto waited = Clock::now() - start;
  simulator->DropConnections();  // ends the connect's wait
  // The other thread writes result, so it may be read only after the join.
  connecting.join();
  EXPECT_LT(waited, std::chrono::milliseconds(500));
  EXPECT_EQ(result, 250302);
  EXPECT_FALSE(front.IsConnected());
}

TEST_F(Front, NewImagesTakeThePlaceOfTheOldest) {
  simulator->SetImageRate(0, 200);
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  ASSERT_EQ(front.CmdSetVideoWindow(0, 0, 15, 7), 0);
  ASSERT_EQ(front.CmdStartCapture(), 0);
  auto end = Clock::now() + std::chrono::seconds(10);
  int notReady = 0, ready = 0, capacity = 0;
  // Both conditions are needed: the ready count reaches its limit of 159 long before image 200,
  // and the simulator can have sent images the front has not yet received.
  while (Clock::now() < end && (simulator->ImagesSent() < 200 || ready < 159)) {
    ASSERT_EQ(front.ReceiveStep(), 0);
    front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  }
  // Sent does not mean received. The pause and one more step pick up the images still on their
  // way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(front.ReceiveStep(), 0);
  front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  // One of the 160 buffers is always with the data connection, which leaves 159 to hold images.
  EXPECT_EQ(ready, 159);
  EXPECT_EQ(WaitForSingleObject(front.GetImageQueue().GetReadyEvent(), 0), WAIT_OBJECT_0);
  std::uint8_t* block = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(front.GetImageQueue().TakeOldest(true, &block, &size));
  EXPECT_EQ(size, 4096u);
  // Images 42 to 200 are 159 images, so 1 to 41 were overwritten, oldest first.
  EXPECT_EQ(ImageNumber(block), 42u);  // the newest 159 of 200 stay
  // Given back as not ready, so its image is no longer offered and the buffer can receive again.
  front.GetImageQueue().Insert(block, size, false);
  ASSERT_TRUE(front.GetImageQueue().TakeNewest(true, &block, &size));
  EXPECT_EQ(ImageNumber(block), 200u);
  front.GetImageQueue().Insert(block, size, false);

  // Stopping discards the images nobody has taken: the ready count falls to zero and the event is
  // no longer signalled, so a waiting consumer is not woken for nothing.
  ASSERT_EQ(front.CmdStopCapture(), 0);
  front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(WaitForSingleObject(front.GetImageQueue().GetReadyEvent(), 0), WAIT_TIMEOUT);
  EXPECT_FALSE(front.GetImageQueue().TakeOldest(true, &block, &size));
}

// A consumer that keeps up has the next image received into the buffer it gave back.
TEST_F(Front, ANewImageGoesIntoTheBufferGivenBackLast) {
  simulator->SetImageRate(0, 1);
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  ASSERT_EQ(front.CmdSetVideoWindow(0, 0, 15, 7), 0);
  ASSERT_EQ(front.CmdStartCapture(), 0);
  // Runs receive steps until n images are ready or ten seconds have passed. It fails on a step's
  // error and also when more than n images are ready, since the buffer checks below depend on the
  // exact number.
  auto received = [&](int n) {
    int notReady = 0, ready = 0, capacity = 0;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && ready < n;) {
      if (front.ReceiveStep() != 0) return false;
      front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
    }
    return ready == n;
  };
  ASSERT_TRUE(received(1));
  std::uint8_t* taken = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(front.GetImageQueue().TakeOldest(true, &taken, &size));
  ASSERT_TRUE(front.GetImageQueue().Insert(taken, size, false));
  // The limit counts from the first image, so two more arrive: image 2 in the buffer already lent
  // out, image 3 in the one just returned.
  simulator->SetImageRate(0, 3);  // the current buffer receives one, the buffer given back the next
  ASSERT_TRUE(received(2));
  std::uint8_t* block = nullptr;
  ASSERT_TRUE(front.GetImageQueue().TakeNewest(true, &block, &size));
  // Compares addresses, not contents: the newest image lies in the very buffer that was given
  // back.
  EXPECT_EQ(block, taken);
  EXPECT_EQ(ImageNumber(block), 3u);
}

TEST_F(Front, ImagesWithReceptionOffStayInTheCurrentBuffer) {
  simulator->SetImageRate(0, 5);
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  ASSERT_EQ(front.CmdSetVideoWindow(0, 0, 3, 3), 0);
  // The controller captures, but the front did not start the capture: nothing is queued.
  simulator->WithModel([](scansim::ControllerModel& m) {
    // Handing the start frame straight to the model bypasses CmdStartCapture, so images arrive
    // that the front never asked for.
    scansim::Frame start;
    start.classId = scansim::id::kStartCapture;
    m.Handle(start);
  });
  auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end && simulator->ImagesSent() < 5) ASSERT_EQ(front.ReceiveStep(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(front.ReceiveStep(), 0);
  int notReady = 0, ready = 0, capacity = 0;
  front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  EXPECT_EQ(ready, 0);
  // No buffer left the queue: the five images were received one over another in the lent buffer.
  EXPECT_EQ(notReady, 159);
}

TEST_F(Front, ARefusedStartLeavesReceptionOff) {
  simulator->SetImageRate(0, 5);
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  ASSERT_EQ(front.CmdSetVideoWindow(0, 0, 3, 3), 0);
  // The controller's status comes back unchanged as the result of the command.
  simulator->Inject({scansim::Fault::kStatus, scansim::id::kStartCapture, 300001});
  ASSERT_EQ(front.CmdStartCapture(), 300001);
  // The controller is now made to capture anyway. Had the refused command left reception on, these
  // images would be queued.
  simulator->WithModel([](scansim::ControllerModel& m) {
    scansim::Frame start;
    start.classId = scansim::id::kStartCapture;
    m.Handle(start);
  });
  auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end && simulator->ImagesSent() < 5) ASSERT_EQ(front.ReceiveStep(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(front.ReceiveStep(), 0);
  int notReady = 0, ready = 0, capacity = 0;
  front.GetImageQueue().GetCounts(&notReady, &ready, &capacity);
  EXPECT_EQ(ready, 0);
}

TEST_F(Front, ReconnectingKeepsBuffersOfTheSameSizeAndReplacesOthers) {
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  std::uint32_t size = 0;
  std::vector<std::uint8_t*> first = Buffers(&size);
  // Connects again without a Disconnect in between, which the front has to accept.
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  std::vector<std::uint8_t*> again = Buffers(&size);
  // Compared as sets, since the order of the buffers in the queue does not matter here.
  EXPECT_EQ(std::set<std::uint8_t*>(first.begin(), first.end()),
            std::set<std::uint8_t*>(again.begin(), again.end()));
  simulator->WithModel([](scansim::ControllerModel& m) { m.Sensor().imgMaxSize = 2048; });
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  Buffers(&size);
  EXPECT_EQ(size, 2048u);
}

TEST_F(Front, LosingTheDataConnectionEndsTheConnection) {
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  scansim::Bytes frame;
  // An empty acknowledgment, sent on the data connection, is what makes the receive step fail.
  scansim::AppendFrame(frame, scansim::id::kAck, 1, 0, nullptr, 0);
  simulator->SendRawData(frame);
  auto end = Clock::now() + std::chrono::seconds(2);
  // Steps that find nothing to read return 0, so the loop goes on until the frame has arrived.
  int result = 0;
  while (result == 0 && Clock::now() < end) result = front.ReceiveStep();
  EXPECT_EQ(result, 250506);
  // The failing step itself ends the connection; the test never calls Disconnect.
  EXPECT_FALSE(front.IsConnected());
  SensorInfoRecord record;
  EXPECT_EQ(front.GetSensorInfo(&record), 280007);
}

TEST_F(Front, ARefusedSensorInformationLeavesTheCache) {
  ASSERT_EQ(front.Connect("127.0.0.1"), 0);
  // The fault serves one command only: the same call further down succeeds.
  simulator->Inject({scansim::Fault::kStatus, scansim::id::kSetSensorInfo, 300002});
  SensorFactoryInfo factory;
  factory.SetSerialNo(999);
  EXPECT_EQ(front.CmdSetSensorInfo(&factory), 300002);
  SensorInfoRecord record;
  ASSERT_EQ(front.GetSensorInfo(&record), 0);
  // Still the serial number read while connecting, because the cache is changed only after the
  // controller accepts.
  EXPECT_EQ(record.factory.serialNo, 12345u);
  ASSERT_EQ(front.CmdSetSensorInfo(&factory), 0);
  ASSERT_EQ(front.GetSensorInfo(&record), 0);
  // The accepted value shows at once, without a new connection.
  EXPECT_EQ(record.factory.serialNo, 999u);
}

TEST_F(Front, AControllerRefusingTheDataPortLeavesBothClosed) {
  scansim::SimulatorOptions options;
  options.refuseDataPort = true;
  Start(options);
  EXPECT_EQ(front.Connect("127.0.0.1"), 142108);
  EXPECT_FALSE(front.IsConnected());
  std::uint16_t delay = 0;
  // The command finds no control connection either, so a refused data port does not leave the
  // front half connected.
  EXPECT_EQ(front.CmdGetRowDelay(&delay), 250300);
}

TEST(ImageBufferQueue, OrdersEntriesAndSignalsReadiness) {
  cImageBufferQueue queue;
  // One byte each, though sizes 2 and 3 are given below: the queue must keep pointer and size
  // without touching the memory.
  std::uint8_t a[1], b[1], c[1];
  ASSERT_TRUE(queue.Insert(a, 1, false));
  ASSERT_TRUE(queue.Insert(b, 2, true));
  ASSERT_TRUE(queue.Insert(c, 3, true));
  EXPECT_EQ(WaitForSingleObject(queue.GetReadyEvent(), 0), WAIT_OBJECT_0);
  std::uint8_t* out = nullptr;
  std::uint32_t size = 0;
  // The oldest entry is a, but it is not ready and is passed over.
  ASSERT_TRUE(queue.TakeOldest(true, &out, &size));
  EXPECT_EQ(out, b);
  ASSERT_TRUE(queue.RemoveBuffer(c, &size));
  EXPECT_EQ(size, 3u);
  // The event falls with the last ready entry, even though a is still queued.
  EXPECT_EQ(WaitForSingleObject(queue.GetReadyEvent(), 0), WAIT_TIMEOUT);
  // With these three the queue holds a, b, c, b from oldest to newest, with both entries of b
  // ready. The same address may be queued twice.
  ASSERT_TRUE(queue.Insert(b, 2, true));
  ASSERT_TRUE(queue.Insert(c, 3, false));
  ASSERT_TRUE(queue.Insert(b, 2, true));
  // Skips the newer, ready b and finds c, then a; after that only ready entries remain and the
  // call fails.
  ASSERT_TRUE(queue.TakeNewestNotReady(&out, &size));
  EXPECT_EQ(out, c);
  ASSERT_TRUE(queue.TakeNewestNotReady(&out, &size));
  EXPECT_EQ(out, a);
  EXPECT_FALSE(queue.TakeNewestNotReady(&out, &size));
  while (queue.TakeOldest(true, &out, &size)) {
  }
  queue.Insert(a, 1, false);
  // With false the entry need not be ready, so a is found.
  ASSERT_TRUE(queue.TakeNewest(false, &out, &size));
  EXPECT_EQ(out, a);
  EXPECT_FALSE(queue.TakeOldest(false, &out, &size));
  // Fills the empty queue to its 160 places; the next insert is refused and displaces nothing.
  for (int i = 0; i < 160; ++i) ASSERT_TRUE(queue.Insert(a, 1, false));
  EXPECT_FALSE(queue.Insert(a, 1, false));
}

TEST(PixelBuffer, AllocatesRowsAndColumns) {
  cPixelBuffer buffer;
  EXPECT_EQ(buffer.imageType, 0xFFFFu);
  buffer.Allocate(200, 10, true);
  // 200 x 10 pixels plus one extra byte for each of the 10 rows.
  ASSERT_EQ(buffer.GetCapacity(), 2010u);
  // Needs only 1010 bytes, so without the exact flag the larger memory is kept.
  buffer.Allocate(100, 10, false);
  EXPECT_EQ(buffer.GetCapacity(), 2010u);
  // The row bytes follow the pixels of the current size, 100 x 10, not those of the larger
  // allocation.
  EXPECT_EQ(buffer.GetRowBytes(), buffer.GetPixels() + 1000);
  // With true the memory is cut to exactly what is needed, 1000 + 10.
  buffer.Allocate(100, 10, true);
  EXPECT_EQ(buffer.GetCapacity(), 1010u);
  // Each pixel holds its column number, so row 9 ends in 99 and column 99 is 99 throughout.
  for (std::uint32_t i = 0; i < 1000; ++i) buffer.GetPixels()[i] = static_cast<std::uint8_t>(i % 100);
  std::uint8_t row[100], column[10];
  EXPECT_TRUE(buffer.CopyRow(9, row));
  EXPECT_EQ(row[99], 99);
  EXPECT_FALSE(buffer.CopyRow(10, row));
  EXPECT_TRUE(buffer.CopyColumn(99, column));
  EXPECT_EQ(column[9], 99);
  EXPECT_FALSE(buffer.CopyColumn(100, column));
  buffer.Clear();
  EXPECT_EQ(buffer.GetPixels()[5], 0);
  buffer.Release();
  EXPECT_EQ(buffer.GetCapacity(), 0u);
}

}  // namespace
