// The FARO driver tests' fixture: the test thread in the multithreaded apartment, the FARO arm
// server stand-in registered (its library is the one the test links, so the test scripts the
// very server the driver creates) and reset, and the static settings file written with quick
// time-outs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "localisers/FaroSettings/farosettings.h"
#include "platform/testing/testwait.h"
#include "simulators/faroarm/faroarm_model.h"

namespace farotest {

class FaroFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Defaults, but a retry after 10 ms and waits of at most 2 s.
  static MFaroStaticSettings QuickStatic();
  static void WriteStatic(const MFaroStaticSettings& settings);
  static faroarm::ArmServer& Arm() { return faroarm::ArmServer::Instance(); }
};

// Polls done (yielding between polls) for at most 10 s; whether it came true.
inline bool Eventually(const std::function<bool()>& done) {
  return testwait::Eventually(done, std::chrono::seconds(10), std::chrono::milliseconds(0));
}

// A mount pose: the rotation Rz(a) · Ry(b) (degrees) and the translation (mm).
faroarm::Matrix Pose(double a, double b, double x, double y, double z);

}  // namespace farotest
