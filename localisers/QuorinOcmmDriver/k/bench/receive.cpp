// Receive of cycle-sized frames (200 to 2000 bytes) over loopback TCP, the stream written in
// arbitrary pieces (1 to 4096 bytes) by a peer thread: messages per second and the p99 latency
// from the write of a frame's last byte to its Receive, beside a bare recv loop reading the same
// bytes from the same kind of connection.
// The K headers come first: the winsock layer must precede the system socket headers.
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Measures how fast framed messages come out of a data net object and, beside it, how fast a plain
// recv loop drains the same bytes. Both benchmarks share one stream, built on first use before
// their timed loops, and in each iteration a new thread writes it to the accepted end of a
// loopback connection. The reader has to take the whole stream before the thread is joined, since
// the connection is kept and the next iteration starts again at a frame boundary.
constexpr int kFrames = 2000;

// Both offset lists ascend and end at bytes.size(), so the last write completes the last frame.
struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> frameEnds;  // offset past each frame's last byte
  std::vector<std::size_t> cuts;       // offsets where the peer's writes end
};

// The fixed seed gives the same frames and cuts in each run, which keeps results comparable.
const Stream& CycleStream() {
  static const Stream stream = [] {
    Stream s;
    std::mt19937 random(49);
    std::uniform_int_distribution<int> frameSize(200, 2000), piece(1, 4096);
    for (int i = 0; i < kFrames; ++i) {
      const auto total = static_cast<std::uint16_t>(frameSize(random));
      const std::uint16_t header[4] = {total, 158, static_cast<std::uint16_t>(i + 2), 0};
      // Each field goes low byte first: a total of 1000 (0x03E8) becomes E8, 03.
      for (std::uint16_t field : header) {
        s.bytes.push_back(static_cast<std::uint8_t>(field));
        s.bytes.push_back(static_cast<std::uint8_t>(field >> 8));
      }
      // The total includes the 8 header bytes, so a frame of 200 gets 192 body bytes. Only the
      // added bytes take the fill value, which wraps at 256.
      s.bytes.resize(s.bytes.size() + total - 8, static_cast<std::uint8_t>(i));
      s.frameEnds.push_back(s.bytes.size());
    }
    for (std::size_t at = 0; at < s.bytes.size();) {
      at = std::min(s.bytes.size(), at + static_cast<std::size_t>(piece(random)));
      s.cuts.push_back(at);
    }
    return s;
  }();
  return stream;
}

// A listening socket on 127.0.0.1 and the connection it accepts.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::sockaddr_in address{};
    // The port stays 0, so the system picks a free one and getsockname has to fetch it after the
    // bind.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<::sockaddr*>(&address), sizeof(address));
    ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
  int Accept() const {
    ::pollfd p{fd, POLLIN, 0};
    // Waits at most 2 seconds, so a peer that does not connect yields -1 and not a hang.
    return ::poll(&p, 1, 2000) == 1 ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }
  int fd;
  std::uint16_t port;
};

// Writes the stream in its pieces, noting when each frame's last byte went out.
void WritePieces(int connection, const Stream& s, std::vector<Clock::time_point>& sent) {
  std::size_t from = 0, frame = 0;
  for (std::size_t to : s.cuts) {
    // send may take only part of a piece, so the rest is offered again until the cut is reached.
    for (std::size_t done = from; done < to;) {
      const ssize_t n = ::send(connection, s.bytes.data() + done, to - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
    // One piece can finish several frames: with ends at 500, 1200 and 3000, a cut at 1500 stamps
    // the first two with the same time.
    const auto now = Clock::now();
    while (frame < s.frameEnds.size() && s.frameEnds[frame] <= to) sent[frame++] = now;
    from = to;
  }
}

double P99Microseconds(std::vector<double>& latencies) {
  std::sort(latencies.begin(), latencies.end());
  // With 2000 sorted latencies the index is 1980, which leaves 19 larger values above it.
  return latencies.empty() ? 0.0 : latencies[latencies.size() * 99 / 100];
}

void ReceiveCycleFrames(benchmark::State& state) {
  const Stream& s = CycleStream();
  Listener listener;
  auto net = MakeDataNetObject("127.0.0.1", listener.port);
  const int connection = listener.Accept();
  if (!net->IsOpen() || connection < 0) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<Clock::time_point> sent(kFrames), received(kFrames);
  std::vector<double> latencies;
  KMessageNBytes message;
  for (auto _ : state) {
    std::thread writer(WritePieces, connection, std::cref(s), std::ref(sent));
    int count = 0;
    while (count < kFrames) {
      // Set anew on each pass, because Receive may change the pointer; null afterwards means no
      // message yet.
      KMessage* slot = &message;
      if (net->Receive(&slot) != 0) break;
      if (slot) {
        received[count++] = Clock::now();
      } else {
        net->WaitReady(false, 1000);
      }
    }
    // The join also makes the writer's time stamps visible here, so sent is read only after it.
    writer.join();
    if (count != kFrames) {
      state.SkipWithError("receive failed");
      break;
    }
    for (int i = 0; i < kFrames; ++i) {
      latencies.push_back(std::chrono::duration<double, std::micro>(received[i] - sent[i]).count());
    }
  }
  ::close(connection);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["p99_us"] = P99Microseconds(latencies);
}
// Real time counts because the work is split between two threads and the reader spends part of it
// waiting.
BENCHMARK(ReceiveCycleFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareRecvLoop(benchmark::State& state) {
  const Stream& s = CycleStream();
  Listener listener;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(listener.port);
  // The listen backlog lets the connect complete before Accept runs, so one thread can do both.
  if (::connect(client, reinterpret_cast<::sockaddr*>(&address), sizeof(address)) != 0) {
    state.SkipWithError("no connection");
    return;
  }
  const int connection = listener.Accept();
  std::vector<Clock::time_point> sent(kFrames);
  std::vector<std::uint8_t> buffer(65535);
  for (auto _ : state) {
    std::thread writer(WritePieces, connection, std::cref(s), std::ref(sent));
    std::size_t total = 0;
    // Counts bytes, not frames, as one recv can return any part of the stream.
    while (total < s.bytes.size()) {
      const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    writer.join();
    benchmark::DoNotOptimize(buffer.data());
  }
  ::close(connection);
  ::close(client);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BareRecvLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
