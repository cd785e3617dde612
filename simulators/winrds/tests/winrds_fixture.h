// The stand-in installed and loaded as the driver loads it, with its RDS_ functions bound by
// name as the driver binds them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/time/last_error.h"
#include "simulators/scene/scene.h"
#include "simulators/winrds/winrds_install.h"
#include "simulators/winrds/winrds_records.h"

namespace winrdstest {

using namespace winrds;

// Answers null when the module has no export of that name, which is how tests notice a build that
// lacks a function. The cast is unchecked, so F must match the export's real signature or the call
// is undefined.
template <class F>
F* Function(HMODULE module, const char* name) {
  return reinterpret_cast<F*>(GetProcAddress(module, name));
}

// Writes the configuration the driver writes before it connects.
inline void WriteUserConfiguration(DWORD single, const char* language) {
  // The helper returns void because ASSERT macros need it. A failure therefore ends only this
  // helper, and the calling test goes on to its next line.
  HKEY key = nullptr;
  // Creates the key or opens it when it is already there, so a test may call this repeatedly and
  // change one value at a time.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Romer\\WinRDS\\General", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "SingleUSBCall", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&single), sizeof single),
            ERROR_SUCCESS);
  // With null the Language value is left untouched. For a string the size counts the terminator,
  // as REG_SZ data requires: "German" is written as 7 bytes.
  if (language) {
    ASSERT_EQ(RegSetValueExA(key, "Language", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(language),
                             static_cast<DWORD>(std::strlen(language) + 1)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

class WinRds : public ::testing::Test {
 protected:
  void SetUp() override { Load(Build::kWhole); }

  // Installs the chosen build, loads it, resets its scripted state and then binds the exports
  // again. A test that wants another build drops sim first and calls this itself. Functions
  // missing from that build end up null, so they must be checked before use.
  void Load(Build build) {
    std::string reason;
    ASSERT_TRUE(Install(build, &reason)) << reason;
    sim = Sim::Load(&reason);
    ASSERT_TRUE(sim) << reason;
    sim->Reset();
    HMODULE m = sim->module;
    getVersion = Function<int(VersionRecord*)>(m, "RDS_GetVersion");
    getVersionEx = Function<int(VersionExRecord*)>(m, "RDS_GetVersionEx");
    connect = Function<int(int)>(m, "RDS_InitializeAndConnect");
    connected = Function<int()>(m, "RDS_IsConnectionEstablished");
    disconnect = Function<void()>(m, "RDS_Disconnect");
    reset = Function<int(int, int, int)>(m, "RDS_ResetArm");
    errorMessage = Function<void(char*, int)>(m, "RDS_GetErrorMessage");
    serial = Function<int(char*, int)>(m, "RDS_GetArmSerialNumber");
    details = Function<int(ArmDetailsRecord*)>(m, "RDS_GetArmDetails");
    probeData = Function<int(ProbeRecord*)>(m, "RDS_GetProbeData");
    validate = Function<int()>(m, "RDS_ValidateCurrentProbe");
    probeNumber = Function<int()>(m, "RDS_GetProbeNumber");
    setProbeNumber = Function<void(int)>(m, "RDS_SetProbeNumber");
    autodetect = Function<void(int)>(m, "RDS_SetProbeAutoDetect");
    calibrate = Function<int(void*)>(m, "RDS_PointProbeCalibration");
    record = Function<int(RecordRequest*)>(m, "RDS_WaitAndRecordOnProbeFunctionEx");
    scan = Function<int(int, ScanCallback, void*)>(m, "RDS_Scan");
    setTimeout = Function<int(double)>(m, "RDS_SetCommunicationTimeout");
  }

  // Takes the only combination that connects: the value 0 written beforehand and the mode 1. Tests
  // about refused connections call connect directly instead.
  void Connect() {
    WriteUserConfiguration(0, "English");
    ASSERT_EQ(connect(1), 1);
  }

  // The buffer starts zeroed, so the result is an empty string if the library writes nothing.
  std::string LastErrorText() {
    char text[512] = {};
    errorMessage(text, sizeof text);
    return text;
  }

  // The function pointers below were looked up in this object's module, so they belong to it and
  // have to be bound again by Load whenever it is replaced.
  std::unique_ptr<Sim> sim;
  int (*getVersion)(VersionRecord*) = nullptr;
  int (*getVersionEx)(VersionExRecord*) = nullptr;
  int (*connect)(int) = nullptr;
  int (*connected)() = nullptr;
  void (*disconnect)() = nullptr;
  int (*reset)(int, int, int) = nullptr;
  void (*errorMessage)(char*, int) = nullptr;
  int (*serial)(char*, int) = nullptr;
  int (*details)(ArmDetailsRecord*) = nullptr;
  int (*probeData)(ProbeRecord*) = nullptr;
  int (*validate)() = nullptr;
  int (*probeNumber)() = nullptr;
  void (*setProbeNumber)(int) = nullptr;
  void (*autodetect)(int) = nullptr;
  int (*calibrate)(void*) = nullptr;
  int (*record)(RecordRequest*) = nullptr;
  int (*scan)(int, ScanCallback, void*) = nullptr;
  int (*setTimeout)(double) = nullptr;
};

// The pose in a position of the library: the translation, the x axis as given, the y and z axes
// reversed.
inline scene::Rigid PoseOf(const double* position) {
  scene::Rigid pose;
  for (int i = 0; i < 3; ++i) {
    pose.translation[i] = position[i];
    // The three axes follow the translation, three numbers each, and become the columns of the
    // rotation. A y axis given as (1, 0, 0) becomes the column (-1, 0, 0). Negating two axes
    // together keeps the handedness of the frame.
    pose.rotation[i][0] = position[3 + i];
    pose.rotation[i][1] = -position[6 + i];
    pose.rotation[i][2] = -position[9 + i];
  }
  return pose;
}

// The straight-line distance between two points, in the unit of their coordinates.
inline double Gap(const scene::Vec3& a, const scene::Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The largest difference between any two matching numbers of the poses, not a length: an offset of
// 0.3 in x and 0.5 in one rotation entry gives 0.5. A bound on the result thus bounds all twelve
// numbers at once.
inline double PoseDistance(const scene::Rigid& a, const scene::Rigid& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) {
    d = std::max(d, std::abs(a.translation[i] - b.translation[i]));
    for (int j = 0; j < 3; ++j) d = std::max(d, std::abs(a.rotation[i][j] - b.rotation[i][j]));
  }
  return d;
}

}  // namespace winrdstest
