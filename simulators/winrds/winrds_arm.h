// The arm behind the WinRDS stand-in: what the library's functions answer, the motion it plays
// (a fixed position, or a scene's path: its sweep or its tactile touches), the probes it knows,
// its buttons, the external triggers it is given, and the faults a test scripts. One per
// process, as the library's.
//
// Time: seconds on the motion since it was set, on the steady clock. A trigger, a press or a
// record is taken at its own time, whenever the caller comes to collect it.
//
// Threads: the library's calls come from any thread; RDS_WaitAndRecordOnProbeFunctionEx waits
// on its caller's, calling the record callback every kCallbackPeriodMs; a scan calls the scan
// callback on a thread of its own. No lock is held while a callback runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simulators/scene/scene.h"
#include "simulators/scene/scene_tactile.h"
#include "simulators/winrds/winrds_records.h"

namespace winrds {

class WinRdsArm {
 public:
  static constexpr int kCallbackPeriodMs = 10;

  static WinRdsArm& Instance();
  WinRdsArm();
  ~WinRdsArm();
  WinRdsArm(const WinRdsArm&) = delete;
  WinRdsArm& operator=(const WinRdsArm&) = delete;

  // --- What a test sets (the SIM_ exports) ---------------------------------------------------
  void Reset();
  void SetVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build);
  void SetVersionEx(const std::uint32_t rxxc[3], const std::uint32_t xdat[3],
                    const char* buildText, bool beta);
  void SetSerialNumber(const std::string& serial);
  void SetArmDetails(const std::uint8_t runCode[4], std::uint8_t usbFirmware);
  // A probe the arm knows (0 is the bare mount); offset: the probe's centre frame in the mount
  // frame.
  void SetProbe(int number, const ProbeRecord& record, const scene::Rigid& offset);
  // The probe on the arm, which autodetection finds.
  void SetMountedProbe(int number);
  // function fails (answers 0) its next `times` calls (-1: every call, 0: no more), and the
  // library's error text becomes message.
  void Fail(const std::string& function, int times, const std::string& message);
  // The next call of function faults (a segmentation fault raised on the caller's thread,
  // outside every lock of the arm); TakeFault answers and forgets it.
  void Fault(const std::string& function);
  bool TakeFault(const std::string& function);
  // The next recordings answer result at once (with the present position, or the origin),
  // setting the caller's last error to lastError.
  void QueueRecording(std::int32_t result, std::uint32_t lastError, bool atOrigin);
  // The result of a dialog (1 by default).
  void SetDialogResult(const std::string& function, int result);
  // While held, a dialog stays open (as a user leaves it) until released.
  void HoldDialogs(bool hold);
  // The next triggered scan record's counter jumps by skip; its status; the next scan record
  // reports a scan error.
  void SkipCounter(int skip);
  void SetTriggeredStatus(std::int32_t status);
  void ScanError();
  void SetUntriggeredRate(double hertz);
  // The time stamp counter at time 0 (ticks).
  void SetTimestampOrigin(std::uint32_t ticks);

  // The motion: a fixed position (12 doubles, as the library reports them, and 7 angles), or a
  // scene's sweep, or its tactile path with the probe button (1 to 3) pressed at each touch.
  // The tactile path's probe becomes probe 1, the mounted probe.
  void HoldPosition(const double position[12], const double angles[7]);
  void PlayScene(const scene::Scene& scene);
  void PlayTactile(const scene::TactilePath& path, int button);
  double Now() const;
  // A physical button (1 to 3).
  void SetButton(int button, bool pressed);
  // An external trigger now, numbered by the scanner's count: the time of the position taken.
  double Trigger(std::uint32_t number);
  // One whose position is taken at time t (a scanner's pulses at their nominal times).
  double TriggerAt(std::uint32_t number, double t);

  // What the caller did.
  int Calls(const std::string& function) const;
  std::uintptr_t DialogParent(const std::string& function) const;
  int OpenDialogs() const;
  bool Connected() const;
  // The registry values read at the last connection (none when missing).
  std::optional<std::uint32_t> SingleUsbCall() const;
  std::string Language() const;
  int ProbeNumber() const;  // as set by RDS_SetProbeNumber
  bool Autodetect() const;
  double CommunicationTimeout() const;
  int ScanMode() const;  // the mode of the running scan, 0 when none

  // --- The library ----------------------------------------------------------------------------
  int GetVersion(VersionRecord* record);
  int GetVersionEx(VersionExRecord* record);
  int IsConnectionEstablished();
  void Disconnect();
  int InitializeAndConnect(int mode);
  int ResetArm(int a, int b, int c);
  int SetCommunicationTimeout(double value);
  void GetErrorMessage(char* buffer, int size);
  int GetArmSerialNumber(char* buffer, int size);
  int GetArmDetails(ArmDetailsRecord* record);
  int GetProbeData(ProbeRecord* record);
  int ValidateCurrentProbe();
  int GetProbeNumber();
  void SetProbeNumber(int number);
  void SetProbeAutoDetect(int on);
  int Dialog(const std::string& function, void* parent);
  std::int32_t WaitAndRecord(RecordRequest* request);
  int Scan(int mode, ScanCallback callback, void* user);
  // The functions the driver binds but never calls.
  void Unused(const std::string& function);

 private:
  struct Probe {
    ProbeRecord record{};
    scene::Rigid offset;
  };
  struct Sample {
    double time = 0;
    double position[12]{};
    double angles[7]{};
    std::uint16_t buttons[3]{};
    std::uint32_t timestamp = 0;
  };
  struct Press {
    double time;
    int button;  // 0 to 2
  };
  struct Pulse {
    std::uint32_t number;    // the scanner's
    std::uint64_t sequence;  // the arm's count of triggers
    std::int32_t counter;    // the scan's, gaps included
    Sample sample;
  };

  // Under m_lock.
  void Count(const std::string& function);
  bool Failing(const std::string& function);
  Sample SampleAt(double time) const;
  bool Pressed(int button, double time) const;
  int CurrentProbe() const;
  // The first press after `after` up to `until`, if any.
  std::optional<Press> PressBetween(double after, double until) const;
  // An external trigger with its position at time t: its time.
  double PulseAt(std::uint32_t number, double t);
  void StopScan(std::unique_lock<std::mutex>& lock);
  void ScanLoop(ScanCallback callback, void* user);

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::map<std::string, int> m_calls;
  std::map<std::string, std::pair<int, std::string>> m_failures;
  std::set<std::string> m_faults;
  std::map<std::string, int> m_dialogResults;
  std::map<std::string, std::uintptr_t> m_dialogParents;
  bool m_holdDialogs = false;
  int m_openDialogs = 0;
  std::string m_lastError;
  struct Scripted {
    std::int32_t result;
    std::uint32_t lastError;
    bool atOrigin;
  };
  std::deque<Scripted> m_scripted;

  std::uint32_t m_version[3] = {7, 2, 0};
  std::uint32_t m_rxxc[3] = {3, 1, 4}, m_xdat[3] = {2, 7, 1};
  char m_buildText[8] = {'B', 'u', 'i', 'l', 'd', '4', '2', 'X'};
  bool m_beta = false;
  std::string m_serial = "5100scn0042";
  std::uint8_t m_runCode[4] = {12, 10, 11, 13};
  std::uint8_t m_usbFirmware = 4;

  std::map<int, Probe> m_probes;
  int m_mounted = 1;
  int m_probeNumber = 0;
  bool m_autodetect = false;

  bool m_connected = false;
  std::optional<std::uint32_t> m_singleUsbCall;
  std::string m_language;
  double m_communicationTimeout = -1;

  // The motion.
  std::optional<Sample> m_held;
  std::shared_ptr<const scene::Scene> m_scene;
  std::shared_ptr<const scene::TactilePath> m_tactile;
  int m_tactileButton = 1;
  bool m_manual[3] = {false, false, false};
  std::vector<Press> m_manualPresses;
  std::uint32_t m_timestampOrigin = 0;

  // Triggers and the scan.
  std::uint64_t m_triggers = 0;
  std::deque<Pulse> m_pulses;      // the latest, for the recordings
  std::deque<Pulse> m_scanPulses;  // for the running scan
  std::thread m_scanThread;
  bool m_scanStop = false;
  int m_scanMode = 0;
  int m_counterSkip = 0;
  int m_counterOffset = 0;  // the gaps so far in the running scan's counter
  std::int32_t m_triggeredStatus = 0;
  bool m_scanError = false;
  double m_untriggeredPeriod = 0.001;
};

}  // namespace winrds
