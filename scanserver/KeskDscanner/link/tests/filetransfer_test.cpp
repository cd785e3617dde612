// The control client's file transfers against the simulated controller: sizes, chunked
// uploads, downloads streamed in progress messages into a file or a buffer.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace {

using linktest::Chain;
using scansim::Bytes;
using scansim::Fault;

using coretest::ReadBytes;
using coretest::Root;

// Runs uploads, downloads and size queries of the control client against the simulated controller
// and compares the bytes at both ends with a repeating pattern. Uploads are checked through the
// messages the controller received, downloads through the local file or buffer and the number of
// files left in the test's folder. A shared callback, Record, logs progress and chunk lengths
// through the global g_calls, which a test must point at its own log before passing the callback.
// Failures are brought about by injected faults, a cancelling callback, or limits too small for
// the transfer.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

// Files left beside the target: none may stay after a download.
std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

class Files : public linktest::ControllerTest {
 protected:
  void SetUp() override {
    linktest::ControllerTest::SetUp();
    // A folder named after the test keeps the file counts free of what other tests write.
    folder = Root() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
  }
  std::string folder;
};

struct Calls {
  std::vector<std::uint32_t> progress;
  std::vector<std::uint32_t> lengths;
  // Counts calls from 1; the default of -1 matches no call, so nothing is cancelled.
  int failAt = -1;
};
// The callback has no parameter for a caller's object, so the log is reached through this pointer.
// It refers to a local of the running test.
Calls* g_calls = nullptr;

std::int32_t Record(std::uint32_t, std::uint32_t, std::uint32_t progress, const std::uint8_t*,
                    std::uint32_t length) {
  g_calls->progress.push_back(progress);
  g_calls->lengths.push_back(length);
  // The size is taken after the push, so failAt = 1 makes the very first call return 1, which
  // cancels the transfer.
  return static_cast<int>(g_calls->progress.size()) == g_calls->failAt ? 1 : 0;
}

TEST_F(Files, UploadsGoInChunksOf16384) {
  Calls calls;
  g_calls = &calls;
  Bytes data = Pattern(40000);
  ASSERT_EQ(control.CmdUploadFileFromBuffer("/cal.map", 40000, data.data(), Record, 3), 0);
  // Progress is in thousandths of what preceded the chunk, rounded down: 16384 * 1000 / 40000 =
  // 409 for the second chunk and 32768 * 1000 / 40000 = 819 for the third.
  EXPECT_EQ(calls.progress, (std::vector<std::uint32_t>{0, 409, 819}));
  EXPECT_EQ(calls.lengths, (std::vector<std::uint32_t>{16384, 16384, 7232}));
  auto puts = Received(scansim::id::kFilePut);
  ASSERT_EQ(puts.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    scansim::BodyReader r(puts[i].body);
    std::string path;
    std::uint32_t index = 0, size = 0;
    ASSERT_TRUE(r.String(&path) && r.U32(&index) && r.U32(&size));
    EXPECT_EQ(index, i);
    // The last number in each message is the index of the final chunk, 2 for three chunks, not
    // their count.
    EXPECT_EQ(size, 2u);
  }
  EXPECT_EQ(simulator->WithModel([](scansim::ControllerModel& m) { return m.File("/cal.map"); }),
            data);
  // 32768 is exactly two chunks, and no empty third one follows: 3 + 2 = 5 messages. A length of 0
  // adds none.
  ASSERT_EQ(control.CmdUploadFileFromBuffer("/b", 32768, data.data(), nullptr, 0), 0);
  EXPECT_EQ(Received(scansim::id::kFilePut).size(), 5u);
  ASSERT_EQ(control.CmdUploadFileFromBuffer("/c", 0, data.data(), nullptr, 0), 0);
  EXPECT_EQ(Received(scansim::id::kFilePut).size(), 5u);
}

TEST_F(Files, UploadsStopAtACancelOrARefusal) {
  Calls calls;
  calls.failAt = 1;
  g_calls = &calls;
  Bytes data = Pattern(40000);
  EXPECT_EQ(control.CmdUploadFileFromBuffer("/x", 40000, data.data(), Record, 0), 280064);
  // The first chunk has already reached the controller although the first callback cancels.
  EXPECT_EQ(Received(scansim::id::kFilePut).size(), 1u);
  simulator->Inject({Fault::kStatus, scansim::id::kFilePut, 0});  // the first chunk passes
  simulator->Inject({Fault::kStatus, scansim::id::kFilePut, 300008});
  EXPECT_EQ(control.CmdUploadFileFromBuffer("/x", 40000, data.data(), nullptr, 0), 300008);
  // One message from the cancelled upload plus two from this one: the third chunk is not sent
  // after the refusal.
  EXPECT_EQ(Received(scansim::id::kFilePut).size(), 3u);
}

TEST_F(Files, UploadsALocalFile) {
  std::string path = folder + "/map";
  Bytes data = Pattern(20000);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 20000);
  ASSERT_EQ(control.CmdUploadFile(path.c_str(), "/map", nullptr, 0), 0);
  EXPECT_EQ(simulator->WithModel([](scansim::ControllerModel& m) { return m.File("/map"); }), data);
  std::string empty = folder + "/empty";
  std::ofstream(empty).close();
  EXPECT_EQ(control.CmdUploadFile(empty.c_str(), "/e", nullptr, 0), 280074);
  EXPECT_EQ(control.CmdUploadFile((folder + "/missing").c_str(), "/e", nullptr, 0), 280075);
  // Only the last failure is in the chain, so the error of the empty file was not carried along.
  EXPECT_EQ(Chain(), std::vector<int>{280075});
}

TEST_F(Files, FileSizes) {
  simulator->WithModel([](scansim::ControllerModel& m) { m.PutFile("/a", Bytes(1234)); });
  std::uint32_t size = 0;
  ASSERT_EQ(control.CmdGetFileSize("/a", &size), 0);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(control.CmdGetFileSize("/none", &size), 300129);
}

TEST_F(Files, DownloadsReplaceTheLocalFileWhole) {
  Bytes data = Pattern(50000);
  simulator->WithModel([&](scansim::ControllerModel& m) {
    m.PutFile("/cal.map", data);
    m.SetDownloadChunk(7000, 2000);
  });
  std::string local = folder + "/cal.map";
  std::ofstream(local) << "old";
  // The old file is made read-only, yet the download must still put the new content in its place.
  ASSERT_EQ(::chmod(local.c_str(), S_IRUSR), 0);
  Calls calls;
  g_calls = &calls;
  ASSERT_EQ(control.CmdDownloadFile("/cal.map", local.c_str(), Record, 0), 0);
  EXPECT_EQ(ReadBytes(local), std::string(data.begin(), data.end()));
  // 50000 bytes in pieces of 7000 are seven full pieces and one of 1000.
  EXPECT_EQ(calls.lengths.size(), 8u);
  EXPECT_EQ(calls.progress.back(), 1000u);
  EXPECT_EQ(FilesIn(folder), 1u);
  simulator->WithModel([](scansim::ControllerModel& m) { m.PutFile("/empty", {}); });
  ASSERT_EQ(control.CmdDownloadFile("/empty", local.c_str(), nullptr, 0), 0);
  EXPECT_EQ(ReadBytes(local), "");
}

TEST_F(Files, AFailedDownloadLeavesTheLocalFileAndNoTemporary) {
  std::string local = folder + "/keep";
  std::ofstream(local) << "old";
  EXPECT_EQ(control.CmdDownloadFile("/none", local.c_str(), nullptr, 0), 300129);
  EXPECT_EQ(ReadBytes(local), "old");
  EXPECT_EQ(FilesIn(folder), 1u);
}

TEST_F(Files, ADownloadLargerThanTheLimitFailsAndLeavesNoPartialFile) {
  simulator->WithModel([](scansim::ControllerModel& m) {
    m.PutFile("/endless", Pattern(50000));
    m.SetDownloadChunk(7000, 0);
  });
  std::string local = folder + "/keep";
  std::ofstream(local) << "old";
  control.SetDownloadLimit(21000);  // three chunks fit, the fourth does not
  // Starts from an empty tree, so the chain below holds this download's errors alone, root cause
  // first.
  KErrorHandler::GetForCurrentThread()->Clear();
  EXPECT_EQ(control.CmdDownloadFile("/endless", local.c_str(), nullptr, 0), 250302);
  EXPECT_EQ(Chain(), (std::vector<int>{280069, 263700, 250302}));
  std::string kept = ReadBytes(local);
  EXPECT_TRUE(kept == "old") << kept.size() << " bytes";
  EXPECT_EQ(FilesIn(folder), 1u);
  // The limit is inclusive: a file of exactly 21000 bytes passes.
  simulator->WithModel([](scansim::ControllerModel& m) { m.PutFile("/fits", Pattern(21000)); });
  ASSERT_EQ(control.CmdDownloadFile("/fits", local.c_str(), nullptr, 0), 0);
  Bytes fits = Pattern(21000);
  EXPECT_TRUE(ReadBytes(local) == std::string(fits.begin(), fits.end()));
}

TEST_F(Files, DownloadsIntoABufferStopWhenItIsFull) {
  simulator->WithModel([](scansim::ControllerModel& m) {
    m.PutFile("/big", Pattern(3000));
    m.SetDownloadChunk(600, 0);
  });
  Bytes buffer(1000, 0);
  KErrorHandler::GetForCurrentThread()->Clear();
  EXPECT_EQ(control.CmdDownloadFileToBuffer("/big", 1000, buffer.data(), nullptr, 0), 250302);
  EXPECT_EQ(Chain(), (std::vector<int>{280078, 263700, 250302}));
  Bytes expected = Pattern(600);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  // The second piece would end at 1200, beyond the 1000 bytes, and is refused whole. Had any of it
  // been copied, this byte would be 121, since 600 * 13 + 1 is 7801, or 121 modulo 256.
  EXPECT_EQ(buffer[600], 0);
  // The rest of that transfer is dropped by the next exchange.
  std::uint16_t delay = 0;
  EXPECT_EQ(control.CmdGetRowDelay(&delay), 0);
  Bytes whole(3000);
  ASSERT_EQ(control.CmdDownloadFileToBuffer("/big", 3000, whole.data(), nullptr, 0), 0);
  EXPECT_EQ(whole, Pattern(3000));
}

}  // namespace
