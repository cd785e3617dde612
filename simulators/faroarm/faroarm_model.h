// The FARO arm server stand-in: one scripted arm server per process, behind the three COM
// classes of FARO's arm software (arm server, extended object, dialogs object; see
// localisers/QuorinFaroDriver/faroarmserver.h for the calls). A test scripts it here: the arms
// found (serial numbers, also none or not strings), the arm's joints, dates and probe, the
// readiness delays, the time-stamp resolution, a failing HRESULT or a false success flag for
// any method, the dialogs' codes; and it moves the arm: a source of samples (the arm's mount
// pose in the scene's frame, in mm, with the joints, status, button and error words) that the
// server reads for ReadDevice and for its position events, which it fires on its own thread
// at the set event rate in internal capture, and at each trigger pulse in external capture.
// Every call is logged.
//
// Positions are given in the unit SetUnitScale sets (the server's inch times the scale) as
// x, y, z and the three angles a, b, c (degrees) of Rx(90°) · T(x, y, z) · Rz(a) · Rx(b) · Rz(c)
// (ArmPose); with the probe enabled they are the probe's tip pose (the mount pose moved by the
// probe's offset), else the mount pose.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/oleaut/dispatch.h"
#include "platform/sync/handle.h"
#include "platform/types/wintypes.h"

namespace faroarm {

using Matrix = std::array<double, 16>;  // row by row, translation in the last column

struct ArmSample {
  Matrix mountPose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // mm
  std::array<double, 7> joints{};                                     // degrees
  LONG status = 1;   // bit 0: homed; bits 1-7: joint problems
  LONG buttons = 0;  // bit values 1 and 2 (2: the green button)
  LONG error = 0;
};

struct ProbeDetails {
  std::u16string name = u"6mm ball";
  double diameter = 6.0;  // mm
  LONG type = 0;          // 0 hard, 1 touch, 2 line scanner, 3 cone
  LONG calibrationDate = 20230412;
  double twoSigma = 0.012;
  double maxError = 0.021;
  std::array<double, 3> offset{0.0, 0.0, 120.0};  // mm, in the mount's frame
  LONG number = 3;
  LONG serialNumber = 4711;
  double length = 120.0;
  std::u16string description = u"Hard probe, ruby ball";
  LONG calibrations = 2;
};

struct ArmScript {
  std::vector<std::u16string> serialNumbers{u"U08-05-12-01234"};
  bool serialNumbersNotStrings = false;
  LONG joints = 7;
  LONG calibrationDate = 20220901;
  LONG certificationDate = 20230110;
  ProbeDetails probe;
  // GetSerialNumbers gives no array, from the first call on, for this long.
  DWORD driverReadyAfterMs = 0;
  // SetMachineMode answers false, from Open on, for this long.
  DWORD deviceReadyAfterMs = 0;
  double secondsPerTick = 1e-6;
  // Added to every time stamp (to make them wrap, say).
  LONG timeStampOffset = 0;
};

// A method's scripted failure: a failing HRESULT, or S_OK with a false success flag (or a
// zero device handle), for the next `times` calls (-1: every call).
struct Failure {
  HRESULT hr = S_OK;
  int times = -1;
};

struct Call {
  std::string method;
  std::vector<double> arguments;  // the numeric inputs after the device handle
};

// The stand-in's own conversion of a pose (translation in mm) to the arm's six numbers in the
// unit of scale (x, y, z, a, b, c).
std::array<double, 6> ArmPose(const Matrix& pose, double scale);

class ArmServer {
 public:
  static ArmServer& Instance();

  // A fresh server with the script: no device open, no sinks, nothing logged; internal
  // capture, probe off, unit scale 25.4, 1000 events per second.
  void Reset(const ArmScript& script = {});
  ArmScript Script() const;
  void SetProbe(const ProbeDetails& probe);
  // The probe a selection dialog that answers 1 makes current (none: the probe stays).
  void SetSelectableProbe(const ProbeDetails& probe);

  void SetFailure(const std::string& method, Failure failure);
  void ClearFailures();
  std::vector<Call> Calls() const;
  size_t CountCalls(const std::string& method) const;
  void ClearCalls();
  // Runs on the calling thread at every call, after it is logged and before it is served.
  void SetCallHook(std::function<void(const Call&)> hook);

  // The arm's motion: source(seconds since Reset), or a fixed sample.
  void SetSampleSource(std::function<ArmSample(double seconds)> source);
  void SetSample(const ArmSample& sample);
  // One trigger pulse at the given time (seconds since Reset): in external capture with the
  // auxiliary probe enabled, a position event for it follows on the server's thread.
  void Pulse(double seconds);
  // The arm is unplugged: OnDisconnect to every sink.
  void FireDisconnect();
  // Waits (up to timeoutMs) until every position event asked for so far has been fired;
  // false on time-out.
  bool WaitForEventsFired(DWORD timeoutMs);
  // Position events fired since Reset.
  ULONG EventsFired() const { return m_fired.load(); }

  // What the client set.
  LONG OpenDevice() const;
  LONG MachineMode() const;
  bool ProbeEnabled() const;
  bool AuxiliaryProbeEnabled() const;
  bool ReferenceDialogEnabled() const;
  double UnitScale() const;
  LONG EventRate() const;
  size_t SinkCount() const;

  // The dialogs: the codes the probe selection answers, one per showing (then 1); while held,
  // a dialog runs a message loop until released.
  void ScriptSelectionCodes(std::vector<LONG> codes);
  void HoldDialogs(bool hold);
  void ReleaseDialog();
  // Signalled while a held dialog shows (manual reset).
  HANDLE DialogShowing() const { return m_dialogShowing; }

  // The calls of the COM objects (faroarm_objects.cpp).
  // The failure scripted for method (consumed once): true when there is one.
  bool TakeFailure(const char* method, HRESULT& hr);
  void Log(const char* method, std::initializer_list<double> arguments = {});
  bool IsDevice(LONG device) const;
  HRESULT SerialNumbers(VARIANT* out);
  LONG Open(const std::u16string& serial);
  LONG OpenFirst();
  bool Close(LONG device);
  bool SetMachineMode(LONG mode);
  void SetProbeEnabled(bool on);
  void SetReferenceDialog(bool on);
  void SetUnitScale(double scale);
  LONG SetEventRate(LONG rate);
  void SetAuxiliaryProbe(bool on);
  ProbeDetails Probe() const;
  // The serial number of the open arm.
  std::u16string OpenSerial() const;
  // The arm's position now in the server's unit: x, y, z, a, b, c, the joints and the words.
  void ReadNow(std::array<double, 6>& pose, std::array<double, 7>& joints, LONG& timeStamp,
               LONG& status, LONG& buttons, LONG& error);
  void Advise(IDispatch* sink, DWORD cookie);
  bool Unadvise(DWORD cookie);
  // A showing of the probe selection: its code.
  LONG NextSelectionCode();
  void RunDialogLoop();

  ~ArmServer();

 private:
  ArmServer();
  void EventLoop();
  void FirePosition(double seconds);
  void FireToSinks(DISPID dispid, std::vector<VARIANT>& reversedArguments);
  double Now() const;
  LONG TimeStamp(double seconds) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  ArmScript m_script;
  std::map<std::string, Failure> m_failures;
  std::vector<Call> m_calls;
  std::function<void(const Call&)> m_hook;
  std::function<ArmSample(double)> m_source;
  std::chrono::steady_clock::time_point m_start;
  bool m_serialsAsked = false;
  std::chrono::steady_clock::time_point m_firstSerials;
  std::chrono::steady_clock::time_point m_opened;
  LONG m_device = 0;
  std::u16string m_openSerial;
  LONG m_nextDevice = 1;
  LONG m_mode = 0;
  bool m_probe = false;
  bool m_aux = false;
  bool m_reference = false;
  double m_scale = 25.4;
  LONG m_rate = 1000;
  std::vector<std::pair<DWORD, CComPtr<IDispatch>>> m_sinks;
  std::deque<double> m_pulses;
  bool m_connectPending = false;
  bool m_disconnectPending = false;
  bool m_firing = false;  // a connection, unplugging or pulse event is being fired
  ULONG m_asked = 0;  // position events asked for (pulses queued)
  std::atomic<ULONG> m_fired{0};
  ULONG m_firedPulses = 0;
  bool m_stop = false;
  std::thread m_thread;
  std::vector<LONG> m_codes;
  bool m_hasSelectable = false;
  ProbeDetails m_selectable;
  std::atomic<bool> m_hold{false};
  HANDLE m_dialogRelease;
  HANDLE m_dialogShowing;
};

}  // namespace faroarm
