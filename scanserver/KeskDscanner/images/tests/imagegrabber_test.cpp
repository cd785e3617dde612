// The sensor device object's image grabbing, file and service commands against the simulated
// controller on loopback: images decoded into scanner image objects with their trigger counts,
// time-outs, undecodable blocks, the frame counters, and the service and FPGA commands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/exceptionchain.h"
#include "platform/com/errorinfo.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/testwait.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "simulators/scancontroller/image_block_encoder.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace {

using scansim::FrameInfo;

// Renders each frame with a function of the test; the test pattern when it has none.
class ScriptedSource : public scansim::ImageSource {
 public:
  using Render_ = std::function<void(const FrameInfo&, std::vector<std::uint8_t>&)>;
  explicit ScriptedSource(Render_ render) : m_render(std::move(render)) {}
  void Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    if (m_render) {
      m_render(frame, block);
    } else {
      m_pattern.Render(frame, block);
    }
  }

 private:
  Render_ m_render;
  scansim::TestPatternSource m_pattern;
};

// A format 0 block of one chunk whose trigger counter is one below the image number.
void RenderFormat0(const FrameInfo& frame, std::vector<std::uint8_t>& block) {
  // frame is const, so the counter is changed in a copy. Image 1 goes out with trigger 0 and image
  // 2 with trigger 1, the two counts that the type 0 test builds on.
  FrameInfo shifted = frame;
  shifted.triggerNumber = frame.imageNumber - 1;
  scansim::BlockChunk chunk;
  // The chunk starts at the window's first row and column, so it lies inside whatever window the
  // controller has set.
  chunk.row = frame.y1;
  chunk.column = frame.x1;
  chunk.pixels.assign(8, 200);
  scansim::ImageBlockEncoder::EncodeChunks(shifted, scansim::BlockLayout::Chunked0, {chunk},
                                           block);
}

class ImageGrabber : public ::testing::Test {
 protected:
  // Each test calls this itself rather than through SetUp, since the frame source and the number
  // of images differ. Without arguments the controller sends at most three test pattern images.
  void Start(ScriptedSource::Render_ render = {}, std::uint32_t limit = 3) {
    scansim::SimulatorOptions options;
    options.imagesPerSecond = 200;
    options.imageLimit = limit;
    simulator = std::make_unique<scansim::ScanControllerSimulator>(
        options, std::make_unique<ScriptedSource>(std::move(render)));
    std::string reason;
    // The simulator has to run before the client is set up, because the client is given the ports
    // it reports further down.
    ASSERT_TRUE(simulator->Start(&reason)) << reason;
    ASSERT_EQ(CComObject<CCoKeskD>::CreateInstance(&object), S_OK);
    // CreateInstance hands back an object with no reference counted. This one belongs to the
    // fixture and keeps the raw pointer valid until TearDown releases it.
    object->AddRef();
    ASSERT_EQ(object->QueryInterface(IID_DICoKeskDImageGrabber, reinterpret_cast<void**>(&grabber)),
              S_OK);
    ASSERT_EQ(object->QueryInterface(IID_DICoKeskDstsAdvanced, reinterpret_cast<void**>(&advanced)),
              S_OK);
    // The sink is attached before any command goes out, so a test can count the setting events
    // from the first one on.
    settings.Advise(object->GetUnknown(), DIID__DCoKeskDSettingsEvents);
    cKeskDClient* client = object->GetClient();
    client->SetServerPorts(simulator->ControlPort(), simulator->DataPort());
    ASSERT_TRUE(client->SetServerAddress("127.0.0.1"));
    SensorInfoRecord record;
    ASSERT_EQ(client->Connect(&record), 0);
    ASSERT_EQ(CCoMScannerImageM::CreateInstance(&image), S_OK);
    ASSERT_EQ(image->QueryInterface(IID_IScannerImageInternal2, reinterpret_cast<void**>(&internal)),
              S_OK);
    // The image needs room for the controller's full 1280 x 1024 window before a frame is decoded
    // into it. The pixel check in the capture test relies on this row length.
    ASSERT_EQ(internal->_InitStorage(1280, 1024), S_OK);
  }
  // The interface pointers go first, while the fixture's own reference still keeps the object
  // alive for Disconnect. The simulator is a member and is destroyed only after TearDown, so the
  // client disconnects from a controller that still exists.
  void TearDown() override {
    settings.Unadvise();
    image.Release();
    internal.Release();
    grabber.Release();
    advanced.Release();
    // object is still null when Start stopped before creating it.
    if (object) {
      object->GetClient()->Disconnect();
      object->Release();
    }
  }
  // The buffers in the client's image queue; each one taken for an image comes back.
  int QueuedBuffers() {
    int notReady = 0, ready = 0, capacity = 0;
    object->GetClient()->GetImageQueue()->GetCounts(&notReady, &ready, &capacity);
    // Both states are added up, because a buffer moves between them while images arrive. Only a
    // buffer that has been taken out of the queue lowers the sum.
    return ready + notReady;
  }
  // The queued buffers once the receiver has taken the buffer for its next image: between
  // queueing a received image and taking that buffer it briefly holds one buffer less, so a
  // grabber that is quick to give its buffer back can see one more than at rest (bounded wait).
  int QueuedBuffersAtRest(int expected) {
    int queued = QueuedBuffers();
    // The condition stores each count it reads, so after a time-out the caller compares the last
    // count seen and a failure shows the real number.
    testwait::Eventually([&] { return (queued = QueuedBuffers()) == expected; },
                         std::chrono::seconds(2));
    return queued;
  }
  LONG Trigger() {
    LONG trigger = 0;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(internal->_GetTriggerCount(&trigger), S_OK);
    return trigger;
  }

  // Declared first and therefore destroyed last, after the interface pointers below.
  std::unique_ptr<scansim::ScanControllerSimulator> simulator;
  // A raw pointer counted by hand: AddRef in Start, Release in TearDown. The tests use it to reach
  // the client and methods outside the interfaces held here.
  CComObject<CCoKeskD>* object = nullptr;
  CComPtr<DICoKeskDImageGrabber> grabber;
  CComPtr<DICoKeskDstsAdvanced> advanced;
  CComPtr<DICoMScannerImage> image;
  CComPtr<IScannerImageInternal2> internal;
  objtest::EventSink settings;
};

TEST_F(ImageGrabber, ImagesOfTheCaptureArriveDecodedInOrderThenTheWaitTimesOut) {
  Start();
  // The count is taken before the capture starts, as the level the queue must return to at the
  // end.
  const int queued = QueuedBuffers();
  // With triggering on, the controller numbers the frames' sync pulses from 1.
  ASSERT_EQ(object->GetClient()->GetClientCtrl()->CmdSetTriggering(1), 0);
  ASSERT_EQ(grabber->StartCapture(), S_OK);
  for (LONG n = 1; n <= 3; ++n) {
    ASSERT_EQ(grabber->WaitForNewImage(image, 5000), S_OK) << n;
    LONG frame = 0;
    image->GetFrameNumber(&frame);
    EXPECT_EQ(frame, n);
    // A raw block is not of type 0: its trigger count stays the controller's.
    EXPECT_EQ(Trigger(), n);
    BYTE* pixels = nullptr;
    ASSERT_EQ(internal->_GetImageDataPtr(&pixels), S_OK);
    // Pixels lie row after row, 1280 to a row, so column 5 of row 7 is at 1280 * 7 + 5 = 8965.
    EXPECT_EQ(pixels[1280 * 7 + 5], scansim::TestPatternSource::Pixel(5, 7));
  }
  // The limit of three images is used up, so nothing more can arrive and a wait of 0 ms reports
  // the time-out at once.
  EXPECT_EQ(grabber->WaitForNewImage(image, 0), M_IMGG_TIMEOUT);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.WaitForNewImage:WaitTimeout"});
  EXPECT_EQ(QueuedBuffersAtRest(queued), queued);
  EXPECT_EQ(grabber->StopCapture(), S_OK);
}

// The counter sent with image 1 is 0 and becomes 0 - 1 = -1; the one sent with image 2 is 1 and
// becomes 1 + 2 = 3. Triggering is left off here, and the counts come from RenderFormat0.
TEST_F(ImageGrabber, TypeZeroImagesGetTheirTriggerCountPlusTwoOrMinusOne) {
  Start(RenderFormat0, 2);
  ASSERT_EQ(grabber->StartCapture(), S_OK);
  ASSERT_EQ(grabber->WaitForNewImage(image, 5000), S_OK);
  EXPECT_EQ(Trigger(), -1);  // the controller counted 0
  ASSERT_EQ(grabber->WaitForNewImage(image, 5000), S_OK);
  EXPECT_EQ(Trigger(), 3);
}

TEST_F(ImageGrabber, AnUndecodableBlockIsReportedAndItsBufferGoesBack) {
  // Every block is 64 bytes of 0x5A, which the decoder refuses. One image is enough, as the wait
  // must end with the decode error and not with a time-out.
  Start([](const FrameInfo&, std::vector<std::uint8_t>& block) { block.assign(64, 0x5A); }, 1);
  const int queued = QueuedBuffers();
  ASSERT_EQ(grabber->StartCapture(), S_OK);
  EXPECT_EQ(grabber->WaitForNewImage(image, 5000), M_IMGG_DECOMPRESS);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.ProcessImage:SetDataFromImage"});
  // The error path must return its buffer as the good path does; otherwise each bad block would
  // leave the queue one buffer shorter.
  EXPECT_EQ(QueuedBuffersAtRest(queued), queued);
}

TEST_F(ImageGrabber, WaitingNeedsAnImageObjectAndAStartedCapture) {
  Start();
  // Without StartCapture the wait itself fails, which gives E_FAIL and not the time-out code,
  // although the time given is 0 here too.
  EXPECT_EQ(grabber->WaitForNewImage(image, 0), E_FAIL);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.WaitForNewImage:WaitForSingleObject"});
  EXPECT_EQ(grabber->WaitForNewImage(nullptr, 0), E_NOINTERFACE);
  const auto names = objtest::ErrorInfoNames();
  // back() on an empty vector is undefined, so the list is checked first. Only its last name is
  // compared, which leaves room for others before it.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "CCoKeskD.WaitForNewImage:QueryInterfaceScannerImageInternal");
}

TEST_F(ImageGrabber, ExpectedImageSizeIsTheVideoWindowsUnlessItIsInverted) {
  Start();
  LONG width = 0, height = 0;
  ASSERT_EQ(grabber->GetExpectedImageSize(&width, &height), S_OK);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 1024);
  // The window runs from column 10 to column 9, so its right edge lies left of its left edge,
  // while rows 20 to 40 are in order. The controller accepts the command; the refusal comes from
  // GetExpectedImageSize.
  ASSERT_EQ(object->GetClient()->GetClientCtrl()->CmdSetVideoWindow(10, 20, 9, 40), 0);
  EXPECT_EQ(grabber->GetExpectedImageSize(&width, &height), M_IMGG_HW_SETTINGS);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.GetExpectedImageSize:InvalidSize"});
  EXPECT_EQ(grabber->GetExpectedImageSize(nullptr, &height), E_POINTER);
}

TEST_F(ImageGrabber, FrameInformationAndTheImageMarker) {
  Start();
  LONG validity = -1, counter = 0, marker = -1, time = 0, trigger = 0;
  ASSERT_EQ(grabber->GetFrameInfo(&validity, &counter, &marker, &time, &trigger, 0), S_OK);
  // Only the low four bits may be set. The starting value -1 has all the others set too, so the
  // check also fails if validity was never written.
  EXPECT_EQ(validity & ~0xF, 0);
  LONG first = -1, second = -1, third = -1;
  ASSERT_EQ(grabber->QueryImageMarker(&first, 0), S_OK);
  // VARIANT_TRUE is -1 and moves the marker on before it is returned, so this call already gives
  // first + 1. Any later call without it reads the same number again.
  ASSERT_EQ(grabber->QueryImageMarker(&second, VARIANT_TRUE), S_OK);
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(grabber->QueryImageMarker(&third, 1), S_OK);  // 1 is not VARIANT_TRUE
  EXPECT_EQ(third, second);
  EXPECT_EQ(grabber->QueryImageMarker(nullptr, 0), E_POINTER);
  EXPECT_EQ(grabber->GetFrameInfo(&validity, &counter, nullptr, &time, &trigger, 0), E_POINTER);
}

TEST_F(ImageGrabber, FileSizeOfAControllerFileAndTheUnsupportedTransfers) {
  Start();
  simulator->WithModel(
      [](scansim::ControllerModel& model) { model.PutFile("/tmp/a.bin", scansim::Bytes(70, 1)); });
  ULONG size = 0;
  ASSERT_EQ(object->GetFileSize(CComBSTR(u"/tmp/a.bin"), &size), S_OK);
  EXPECT_EQ(size, 70u);
  EXPECT_EQ(object->GetFileSize(CComBSTR(u"/tmp/none"), &size), E_FAIL);
  EXPECT_EQ(objtest::ErrorInfoNames().back(), "CCoKeskD.GetFileSize:CmdGetFileSize");
  EXPECT_EQ(object->GetFileSize(CComBSTR(u"/tmp/a.bin"), nullptr), E_POINTER);
  // The null arguments do not matter: the answer is E_NOTIMPL and not E_POINTER.
  EXPECT_EQ(object->DownloadFile(nullptr, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(object->UploadFileFromMem(nullptr, CComVariant(), 0), E_NOTIMPL);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.UploadFileFromMem:NotSupported"});
}

TEST_F(ImageGrabber, ServiceCommandsReachTheControllerAndRaiseTheirSettingCodes) {
  Start();
  // The model answers shell commands with this text and the error number 3. That number comes back
  // through shellError, while the call itself still returns S_OK.
  simulator->WithModel([](scansim::ControllerModel& model) { model.SetShellOutput("listing", 3); });
  ASSERT_EQ(advanced->SrvShutdown(9), S_OK);
  EXPECT_TRUE(simulator->WithModel([](scansim::ControllerModel& m) { return m.ShutdownRequested(); }));
  LONG shellError = 0;
  // The string starts out filled, to show that the reply replaces the old text and is not added to
  // it.
  CComBSTR reply(u"old");
  ASSERT_EQ(advanced->ExecShellCmd(CComBSTR(u"ls"), &shellError, &reply), S_OK);
  EXPECT_EQ(shellError, 3);
  EXPECT_EQ(std::u16string(reply.View()), u"listing");
  // The reply pointer may be null; the reply is still found in the event checked below.
  ASSERT_EQ(advanced->ControlPCB_RunCommand(CComBSTR(u"ver"), nullptr), S_OK);
  const auto events = settings.Events();
  // One event for each of the three commands, in the order they were sent. Connecting and the
  // other steps of Start must add none.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].args[0].lVal, M_KeskDSC_SRV_SHUTDOWN);
  EXPECT_EQ(events[0].args[1].lVal, 9);
  EXPECT_EQ(events[1].args[0].lVal, M_KeskDSC_SHELL_CMD);
  EXPECT_EQ(events[1].args[1].vt, VT_EMPTY);
  EXPECT_EQ(events[2].args[0].lVal, M_KeskDSC_PCB_RUNCMD);
  // This event carries an array of two variants, the command and its reply, where the shell
  // command's event carries an empty value.
  ASSERT_EQ(events[2].args[1].vt, VT_ARRAY | VT_VARIANT);
  VARIANT* texts = nullptr;
  ASSERT_EQ(SafeArrayAccessData(events[2].args[1].parray, reinterpret_cast<void**>(&texts)), S_OK);
  EXPECT_EQ(std::u16string(texts[0].bstrVal), u"ver");
  EXPECT_EQ(std::u16string(texts[1].bstrVal), u"PCB ver");
  SafeArrayUnaccessData(events[2].args[1].parray);
}

TEST_F(ImageGrabber, FpgaRegistersAndTablesOfSixteenBitEntries) {
  Start();
  ASSERT_EQ(advanced->SetFPGARegister(0x40, 0xF0F0), S_OK);
  // The second argument gives the new bits and the third the mask: 0xF0F0 loses its low byte and
  // becomes 0xF000, then 0x000F is put in, which gives 0xF00F.
  ASSERT_EQ(advanced->ModifyFPGARegister(0x40, 0x000F, 0x00FF), S_OK);
  ULONG value = 0;
  ASSERT_EQ(advanced->GetFPGARegister(0x40, &value), S_OK);
  EXPECT_EQ(value, 0xF00Fu);

  // 0xFFFF is among the entries to show that the full sixteen bits survive the way to the
  // controller and back.
  const std::vector<std::uint16_t> entries = {0x1234, 0xFFFF, 7};
  CComVariant table;
  ASSERT_EQ(AllocVariantArray(&table, 3, VT_UI2, entries.data()), S_OK);
  ASSERT_EQ(advanced->SetFPGATable(2, 10, 3, table), S_OK);
  CComVariant read;
  ASSERT_EQ(advanced->GetFPGATable(2, 10, 3, &read), S_OK);
  ASSERT_EQ(read.vt, VT_ARRAY | VT_UI2);
  std::uint16_t* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(read.parray, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(std::vector<std::uint16_t>(data, data + 3), entries);
  SafeArrayUnaccessData(read.parray);

  // The array holds three entries but the call announces four, so it is refused as an invalid
  // argument.
  EXPECT_EQ(advanced->SetFPGATable(2, 10, 4, table), E_INVALIDARG);
  EXPECT_EQ(objtest::ErrorInfoNames().back(), "CCoKeskD.SetFPGATable:InvalidArgumentSize");
  CComVariant bytes;
  // The count of three is right here, so only the element type, bytes in place of VT_UI2, can be
  // the reason for the refusal.
  ASSERT_EQ(AllocVariantArray(&bytes, 3, VT_UI1, nullptr), S_OK);
  EXPECT_EQ(advanced->SetFPGATable(2, 10, 3, bytes), E_INVALIDARG);
  EXPECT_EQ(objtest::ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.SetFPGATable:InvalidArgumentType"});
  // The controller refuses a table beyond its end.
  EXPECT_EQ(advanced->GetFPGATable(2, 32767, 2, &read), E_FAIL);
  EXPECT_EQ(objtest::ErrorInfoNames().back(), "CCoKeskD.GetFPGATable:_dbg_CmdGetFPGATable");
}

}  // namespace
