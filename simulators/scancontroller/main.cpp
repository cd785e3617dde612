// The scanner controller simulator as a program:
//   scancontroller-simulator [--control PORT] [--data PORT] [--rate IMAGES-PER-SECOND]
//                            [--lifeticks MS] [--refuse-data]
// It listens on 127.0.0.1 (by default on the controller's ports 50070 and 50071), prints
// "control 127.0.0.1 <port>" and "data 127.0.0.1 <port>", and serves until its standard input
// closes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulators/scancontroller/scancontroller_simulator.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: scancontroller-simulator [--control PORT] [--data PORT]"
               " [--rate IMAGES-PER-SECOND] [--lifeticks MS] [--refuse-data]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  scansim::SimulatorOptions options;
  options.controlPort = 50070;
  options.dataPort = 50071;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--refuse-data") {
      options.refuseDataPort = true;
      continue;
    }
    if (!value) return Usage();
    ++i;
    if (a == "--control") {
      options.controlPort = static_cast<std::uint16_t>(std::atoi(value));
    } else if (a == "--data") {
      options.dataPort = static_cast<std::uint16_t>(std::atoi(value));
    } else if (a == "--rate") {
      options.imagesPerSecond = std::atof(value);
    } else if (a == "--lifeticks") {
      options.lifetickRequestMs = static_cast<std::uint32_t>(std::atoi(value));
    } else {
      return Usage();
    }
  }
  scansim::ScanControllerSimulator simulator(options);
  std::string reason;
  if (!simulator.Start(&reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  std::printf("control 127.0.0.1 %u\ndata 127.0.0.1 %u\n", simulator.ControlPort(),
              simulator.DataPort());
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  simulator.Stop();
  return 0;
}
