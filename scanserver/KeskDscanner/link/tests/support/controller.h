// The simulated controller for the link's tests: a simulator on ephemeral ports of 127.0.0.1
// and the control and data connection clients connected to it. Nothing connects anywhere but
// loopback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace linktest {

// The codes of the calling thread's error tree, root first.
std::vector<int> Chain();

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new simulator with options (ports chosen by the system), not connected.
  void Restart(scansim::SimulatorOptions options);
  // Connects both clients to the simulator; its result.
  int Connect();
  // The commands the simulator received of one class.
  std::vector<scansim::LoggedCommand> Received(std::uint16_t classId) const;

  std::unique_ptr<scansim::ScanControllerSimulator> simulator;
  KKeskDControlConnectionClient control;
  KKeskDDataConnectionClient data;
};

}  // namespace linktest
