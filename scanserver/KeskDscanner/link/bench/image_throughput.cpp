// Image throughput over loopback: the simulator streams 1280 x 1024 raw image blocks as fast as
// the connection takes them; the link (transport, data client and the front's ring of buffers,
// with a consumer taking every image) against a bare TCP receiver reading the same frames into
// one buffer, and into 160 buffers in turn as the link's ring uses them. Frames dropped on the
// way to the consumer are counted from the image numbers.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sync/wait.h"
#include "scanserver/KeskDscanner/link/cclientnetconnection_m.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scancontroller/sim_protocol.h"

// The bare peer's POSIX sockets, after the link's Winsock names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kImagesPerRun = 100;
constexpr std::uint16_t kWidth = 1280, kHeight = 1024;
constexpr std::size_t kFrameBytes = 10 + 4 + 50 + std::size_t{kWidth} * kHeight;

std::unique_ptr<scansim::ScanControllerSimulator> StartSimulator() {
  auto simulator = std::make_unique<scansim::ScanControllerSimulator>(
      scansim::SimulatorOptions{0, 0, false, 0, kImagesPerRun, 0});
  std::string reason;
  if (!simulator->Start(&reason)) return nullptr;
  simulator->WithModel([](scansim::ControllerModel& m) {
    m.Sensor().imgMaxSize = static_cast<std::uint32_t>(kFrameBytes);
  });
  return simulator;
}

std::uint32_t ImageNumber(const std::uint8_t* block) {
  return (std::uint32_t{block[30]} << 24) | (std::uint32_t{block[31]} << 16) |
         (std::uint32_t{block[32]} << 8) | block[33];
}

void BM_LinkReceivesImages(benchmark::State& state) {
  auto simulator = StartSimulator();
  cClientNetConnection_M front;
  front.SetPorts(simulator->ControlPort(), simulator->DataPort());
  if (front.Connect("127.0.0.1") != 0 ||
      front.CmdSetVideoWindow(0, 0, kWidth - 1, kHeight - 1) != 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  cImageBufferQueue& queue = front.GetImageQueue();
  std::uint64_t images = 0, dropped = 0;
  std::uint32_t last = 0;
  // One capture: receives until every image of it was taken or is known lost.
  auto capture = [&] {
    front.CmdStartCapture();
    std::uint32_t seen = 0;
    while (seen < kImagesPerRun) {
      ::pollfd p{static_cast<int>(front.GetDataSocket()), POLLIN, 0};
      ::poll(&p, 1, 1000);
      if (front.ReceiveStep() != 0) return false;
      std::uint8_t* block = nullptr;
      std::uint32_t size = 0;
      while (queue.TakeOldest(true, &block, &size)) {
        std::uint32_t number = ImageNumber(block);
        std::uint32_t lost = last && number > last + 1 ? number - last - 1 : 0;
        dropped += lost;
        seen += lost + 1;
        last = number;
        ++images;
        queue.Insert(block, size, false);
      }
    }
    front.CmdStopCapture();
    return true;
  };
  // The 160 buffers are touched once before timing: their first use costs page faults.
  for (int i = 0; i < 2; ++i) capture();
  images = dropped = 0;
  for (auto _ : state) {
    if (!capture()) {
      state.SkipWithError("the data connection failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(images * kFrameBytes));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(images), benchmark::Counter::kIsRate);
  state.counters["dropped"] = static_cast<double>(dropped);
}

int Connect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendCommand(int fd, std::uint16_t classId, std::uint16_t sequence, const scansim::Bytes& body) {
  scansim::Bytes frame;
  scansim::AppendFrame(frame, classId, sequence, 0, body.data(), body.size());
  ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  std::uint8_t reply[64];
  ::recv(fd, reply, sizeof(reply), 0);
}

// buffers: 1, or 160 used in turn as the link's ring does.
void BM_BareTcpReceivesImages(benchmark::State& state) {
  const std::size_t buffers = static_cast<std::size_t>(state.range(0));
  auto simulator = StartSimulator();
  int control = Connect(simulator->ControlPort());
  int data = Connect(simulator->DataPort());
  if (control < 0 || data < 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  scansim::Bytes window;
  for (std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0}, std::uint16_t(kWidth - 1), std::uint16_t(kHeight - 1)}) {
    scansim::PutU16(window, v);
  }
  std::uint16_t sequence = 1;
  SendCommand(control, scansim::id::kSetVideoWindow, ++sequence, window);
  std::vector<std::vector<std::uint8_t>> ring(buffers, std::vector<std::uint8_t>(kFrameBytes, 1));
  std::uint64_t images = 0;
  auto capture = [&] {
    SendCommand(control, scansim::id::kStartCapture, ++sequence, {});
    for (std::uint32_t i = 0; i < kImagesPerRun; ++i) {
      std::vector<std::uint8_t>& buffer = ring[images % buffers];
      std::size_t have = 0, want = 10;
      while (have < want) {
        ssize_t n = ::recv(data, buffer.data() + have, want - have, 0);
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
        if (have == 10) want = (std::size_t{buffer[0]} << 24) | (buffer[1] << 16) | (buffer[2] << 8) | buffer[3];
      }
      ++images;
    }
    SendCommand(control, scansim::id::kStopCapture, ++sequence, {});
    return true;
  };
  for (int i = 0; i < 2; ++i) capture();  // as the link's run: the same warm-up
  images = 0;
  for (auto _ : state) {
    if (!capture()) {
      state.SkipWithError("the data connection failed");
      return;
    }
  }
  ::close(control);
  ::close(data);
  state.SetBytesProcessed(static_cast<std::int64_t>(images * kFrameBytes));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(images), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LinkReceivesImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTcpReceivesImages)->Arg(1)->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
