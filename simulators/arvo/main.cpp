// The Arvo arm simulator as a program:
//   arvo-simulator [--description FILE] [--path FILE] [--scene NAME] [--tcp PORT] [--no-tcp]
//                  [--no-pty] [--port COMn INSTANCE-ID] [--files FOLDER] [--seed SEED EVERY-N]
//                  [--not-homed] [--overwound TURNS] [--probe-change SECONDS]
// It prints "pty <device path>" and "tcp 127.0.0.1 <port>", and serves until its standard
// input closes. --port enters the pseudo-terminal in the COM port map; --files writes the arm's
// files and a link configuration for the named port into FOLDER. --scene plays the arm and the
// path of the shared scene of that name (plane, sphere or step). The last three set the arm's
// conditions under which the driver opens its windows.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/serial/port_map.h"
#include "simulators/arvo/arm_conditions.h"
#include "simulators/arvo/arvo_simulator.h"
#include "simulators/scene/scene.h"

namespace {

constexpr char kUsage[] =
    "usage: arvo-simulator [--description FILE] [--path FILE] [--scene NAME]"
    " [--tcp PORT] [--no-tcp] [--no-pty] [--port COMn INSTANCE-ID] [--files FOLDER]"
    " [--seed SEED EVERY-N] [--not-homed] [--overwound TURNS] [--probe-change SECONDS]\n"
    "The Arvo arm on a pseudo-terminal and on 127.0.0.1:\n"
    "  --description FILE  the arm's description (its kinematics and serial numbers)\n"
    "  --path FILE         the joint angles it plays (keyframes)\n"
    "  --scene NAME        the arm and path of the scene plane, sphere or step\n"
    "  --tcp PORT          its TCP port (default any); --no-tcp, --no-pty: without either\n"
    "  --port COMn ID      enters the pseudo-terminal in the COM port map as COMn\n"
    "  --files FOLDER      writes the arm's files and a link configuration for that port\n"
    "  --seed SEED EVERY-N every N-th frame gets a fault drawn from SEED\n"
    "The arm's conditions under which the driver opens its windows:\n";

constexpr char kUsageEnd[] =
    "It prints \"pty PATH\" and \"tcp 127.0.0.1 PORT\" and serves until its standard input\n"
    "ends: press Ctrl-D (or close the pipe) to stop it.\n";

void PrintUsage(FILE* to) {
  std::fputs(kUsage, to);
  std::fputs(arvosim::kArmConditionsUsage, to);
  std::fputs(kUsageEnd, to);
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  arvosim::ArmDescription arm;
  std::shared_ptr<const arvosim::ArmPath> path =
      std::make_shared<arvosim::KeyframePath>(std::vector<arvosim::KeyframePath::Keyframe>{});
  arvosim::SimulatorOptions options;
  std::string portName, instanceId, folder;
  unsigned seed = 0, everyN = 0;
  arvosim::ArmConditions conditions;
  std::string reason;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (const int taken = arvosim::TakeArmCondition(argc, argv, &i, &conditions); taken != 0) {
      if (taken < 0) return Usage();
    } else if (a == "--description") {
      const char* file = next();
      if (!file || !arm.Load(file, &reason)) return std::fprintf(stderr, "%s\n", reason.c_str()), 1;
    } else if (a == "--path") {
      const char* file = next();
      auto loaded = file ? arvosim::KeyframePath::Load(file, &reason) : nullptr;
      if (!loaded) return std::fprintf(stderr, "%s\n", reason.c_str()), 1;
      path = std::move(loaded);
    } else if (a == "--scene") {
      const char* name = next();
      auto shared = name ? scene::Scene::Named(name) : std::nullopt;
      if (!shared) return std::fprintf(stderr, "no scene %s\n", name ? name : ""), 1;
      arm = shared->arm();
      path = shared->path();
    } else if (a == "--tcp") {
      const char* port = next();
      if (!port) return Usage();
      options.tcpPort = static_cast<std::uint16_t>(std::atoi(port));
    } else if (a == "--no-tcp") {
      options.tcp = false;
    } else if (a == "--no-pty") {
      options.pty = false;
    } else if (a == "--port") {
      const char* name = next();
      const char* id = next();
      if (!name || !id) return Usage();
      portName = name;
      instanceId = id;
    } else if (a == "--files") {
      const char* f = next();
      if (!f) return Usage();
      folder = f;
    } else if (a == "--seed") {
      const char* s = next();
      const char* n = next();
      if (!s || !n) return Usage();
      seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
      everyN = static_cast<unsigned>(std::strtoul(n, nullptr, 10));
    } else {
      return Usage();
    }
  }
  arvosim::ArvoSimulator simulator(arm, path, options);
  arvosim::ApplyArmConditions(conditions, simulator.model());
  if (!simulator.Start(&reason)) return std::fprintf(stderr, "%s\n", reason.c_str()), 1;
  if (everyN) simulator.InjectSeeded(seed, everyN);
  if (!portName.empty() && options.pty) {
    platform::serial::RegisterPort(instanceId, portName, simulator.ptyPath());
  }
  if (!folder.empty()) {
    int port = portName.size() > 3 ? std::atoi(portName.c_str() + 3) : 0;
    if (!arvosim::WriteArmFiles(arm, folder) ||
        !arvosim::WriteLinkConfiguration(folder, port, 115200, arm.coeffDil, 2000)) {
      std::fprintf(stderr, "cannot write the arm files into %s\n", folder.c_str());
      return 1;
    }
  }
  if (options.pty) std::printf("pty %s\n", simulator.ptyPath().c_str());
  if (options.tcp) std::printf("tcp 127.0.0.1 %u\n", simulator.tcpPort());
  std::fflush(stdout);
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  simulator.Stop();
  if (!instanceId.empty()) platform::serial::UnregisterPort(instanceId);
  return 0;
}
