// The wizard's tests: a module initialised from a settings file of the test's folder, poses
// handed to it as the driver does, and waits for what the wizard shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/CoQuorinZeq/cmethodselectwizard.h"
#include "localisers/CoQuorinZeq/czeqintmodule.h"
#include "localisers/CoQuorinZeq/tests/zeqfiles.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"
#include "platform/time/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/driver.h"

namespace zeq_test {

namespace ui = platform::ui::testing;

// Hands the pose to the module as the driver's position forwarder does.
inline void Send(IZeqInt& module, const MTransform3D& pose, bool capture, bool erase = false, bool trigger = false,
                 bool endStop = false) {
  double frame[12];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) frame[4 * r + c] = pose(r, c);
  }
  module.OnPosInfo(frame, endStop, capture, erase, trigger);
}

// Serves the thread's messages until `done` holds, for at most five seconds of real time.
inline bool PumpUntilShown(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    ui::Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
}

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetManualClock(true);
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    platform::ui::ClearSoundLog();
  }
  void TearDown() override { platform::SetManualClock(false); }

  // Writes the settings and initialises the module from them.
  void Initialise(const stZeqSettings& settings = stZeqSettings(), bool electronic = false) {
    ZeqSettingsStorage storage;
    static_cast<stZeqSettings&>(storage) = settings;
    ASSERT_TRUE(WriteSettingsFile(testtext::T(settingsFile), storage));
    ASSERT_TRUE(module.Initialize(testtext::T(settingsFile), nullptr));
    ZeqProbe probe;
    probe.Name = _T("PH6 6mm");
    probe.Diameter = 6.0;
    probe.IsElectronic = electronic;
    module.SetProbeInfo(probe);
  }

  // Runs the wizard with `script` inside its modal loop.
  void Run(std::function<void(HWND)> script) {
    driver.OnModal(std::move(script));
    module.DoCalibration(nullptr);
  }

  CMethodSelectWizard& Wizard() { return *module.RunningWizard(); }
  CCalibrationProcedurePage& Page() { return *Wizard().ProcedurePage(); }
  void Snapshot(HWND dialog, const std::string& name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, name, &reason)) << reason;
  }

  std::string folder = TestFolder();
  std::string settingsFile = folder + "/QuorinZeq.xml";
  ui::UiDriver driver;
  cZeqIntModule module;
};

}  // namespace zeq_test
