// MFaroCP: the driver's client of FARO's arm COM server. It opens one arm under the cross-process
// lock "FaroDriver", configures it from the connection settings, switches it between its idle
// configuration and the measuring one an Initialise asks for, reads arm and probe information,
// answers single-position queries and lends the arm to FARO's dialogs. It listens to the arm's
// events: each position feeds the two buttons into the gesture recogniser and, while the driver
// measures with external (scanner) triggering, is buffered and numbered by its time stamp on the
// client's event thread (this thread base) before it goes to the owner as a cycle; with internal
// triggering a short click of the measure button makes the cycle. Everything goes to the owner
// (MFaroOutput): state changes, spontaneous errors, button events and cycles.
//
// Threads: the operations run on the driver's caller under the driver's object lock, except
// OccupyArm, ReleaseArm and UpdateProbeInfo, which FARO's dialog thread calls; the arm's events
// come on the server's event thread; the gestures on the recogniser's thread. Every thread
// reaches the arm through its own pointer from the Global Interface Table. The client's lock
// guards only the position list.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/mstring.h"
#include "framework/driverfw/cgloballock.h"
#include "framework/driverfw/mbuttonsstatehelper.h"
#include "framework/driverfw/mthreadwin32.h"
#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "localisers/FaroSettings/farosettings.h"
#include "platform/com/comptr.h"
#include "platform/sync/critical_section.h"

class MFaroOutput;
class MFaroEventSink;

class MFaroCP : public MThreadWin32 {
 public:
  // One arm position: x, y, z (the unit set by SetUnitScale), the angles a, b, c (degrees),
  // the arm's time stamp (ticks), its button word, the cycle index and the status type (0 to 3).
  struct stPosData {
    double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    LONG timeStamp = 0;
    LONG buttons = 0;
    LONG index = 0;
    LONG status = 0;
  };
  // A 4x4 transform, row by row, the translation in the last column.
  using Pose = std::array<double, 16>;
  struct Joint {
    double value = 0;
    LONG status = 0;  // status type, as a position's
  };
  static constexpr int kJoints = 7;
  struct ProbeInfo {
    bool valid = false;
    double radius = -1.0;
    MString name;
    LONG type = -1;
    LONG calibrationDate = 0;
    double twoSigma = 0;
    double maxError = 0;
  };

  // The client's state, numbered as LocaliserState.
  enum State : LONG { kDisconnected = 0, kIdle = 1, kBusy = 2, kRunning = 3, kInterrupted = 4 };

  // Starts the event thread and the recogniser; owner: not owned. clock: the time base of the
  // event thread's quiet periods (not owned; null: the system clock).
  explicit MFaroCP(MFaroOutput* owner, IThreadClock* clock = nullptr);
  // Disconnects (announcing it), then stops the threads.
  ~MFaroCP() override;

  // The driver's operations; failures are raised as exception chains (class MFaroCP).
  void InternalConnect(const MFaroConnectionSettings& settings);
  void InternalDisconnect(bool rethrow, bool announce);
  void InternalInitialise(const MFaroMeasurementSettings& settings);
  void InternalDisable(bool announce);
  void InternalResume();
  // The arm's pose now (PoseTransform of its position), its status type and, when joints is
  // not null, the first seven joint angles with their status types.
  void GetCurrentPosition(Pose& pose, LONG& status, Joint* joints);

  // On FARO's dialog thread: lends the arm (a token other than 0) and takes it back.
  LONG OccupyArm();
  bool ReleaseArm(LONG token);
  // Reads the probe's details from the arm; a failed read leaves "Unknown", -1.0 and -1.
  void UpdateProbeInfo();

  LONG GetState() const { return m_state.load(); }
  bool IsArmOpen() const { return m_device.load() != 0 && m_gitCookie.load() != 0; }
  LONG GetDeviceHandle() const { return m_device.load(); }
  LONG GetNumberOfJoints() const { return m_joints; }
  const MString& GetSerialNumber() const { return m_serialNumber; }
  // 0 to 3 (FARO Platinum, Titanium, Fusion, Quantum) by the serial number's first character,
  // -1 for any other.
  LONG GetModelIndex() const { return m_modelIndex; }
  LONG GetCalibrationDate() const { return m_calibrationDate; }
  LONG GetCertificationDate() const { return m_certificationDate; }
  // What UpdateProbeInfo read last (the dialog thread updates it while the driver reads it).
  ProbeInfo GetProbeInfo() const;
  // Half the diameter the arm reports; -1.0 when unknown.
  double GetProbeRadius() const { return m_probeRadius.load(); }
  // The EnableProbe value last applied to the arm: positions are tool poses, else mount poses.
  bool IsProbeEnabledOnArm() const { return m_probeEnabled.load(); }
  const MFaroStaticSettings& GetStaticSettings() const { return m_static; }

  // Rx(90°) · T(x, y, z) · Rz(a) · Rx(b) · Rz(c).
  static void PoseTransform(const stPosData& position, Pose& pose);
  // The status type of a position: 1 not homed (bit 0 of the status word clear), 2 a joint
  // problem (bits 1 to 7), 3 an error in the error word's low byte (bit 4 aside), else 0.
  static LONG PositionStatus(LONG statusWord, LONG errorWord);
  // The model index of a serial number.
  static LONG ModelIndex(const MString& serialNumber);

  // The arm's events, on the server's event thread (MFaroEventSink).
  void OnPositionUpdate(const stPosData& position, LONG statusWord);
  void OnArmDisconnect();

 protected:
  // The event thread: HandlerProc on a position, TimeoutProc after a quiet period.
  void OnWake() override;
  void OnTimeout() override;

 private:
  class MFaroButtonEventConsumer
      : public MButtonsStateHelper<stPosData>::MButtonEventConsumer {
   public:
    explicit MFaroButtonEventConsumer(MFaroCP* client) : m_client(client) {}
    void OnButtonEvent(const MButtonsStateHelper<stPosData>::MButtonEvent& event) override;

   private:
    MFaroCP* m_client;
  };

  void ConnectSteps(const MFaroConnectionSettings& settings);
  void ReadStaticSettings();
  // Readiness steps a to d, repeated once under the retry rule; the arm server on success.
  CComPtr<IFaroArm> ReadyArm();
  CComPtr<IFaroArm> ReadyArmOnce();
  void WaitForDriverReady(IFaroArm* arm);
  void OpenDevice(IFaroArm* arm);
  void WaitForDeviceReady(IFaroArm* arm);
  void CloseOpenDevice(IFaroArm* arm);
  void LockConnectionOwnership();
  void ApplyToArm(const MFaroCPSettings& settings);
  void PrepareForMeasurement(bool probe, bool external);
  void RestoreToIdle();
  void PopulateActiveDeviceInfo();
  void ResetArmInfo();
  void SetProbeInfo(const ProbeInfo& probe);
  void ResetConnectionState();
  void SetClientState(LONG state);
  bool ConsumeBufferedPositions();
  void SetEventTimeout(DWORD milliseconds);
  void NumberBufferedPositions();
  void UpdateReferenceDialog();

  void RegisterFaroInGit(IFaroArm* arm);
  void RevokeFaroFromGit();
  // The arm's interface for this thread; raises COMFailed or MethodFailed ("GetFaroFromGit")
  // of operation.
  CComPtr<IFaroArm> GetFaroFromGit(const TCHAR* operation);
  HRESULT FetchFaro(CComPtr<IFaroArm>& arm);

  MFaroOutput* const m_owner;
  std::atomic<LONG> m_state{kDisconnected};
  std::atomic<LONG> m_device{0};
  std::atomic<DWORD> m_gitCookie{0};
  DWORD m_sinkCookie;
  bool m_retry = true;
  cGlobalLock m_ownership{_T("FaroDriver")};
  MFaroStaticSettings m_static;
  MFaroConnectionSettings m_connection;
  std::atomic<LONG> m_measureMask{2};

  LONG m_joints = 0;
  MString m_serialNumber;
  LONG m_modelIndex = -1;
  LONG m_calibrationDate = -1;
  LONG m_certificationDate = -1;
  mutable std::mutex m_probeMutex;
  ProbeInfo m_probe;
  std::atomic<double> m_probeRadius{-1.0};
  std::atomic<bool> m_probeEnabled{false};

  std::atomic<bool> m_external{false};
  std::atomic<bool> m_mouse{false};
  ULONG m_period = 0;  // the expected trigger period in time-stamp ticks
  LONG m_occupation = 0;

  CRITICAL_SECTION m_lock;  // the position list
  std::deque<stPosData> m_positions;
  HANDLE m_consumed;  // auto reset: the stream went quiet during a consume
  std::atomic<DWORD> m_eventTimeout{INFINITE};
  // Event thread's numbering and time-out (touched only on that thread, but the handled count,
  // also reset by InternalInitialise and the connection reset).
  std::atomic<LONG> m_handled{-1};
  LONG m_previousTimeStamp = 0;
  LONG m_previousIndex = 0;
  LONG m_timeouts = 0;
  bool m_timestampError = false;
  std::atomic<bool> m_consumePending{false};
  std::atomic<ULONG> m_arrivals{0};  // position events so far
  ULONG m_seenArrivals = 0;          // at the event thread's last wake
  std::atomic<DWORD> m_eventThread{0};  // the event thread's id, once it has woken
  std::atomic<bool> m_notHomed{false};
  std::atomic<bool> m_referenceDialog{false};   // FARO's reference dialog switched on
  std::atomic<bool> m_referenceDlgSetting{false};  // EnableReferenceDlg of the settings

  MFaroButtonEventConsumer m_buttonConsumer{this};
  MButtonsStateHelper<stPosData> m_buttons;
  MFaroEventSink* m_sink = nullptr;  // one reference
};

// The driver object's side of the client, called on the client's threads.
class MFaroOutput {
 public:
  virtual void PostStateChange(LONG state) = 0;
  // 1 ConnectionLost, 2 PositionTimeout, 3 OccupyArm, 4 ReleaseArm, 5 SyncError.
  virtual void PostSpontaneousError(LONG code) = 0;
  virtual void PostStatusMessage(const MString& text) = 0;
  virtual void OnButtonEventInt(BYTE buttonID, ButtonEvent event) = 0;
  virtual void OnNewPosCycle(const MFaroCP::stPosData& position) = 0;

 protected:
  ~MFaroOutput() = default;
};
