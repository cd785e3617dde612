// A StartMeasurement and a StopMeasurement against the simulator (each a request, its
// acknowledgement and its result), beside a bare TCP ping-pong of the same shape over loopback:
// one 10-byte request answered by two 10-byte frames, twice.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace {

// One iteration is both requests, so the time reported is for the pair.
void BM_StartStopRoundTrip(benchmark::State& state) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  simulator.Start();
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.discoveryPort = simulator.discoveryPort();
  network.replyGroup = "";
  network.primaryPort = simulator.primaryPort();
  network.secondaryPort = simulator.secondaryPort();
  OrbisTCPConnection connection(ClientIdentity{}, nullptr, network);
  if (connection.Connect("127.0.0.1") != 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  for (auto _ : state) {
    // The stop is sent only after the start has succeeded; the first failure ends the benchmark.
    if (connection.StartMeasurement() != 0 || connection.StopMeasurement() != 0) {
      state.SkipWithError("a request failed");
      return;
    }
  }
}

// TCP keeps no message boundaries, so recv may return fewer bytes than asked; two 10-byte frames
// can arrive as 10 and 10 or as 20. Returns false when the peer has closed or on an error, even if
// part was read.
bool ReadAll(int fd, char* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = recv(fd, buffer + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void BM_BareTcpPingPong(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  // The port is left at zero, so the system picks a free one; getsockname then reads it back into
  // address for the connect.
  bind(listener, reinterpret_cast<sockaddr*>(&address), size);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // Connecting before accept on the same thread works because the listening socket's backlog
  // completes the handshake.
  connect(client, reinterpret_cast<sockaddr*>(&address), size);
  const int server = accept(listener, nullptr, nullptr);
  const int on = 1;
  // Without TCP_NODELAY the second small reply could be held back until the first is acknowledged,
  // and the delay would be measured instead of the round trip.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  std::thread peer([server] {
    char request[10], reply[10] = {10};
    while (ReadAll(server, request, sizeof(request))) {
      // Two separate sends stand for the acknowledgement and the result. MSG_NOSIGNAL turns a
      // write to a closed socket into an error instead of a SIGPIPE.
      send(server, reply, sizeof(reply), MSG_NOSIGNAL);
      send(server, reply, sizeof(reply), MSG_NOSIGNAL);
    }
  });
  char request[10] = {10}, replies[20];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      send(client, request, sizeof(request), MSG_NOSIGNAL);
      ReadAll(client, replies, sizeof(replies));
    }
  }
  // The shutdown makes the peer's recv return 0, which ends its loop; without it the join would
  // wait forever. The server socket is closed only after the thread has stopped using it.
  shutdown(client, SHUT_RDWR);
  peer.join();
  close(client);
  close(server);
  close(listener);
}

BENCHMARK(BM_StartStopRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTcpPingPong)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
