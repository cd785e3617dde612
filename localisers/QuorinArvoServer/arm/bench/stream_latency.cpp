// Stream latency: from the moment the arm writes a stream frame on its TCP connection to the
// moment the frame is in the position buffer (GetNextPosDataPacket returns it), against a raw
// socket read of the same frame on another loopback connection. The arm is played on
// 127.0.0.1 with the simulator's model and codec; nothing leaves loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "localisers/QuorinArvoServer/arm/arvo_arm.h"
#include "platform/registry/registry.h"
#include "simulators/arvo/arm_model.h"

namespace {

int Listen(std::uint16_t* port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(s, 1);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return s;
}

void SetArmAddress(std::uint16_t port) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\Arvo", 0, nullptr, 0, KEY_WRITE, nullptr,
                  &key, nullptr);
  const char16_t address[] = u"127.0.0.1";
  RegSetValueExW(key, u"ArmAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof(address));
  DWORD value = port;
  RegSetValueExW(key, u"ArmPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

// Answers the arm object's commands until it is streaming.
void AnswerUntilStreaming(int fd, arvosim::ArmModel& model) {
  arvosim::FrameReader reader;
  while (model.mode() == arvosim::Mode::kCommand) {
    std::uint8_t byte;
    if (::read(fd, &byte, 1) != 1) return;
    if (auto command = reader.Feed(byte)) {
      if (auto reply = model.Handle(*command, 0)) {
        arvosim::Bytes wire = arvosim::EncodeFrame(*reply);
        ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
      }
    }
  }
}

arvosim::Bytes StreamFrame() {
  arvosim::Bytes payload(3 + 24 + 20, 0x21);
  return arvosim::EncodeFrame(payload);
}

void BM_ArmStreamLatency(benchmark::State& state) {
  std::uint16_t port = 0;
  int listener = Listen(&port);
  SetArmAddress(port);
  arvosim::ArmModel model(arvosim::ArmDescription{},
                          std::make_shared<arvosim::KeyframePath>(std::vector<arvosim::KeyframePath::Keyframe>{}));
  int armSide = -1;
  std::thread device([&] {
    armSide = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(armSide, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    AnswerUntilStreaming(armSide, model);
  });
  arvo::cArvo_Arm arm(2000);
  if (arm.Connect({}).IsError() || arm.Cmd_StopStreamMode().IsError()) {
    state.SkipWithError("no connection");
  }
  // 'I' at 5 Hz: the device sends only the frames the benchmark writes.
  std::thread starter([&] { arm.Cmd_StartAutoStreamMode(5, 4); });
  device.join();
  starter.join();
  const arvosim::Bytes frame = StreamFrame();
  BYTE buffer[256];
  size_t length = 0;
  for (auto _ : state) {
    ::send(armSide, frame.data(), frame.size(), MSG_NOSIGNAL);
    if (!arm.GetNextPosDataPacket(buffer, sizeof(buffer), &length, 2000)) {
      state.SkipWithError("frame lost");
      break;
    }
  }
  std::thread stopper([&] { arm.Cmd_StopStreamMode(); });
  // Answer the stops (the stream's own and the stop command).
  for (int i = 0; i < 2; ++i) {
    arvosim::Bytes reply = arvosim::EncodeFrame(arvosim::Bytes(27, 0));
    pollfd entry{armSide, POLLIN, 0};
    if (::poll(&entry, 1, 3000) > 0) {
      std::uint8_t drain[256];
      ::recv(armSide, drain, sizeof(drain), 0);
      ::send(armSide, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }
  stopper.join();
  arm.Disconnect();
  ::close(armSide);
  ::close(listener);
}
BENCHMARK(BM_ArmStreamLatency)->UseRealTime();

// The plain limit: the same frame over a loopback connection, read with one raw recv.
void BM_RawSocketLatency(benchmark::State& state) {
  std::uint16_t port = 0;
  int listener = Listen(&port);
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  int server = ::accept(listener, nullptr, nullptr);
  int one = 1;
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  const arvosim::Bytes frame = StreamFrame();
  std::uint8_t buffer[256];
  for (auto _ : state) {
    ::send(server, frame.data(), frame.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < frame.size()) {
      ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  ::close(client);
  ::close(server);
  ::close(listener);
}
BENCHMARK(BM_RawSocketLatency)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A platform root of its own: the arm's address setting is written there.
  char root[] = "/tmp/quorin-bench-XXXXXX";
  if (!::mkdtemp(root)) return 2;
  ::setenv("QUORIN_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(root, error);
  return 0;
}
