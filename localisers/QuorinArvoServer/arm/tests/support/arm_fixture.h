// The simulator as the arm for the library's tests: its files in a parameter folder under the
// test's platform root, the link configuration, the arm's address setting on 127.0.0.1, and
// its pseudo-terminal in the COM port map. Nothing connects anywhere but loopback.
// With ARVO_TEST_LOG set, the library's log goes to stderr at every level.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "localisers/QuorinArvoServer/arm/arvo_library.h"
#include "simulators/arvo/arvo_simulator.h"

namespace arvo::testing {

// A TCP port of 127.0.0.1 on which nothing listens.
unsigned short ClosedLoopbackPort();
// Points the arm's address setting at 127.0.0.1:port.
void SetArmAddress(unsigned short port);
// The parameter folder of the tests, ending with a separator.
std::string ParameterFolder();

class ArmFixture : public ::testing::Test {
 protected:
  // Starts a simulator of arm; its pseudo-terminal becomes port portName (empty: none) under
  // instanceId; the TCP setting points at it when tcp is set, else at a closed port.
  void StartArm(const arvosim::ArmDescription& arm, const std::string& portName, bool tcp,
                std::shared_ptr<const arvosim::ArmPath> path = nullptr,
                const std::string& instanceId = "USB\\VID_0403&PID_6001\\ARVO");
  // Writes the link configuration: configured port, the reply time-out.
  void WriteLink(int port, int timeoutMs = 500, double coeffDil = 0);
  void TearDown() override;

  std::unique_ptr<arvosim::ArvoSimulator> simulator;
  std::string instance;
};

// A path that turns every joint steadily: axis k at k x 10 degrees a second, from 5 degrees.
std::shared_ptr<const arvosim::ArmPath> TurningPath();

}  // namespace arvo::testing
