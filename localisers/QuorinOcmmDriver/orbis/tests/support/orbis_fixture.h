// What the optical-CMM protocol tests share: the simulator on loopback with ephemeral ports and
// the network settings that point the link at it (discovery unicast to 127.0.0.1, no group
// joined), the driver's identity, a stepping clock for the time-outs, and the error chain's codes.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"
#include "localisers/QuorinOcmmDriver/orbis/clientidentity.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisnetworksettings.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace orbistest {

inline OrbisNetworkSettings LoopbackSettings(const ocmmsim::Simulator& simulator) {
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.discoveryPort = simulator.discoveryPort();
  network.replyGroup = "";
  network.primaryPort = simulator.primaryPort();
  network.secondaryPort = simulator.secondaryPort();
  network.routerAddress = "127.0.0.1";
  network.routerPort = simulator.routerPort();
  return network;
}

inline ClientIdentity DriverIdentity() {
  ClientIdentity identity;
  identity.InstanceIdentifier = 3;
  identity.ApplicationCode = 21000;
  identity.ApplicationVersion = "1.2.3.4";
  identity.ApplicationDisplayName = "Quorin OCMM driver";
  identity.OrbisTCPProtocolVersion = "2.0";
  return identity;
}

// The calling thread's error chain, root first.
inline std::vector<int> ChainCodes() { return ktest::ErrorCodes(); }

inline bool ChainHas(int code) {
  for (int c : ChainCodes()) {
    if (c == code) return true;
  }
  return false;
}

// A clock that moves stepMs on at every reading: time-outs come after a few readings.
inline KStopwatch::Clock SteppingClock(std::int64_t stepMs) {
  auto now = std::make_shared<std::int64_t>(1000000);
  return [now, stepMs] { return *now += stepMs; };
}

// Polls until done() or the limit; done() is checked once more at the end.
template <class Done, class Step>
bool PollUntil(Done done, Step step, int limitMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < end) step();
  return done();
}

}  // namespace orbistest
