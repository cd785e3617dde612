// The scanner controller simulator as a program:
//   scancontroller-simulator [--control PORT] [--data PORT] [--rate IMAGES-PER-SECOND]
//                            [--lifeticks MS] [--refuse-data] [--scene NAME [--seed SEED]]
// It listens on 127.0.0.1 (by default on the controller's ports 50070 and 50071), prints
// "control 127.0.0.1 <port>" and "data 127.0.0.1 <port>", and serves until its standard input
// closes. With --scene its images show the laser line of the shared scene of that name (plane,
// sphere or step), the path's time being the simulator's clock; --seed picks the noise.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scene/scene_image_source.h"

namespace {

constexpr char kUsage[] =
    "usage: scancontroller-simulator [--control PORT] [--data PORT]"
    " [--rate IMAGES-PER-SECOND] [--lifeticks MS] [--refuse-data]"
    " [--scene NAME [--seed SEED]]\n"
    "The line scanner's controller on 127.0.0.1:\n"
    "  --control PORT, --data PORT  its control and data ports (default 50070, 50071; 0: any)\n"
    "  --rate N          images a second it sends while it streams\n"
    "  --lifeticks MS    how often it asks the client for a lifetick\n"
    "  --refuse-data     refuses connections to the data port\n"
    "  --scene NAME      its images show the laser line on the scene plane, sphere or step;\n"
    "  --seed SEED       with the noise of that seed\n"
    "It prints \"control 127.0.0.1 PORT\" and \"data 127.0.0.1 PORT\" and serves until its\n"
    "standard input ends: press Ctrl-D (or close the pipe) to stop it.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  scansim::SimulatorOptions options;
  options.controlPort = 50070;
  options.dataPort = 50071;
  std::string sceneName;
  std::uint32_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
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
    } else if (a == "--scene") {
      sceneName = value;
    } else if (a == "--seed") {
      seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (a == "--lifeticks") {
      options.lifetickRequestMs = static_cast<std::uint32_t>(std::atoi(value));
    } else {
      return Usage();
    }
  }
  std::unique_ptr<scansim::ImageSource> source;
  if (!sceneName.empty()) {
    auto shared = scene::Scene::Named(sceneName);
    if (!shared) {
      std::fprintf(stderr, "no scene %s\n", sceneName.c_str());
      return 1;
    }
    shared->SetSeed(seed);
    source = std::make_unique<scene::SceneImageSource>(std::make_shared<scene::Scene>(*shared));
  }
  scansim::ScanControllerSimulator simulator(options, std::move(source));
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
