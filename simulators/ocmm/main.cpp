// ocmm-simulator: the optical-CMM server simulator as a program, started in the server
// program's place. Options: --host A, --discovery-port N, --primary-port N, --secondary-port N,
// --router-port N, --echo-version N, --refuse STATUS, --report-states (2 once connected, 1 while
// measuring, as a server reports them), --ignore-quit. Other words are kept as they came.
// Prints "ports <discovery> <primary> <secondary> <router>" once it listens. When --record FILE
// or QUORIN_OCMM_SIM_RECORD names a file, its argument words are written there, one a line. It
// runs until asked to quit (SIGTERM or SIGINT), unless --ignore-quit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "simulators/ocmm/ocmm_simulator.h"

namespace {

volatile std::sig_atomic_t g_quit = 0;

void OnQuit(int) { g_quit = 1; }

}  // namespace

int main(int argc, char** argv) {
  ocmmsim::Config config;
  bool ignoreQuit = false;
  const char* record = std::getenv("QUORIN_OCMM_SIM_RECORD");
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    auto port = [&] { return static_cast<std::uint16_t>(std::atoi(argv[++i])); };
    if (word == "--host" && hasValue) {
      config.host = argv[++i];
    } else if (word == "--discovery-port" && hasValue) {
      config.discoveryPort = port();
    } else if (word == "--primary-port" && hasValue) {
      config.primaryPort = port();
    } else if (word == "--secondary-port" && hasValue) {
      config.secondaryPort = port();
    } else if (word == "--router-port" && hasValue) {
      config.routerPort = port();
    } else if (word == "--echo-version" && hasValue) {
      config.echoVersion = std::atoi(argv[++i]);
    } else if (word == "--refuse" && hasValue) {
      config.refusalStatus = std::atoi(argv[++i]);
    } else if (word == "--record" && hasValue) {
      record = argv[++i];
    } else if (word == "--report-states") {
      config.reportStates = true;
    } else if (word == "--ignore-quit") {
      ignoreQuit = true;
    }
  }
  if (record) {
    std::ofstream out(record, std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  std::signal(SIGTERM, ignoreQuit ? SIG_IGN : OnQuit);
  std::signal(SIGINT, ignoreQuit ? SIG_IGN : OnQuit);
  ocmmsim::Simulator simulator(config);
  if (!simulator.Start()) {
    std::fprintf(stderr, "ocmm-simulator: cannot open its sockets on %s\n", config.host.c_str());
    return 1;
  }
  std::printf("ports %u %u %u %u\n", simulator.discoveryPort(), simulator.primaryPort(),
              simulator.secondaryPort(), simulator.routerPort());
  std::fflush(stdout);
  while (!g_quit) pause();
  simulator.Stop();
  for (const ocmmsim::Received& received : simulator.Log()) {
    std::fprintf(stderr, "received %u from channel %d\n", received.frame.classId,
                 static_cast<int>(received.channel));
  }
  return 0;
}
