// The simulated controller of the link's tests.
#include "scanserver/KeskDscanner/link/tests/support/controller.h"

#include "framework/k/testing/errortree.h"
#include "scanserver/KeskDscanner/link/ckeskdconnector.h"

namespace linktest {

// Gives each test a fresh simulated controller with both clients connected to it. SetUp starts the
// simulator before connecting, because its ports are known only once it runs, and TearDown
// detaches the clients before stopping it.
std::vector<int> Chain() { return ktest::ErrorCodes(); }

void ControllerTest::SetUp() {
  Restart(scansim::SimulatorOptions{});
  ASSERT_EQ(Connect(), 0);
}

void ControllerTest::TearDown() {
  control.Detach();
  data.Detach();
  if (simulator) simulator->Stop();
}

void ControllerTest::Restart(scansim::SimulatorOptions options) {
  if (simulator) simulator->Stop();
  // Ports in the given options are overridden with 0, so that the system picks free ones.
  options.controlPort = 0;
  options.dataPort = 0;
  simulator = std::make_unique<scansim::ScanControllerSimulator>(options);
  std::string reason;
  ASSERT_TRUE(simulator->Start(&reason)) << reason;
}

int ControllerTest::Connect() {
  cKeskDConnector connector(simulator->ControlPort(), simulator->DataPort());
  return connector.Connect("127.0.0.1", &control, &data);
}

std::vector<scansim::LoggedCommand> ControllerTest::Received(std::uint16_t classId) const {
  std::vector<scansim::LoggedCommand> out;
  // Commands come back in the order of the simulator's log.
  for (const auto& c : simulator->Commands()) {
    if (c.classId == classId) out.push_back(c);
  }
  return out;
}

}  // namespace linktest
