// Command round trip against the simulator on loopback: a controller operation through the
// control connection client (frame, send, wait in poll, decode, answer check) against a TCP
// ping-pong of the same frames on a bare socket. p50 and p99 in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "scanserver/KeskDscanner/link/ckeskdconnector.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

// The bare peer's POSIX sockets, after the link's Winsock names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long one small query takes, first through the full control client and then over a
// bare socket, so that the difference shows what the client adds. Each benchmark starts its own
// simulator, connects, times each exchange separately into a vector and passes that to the
// percentile helper. A failure along the way marks the run as skipped and leaves without
// percentiles.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  // With 200 samples, p50 is element 100 and p99 is element 198 of the sorted times.
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

std::unique_ptr<scansim::ScanControllerSimulator> StartSimulator() {
  auto simulator = std::make_unique<scansim::ScanControllerSimulator>();
  std::string reason;
  return simulator->Start(&reason) ? std::move(simulator) : nullptr;
}

void BM_ControlClientRoundTrip(benchmark::State& state) {
  auto simulator = StartSimulator();
  // Declared after the simulator, so both clients are destroyed before the peer they are connected
  // to.
  KKeskDControlConnectionClient control;
  KKeskDDataConnectionClient data;
  cKeskDConnector connector(simulator->ControlPort(), simulator->DataPort());
  if (!simulator || connector.Connect("127.0.0.1", &control, &data) != 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  std::vector<double> us;
  // Room for 65536 samples, which keeps reallocation rare; growth would in any case fall outside
  // the timed span of a sample.
  us.reserve(1 << 16);
  std::uint16_t delay = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (control.CmdGetRowDelay(&delay) != 0) {
      state.SkipWithError("the command failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, us);
}

void BM_TcpPingPong(benchmark::State& state) {
  auto simulator = StartSimulator();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Turns off Nagle's algorithm, so that a small frame leaves at once instead of waiting for
  // earlier data to be acknowledged.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  ::sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(simulator ? simulator->ControlPort() : 0);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!simulator || ::connect(fd, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) != 0) {
    state.SkipWithError("no connection to the simulator");
    ::close(fd);
    return;
  }
  std::vector<double> us;
  us.reserve(1 << 16);
  std::uint16_t sequence = 1;
  std::uint8_t reply[64];
  for (auto _ : state) {
    auto start = Clock::now();
    // The frame is built inside the timed span because the client's measurement includes its
    // framing too.
    scansim::Bytes frame;
    scansim::AppendFrame(frame, 2553, ++sequence, 0, nullptr, 0);  // the same row-delay query
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::size_t have = 0;
    // TCP keeps no message boundaries, so the reply may arrive in pieces, for example 10 bytes and
    // then 6.
    while (have < 16) {  // header and status + u16
      ssize_t n = ::recv(fd, reply + have, sizeof(reply) - have, 0);
      // Zero means that the peer closed the connection, a negative value that the call failed.
      if (n <= 0) {
        state.SkipWithError("the connection failed");
        ::close(fd);
        return;
      }
      have += static_cast<std::size_t>(n);
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(fd);
  Percentiles(state, us);
}

// Wall time decides the number of iterations, since much of a round trip is spent waiting and
// costs this thread no CPU time.
BENCHMARK(BM_ControlClientRoundTrip)->UseRealTime();
BENCHMARK(BM_TcpPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
