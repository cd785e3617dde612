// The WinRDS stand-in's exports: the library's RDS_ functions (without RDS_Scan when built with
// WINRDS_NO_SCAN, without RDS_GetArmSerialNumber with WINRDS_NO_SERIAL, as older releases), and
// the SIM_ functions through which a test scripts the arm (winrds_sim.h).
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "simulators/scene/scene_tactile.h"
#include "simulators/winrds/winrds_arm.h"

// The extern "C" part keeps each exported name unmangled, so that GetProcAddress finds it by its
// plain string. The visibility attribute keeps the symbol exported even when the library is built
// with hidden symbols by default.
#define WINRDS_EXPORT extern "C" __attribute__((visibility("default")))

using winrds::WinRdsArm;

namespace {

// The RDS_ and SIM_ functions reach one shared instance through here. What a test scripts
// therefore acts on the driver's calls only when both use the same loaded copy of the library.
WinRdsArm& Arm() { return WinRdsArm::Instance(); }

// A fault the script asked for: raised on the caller's thread before the call takes a lock.
void FaultPoint(const char* function) {
  // The name must equal the string given to SIM_Fault. raise() runs the SIGSEGV handler before it
  // returns: if the handler returns, the export goes on to its normal work; with the default
  // action the process ends.
  if (Arm().TakeFault(function)) std::raise(SIGSEGV);
}

}  // namespace

WINRDS_EXPORT int RDS_GetVersion(winrds::VersionRecord* record) { return Arm().GetVersion(record); }
WINRDS_EXPORT int RDS_GetVersionEx(winrds::VersionExRecord* record) {
  return Arm().GetVersionEx(record);
}
WINRDS_EXPORT int RDS_IsConnectionEstablished() { return Arm().IsConnectionEstablished(); }
WINRDS_EXPORT void RDS_Disconnect() { Arm().Disconnect(); }
WINRDS_EXPORT int RDS_InitializeAndConnect(int mode) { return Arm().InitializeAndConnect(mode); }
WINRDS_EXPORT int RDS_ResetArm(int a, int b, int c) { return Arm().ResetArm(a, b, c); }
WINRDS_EXPORT int RDS_SetCommunicationTimeout(double value) {
  return Arm().SetCommunicationTimeout(value);
}
WINRDS_EXPORT void RDS_GetErrorMessage(char* buffer, int size) {
  Arm().GetErrorMessage(buffer, size);
}
#ifndef WINRDS_NO_SERIAL
WINRDS_EXPORT int RDS_GetArmSerialNumber(char* buffer, int size) {
  return Arm().GetArmSerialNumber(buffer, size);
}
#endif
WINRDS_EXPORT int RDS_GetArmDetails(winrds::ArmDetailsRecord* record) {
  FaultPoint("RDS_GetArmDetails");
  return Arm().GetArmDetails(record);
}
WINRDS_EXPORT int RDS_GetProbeData(winrds::ProbeRecord* record) {
  FaultPoint("RDS_GetProbeData");
  return Arm().GetProbeData(record);
}
WINRDS_EXPORT int RDS_ValidateCurrentProbe() {
  FaultPoint("RDS_ValidateCurrentProbe");
  return Arm().ValidateCurrentProbe();
}
WINRDS_EXPORT int RDS_GetProbeNumber() {
  FaultPoint("RDS_GetProbeNumber");
  return Arm().GetProbeNumber();
}
WINRDS_EXPORT void RDS_SetProbeNumber(int number) { Arm().SetProbeNumber(number); }
WINRDS_EXPORT void RDS_SetProbeAutoDetect(int on) { Arm().SetProbeAutoDetect(on); }
// The dialog exports share one method and are told apart by name. SIM_SetDialogResult and
// SIM_DialogParent take a function name too, so the string here must keep the spelling of the
// export.
WINRDS_EXPORT int RDS_PointProbeCalibration(void* parent) {
  return Arm().Dialog("RDS_PointProbeCalibration", parent);
}
WINRDS_EXPORT int RDS_EditProfileSettings(void* parent, int mode) {
  // Only mode 0 opens a dialog. Another mode returns 0 at once without reaching the arm, so a
  // scripted dialog result has no effect on it.
  return mode == 0 ? Arm().Dialog("RDS_EditProfileSettings", parent) : 0;
}
WINRDS_EXPORT int RDS_SpecialFunctionsDialog(void* parent) {
  return Arm().Dialog("RDS_SpecialFunctionsDialog", parent);
}
WINRDS_EXPORT int RDS_WaitAndRecordOnProbeFunctionEx(winrds::RecordRequest* request) {
  return Arm().WaitAndRecord(request);
}
#ifndef WINRDS_NO_SCAN
// With WINRDS_NO_SCAN a lookup of this name yields null. The SIM_ scan functions stay in that
// build, so Sim::Load can bind the same full set from each build.
WINRDS_EXPORT int RDS_Scan(int mode, winrds::ScanCallback callback, void* user) {
  return Arm().Scan(mode, callback, user);
}
#endif

// Bound by the driver, never called by it.
WINRDS_EXPORT int RDS_OutputSpeakerSound(int) {
  // The exports of this group pass their own name to the arm before they return. Apart from
  // RDS_IsProbeAutoDetect, which reports the arm's current setting, the result is fixed: 1 for the
  // two sound functions, 0 for the rest.
  Arm().Unused("RDS_OutputSpeakerSound");
  return 1;
}
WINRDS_EXPORT int RDS_WaitAndRecordOnProbeFunction(void*) {
  Arm().Unused("RDS_WaitAndRecordOnProbeFunction");
  return 0;
}
WINRDS_EXPORT double RDS_GetBallProbeDiameter() {
  Arm().Unused("RDS_GetBallProbeDiameter");
  return 0;
}
WINRDS_EXPORT int RDS_RemoteMouseFunction(int) {
  Arm().Unused("RDS_RemoteMouseFunction");
  return 0;
}
WINRDS_EXPORT int RDS_IsRMouseLButtonDown() {
  Arm().Unused("RDS_IsRMouseLButtonDown");
  return 0;
}
WINRDS_EXPORT int RDS_GetSystemUpdate() {
  Arm().Unused("RDS_GetSystemUpdate");
  return 0;
}
WINRDS_EXPORT int RDS_SetVolumeLevel(int) {
  Arm().Unused("RDS_SetVolumeLevel");
  return 1;
}
WINRDS_EXPORT int RDS_IsProbeAutoDetect() {
  Arm().Unused("RDS_IsProbeAutoDetect");
  return Arm().Autodetect() ? 1 : 0;
}
WINRDS_EXPORT double RDS_GetArmElapsedTime() {
  Arm().Unused("RDS_GetArmElapsedTime");
  return 0;
}

// --- The script ---------------------------------------------------------------------------

WINRDS_EXPORT void SIM_Reset() { Arm().Reset(); }
// The signatures in this part must match the function pointers in Sim. Bind casts the address it
// looks up, so the compiler cannot notice a parameter changed on one side only, and the call would
// then misread its arguments. Flags travel as int, where nonzero means true.
WINRDS_EXPORT void SIM_SetVersion(unsigned major, unsigned minor, unsigned build) {
  Arm().SetVersion(major, minor, build);
}
WINRDS_EXPORT void SIM_SetVersionEx(const unsigned* rxxc, const unsigned* xdat,
                                    const char* buildText, int beta) {
  // Both pointers must be non-null and lead to at least three values each, because all three are
  // read whatever the script wants to set.
  const std::uint32_t r[3] = {rxxc[0], rxxc[1], rxxc[2]}, x[3] = {xdat[0], xdat[1], xdat[2]};
  Arm().SetVersionEx(r, x, buildText, beta != 0);
}
WINRDS_EXPORT void SIM_SetSerialNumber(const char* serial) { Arm().SetSerialNumber(serial); }
WINRDS_EXPORT void SIM_SetArmDetails(const unsigned char* runCode, unsigned char usbFirmware) {
  Arm().SetArmDetails(runCode, usbFirmware);
}
WINRDS_EXPORT void SIM_SetProbe(int number, const winrds::ProbeRecord* record) {
  Arm().SetProbe(number, *record, {});
}
WINRDS_EXPORT void SIM_SetMountedProbe(int number) { Arm().SetMountedProbe(number); }
WINRDS_EXPORT void SIM_Fault(const char* function) { Arm().Fault(function); }
WINRDS_EXPORT void SIM_Fail(const char* function, int times, const char* message) {
  Arm().Fail(function, times, message ? message : "");
}
WINRDS_EXPORT void SIM_QueueRecording(int result, unsigned lastError, int atOrigin) {
  Arm().QueueRecording(result, lastError, atOrigin != 0);
}
WINRDS_EXPORT void SIM_SetDialogResult(const char* function, int result) {
  Arm().SetDialogResult(function, result);
}
WINRDS_EXPORT void SIM_HoldDialogs(int hold) { Arm().HoldDialogs(hold != 0); }
WINRDS_EXPORT int SIM_OpenDialogs() { return Arm().OpenDialogs(); }
WINRDS_EXPORT void SIM_SkipCounter(int skip) { Arm().SkipCounter(skip); }
WINRDS_EXPORT void SIM_SetTriggeredStatus(int status) { Arm().SetTriggeredStatus(status); }
WINRDS_EXPORT void SIM_ScanError() { Arm().ScanError(); }
WINRDS_EXPORT void SIM_SetUntriggeredRate(double hertz) { Arm().SetUntriggeredRate(hertz); }
WINRDS_EXPORT void SIM_SetTimestampOrigin(unsigned ticks) { Arm().SetTimestampOrigin(ticks); }
WINRDS_EXPORT void SIM_HoldPosition(const double* position, const double* angles) {
  Arm().HoldPosition(position, angles);
}
WINRDS_EXPORT int SIM_PlayScene(const char* name) {
  // An unknown scene name ends the call with 0 before the arm is touched.
  const auto played = scene::Scene::Named(name);
  if (!played) return 0;
  Arm().PlayScene(*played);
  return 1;
}
WINRDS_EXPORT int SIM_PlayTactile(const char* name, int touches, int button) {
  const auto played = scene::Scene::Named(name);
  if (!played) return 0;
  // Only the number of touches comes from the caller; whatever else the plan holds keeps its
  // default. A plan that yields no path gives 0, just as an unknown scene does, and in both cases
  // the arm is left as it was.
  scene::TactilePlan plan;
  plan.touches = touches;
  const auto path = scene::TactilePath::Make(*played, plan);
  if (!path) return 0;
  Arm().PlayTactile(*path, button);
  return 1;
}
WINRDS_EXPORT double SIM_Now() { return Arm().Now(); }
WINRDS_EXPORT void SIM_SetButton(int button, int pressed) { Arm().SetButton(button, pressed != 0); }
WINRDS_EXPORT double SIM_Trigger(unsigned number) { return Arm().Trigger(number); }
WINRDS_EXPORT double SIM_TriggerAt(unsigned number, double time) {
  return Arm().TriggerAt(number, time);
}
WINRDS_EXPORT int SIM_Calls(const char* function) { return Arm().Calls(function); }
WINRDS_EXPORT std::uintptr_t SIM_DialogParent(const char* function) {
  return Arm().DialogParent(function);
}
WINRDS_EXPORT int SIM_Connected() { return Arm().Connected() ? 1 : 0; }
WINRDS_EXPORT int SIM_SingleUsbCall(unsigned* value) {
  const auto single = Arm().SingleUsbCall();
  // The caller's variable is written only when the arm has a value to give, and keeps its old
  // content when the result is 0. A null pointer is allowed and still gets the 1 or 0 answer.
  if (single && value) *value = *single;
  return single ? 1 : 0;
}
WINRDS_EXPORT int SIM_Language(char* buffer, int size) {
  const std::string language = Arm().Language();
  if (!buffer || size <= 0) return 0;
  // strncpy adds no terminator when the text fills the space, hence the write to the last byte.
  // With size 4, the text "German" is stored as "Ger" and a terminator.
  std::strncpy(buffer, language.c_str(), static_cast<std::size_t>(size - 1));
  buffer[size - 1] = '\0';
  // This is the full length, not the copied one: 6 in the example above. A result of size or more
  // tells the caller that the text was cut.
  return static_cast<int>(language.size());
}
WINRDS_EXPORT int SIM_ProbeNumber() { return Arm().ProbeNumber(); }
WINRDS_EXPORT int SIM_Autodetect() { return Arm().Autodetect() ? 1 : 0; }
WINRDS_EXPORT double SIM_CommunicationTimeout() { return Arm().CommunicationTimeout(); }
WINRDS_EXPORT int SIM_ScanMode() { return Arm().ScanMode(); }
