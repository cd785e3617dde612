// cArmHandler: the "Arm handler thread", the one thread that uses the arm library. Callers on
// other threads hand it commands through a single slot and wait for them (callers queue by
// polling the slot every 10 ms); each cycle of the thread runs the pending command, then lets
// the current state (carvostate.h) do one step. In the capture states it reads positions,
// checks the arm's frame counter, reads joints, buttons and the trigger latch, and hands each
// record to the position forwarder and the button states to the gesture recogniser.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "framework/driverfw/mbuttonsstatehelper.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/carvostate.h"
#include "localisers/QuorinArvoServer/casyncposforwarder.h"

using ArvoButtonsHelper = MButtonsStateHelper<stArvoPos>;
using ArvoButtonEvent = ArvoButtonsHelper::MButtonEvent;
using ArvoButtonEventConsumer = ArvoButtonsHelper::MButtonEventConsumer;

class cArmHandler : public cWorkerThread {
 public:
  // What a window that takes the arm over saves and puts back.
  struct Links {
    IPosReceiver* receiver;
    ArvoButtonEventConsumer* consumer;
    bool enabled;
  };

  enum Command : int {
    kConnectToArm = 0,
    kDisconnectArm = 1,
    kStartStreamMode = 2,
    kStartTriggeredMode = 3,
    kSetActiveProbeInfo = 4,
    kGetActiveProbeInfo = 5,
    kCanRunProbeCalibration = 6,
    kGetJointRedatumState = 7,
  };

  // clock: the gesture recogniser's time base (null: the system's).
  explicit cArmHandler(IThreadClock* clock = nullptr);
  ~cArmHandler() override;

  // Configures the states from the settings, starts the forwarder (to receiver), the gesture
  // recogniser (4 buttons, to consumer) and the handler thread; whether the thread runs.
  bool Initialize(const cArvoStaticSettings& settings, IPosReceiver* receiver,
                  ArvoButtonEventConsumer* consumer);
  // Disconnects and stops the recogniser, the forwarder and the thread; true.
  bool Shutdown();

  // Each true when the command ran on the handler thread with result 0; result (optional) gets
  // the command's result. False, result untouched, when the thread does not run.
  bool Cmd_ConnectToArm(const MArvoConnectionSettings& settings, int* result = nullptr);
  bool Cmd_DisconnectArm(int* result = nullptr);
  bool Cmd_StartStreamMode(int* result = nullptr);
  bool Cmd_StartTriggeredMode(int* result = nullptr);
  bool Cmd_SetActiveProbeInfo(const stActiveProbeInfo& info, int* result = nullptr);
  bool Cmd_GetActiveProbeInfo(stActiveProbeInfo& info, int* result = nullptr);
  // True only in streaming capture.
  bool Cmd_CanRunProbeCalibration(int* result = nullptr);
  // The referenced joints (bit 0 = axis 1) and whether all are referenced.
  bool Cmd_GetJointRedatumState(DWORD* mask, bool* allReferenced, int* result = nullptr);
  // Any command code with its data (the operations above use it); -1 for an unknown code.
  bool ExecCmd(int code, void* data, int* result);

  bool IsArmTypeSupported() const;
  bool IsProbeAutodetectionSupported() const;
  int GetArmType() const { return m_armType.load(); }
  INT GetArmSerialNumber() const { return m_serial.load(); }
  int GetNumberOfAxes() const { return m_axes.load(); }
  MString GetFirmwareVersion() const;
  stActiveProbeInfo GetProbeSlot(int index) const;
  ArvoStateId GetStateId() const { return m_currentId.load(); }
  ULONG GetLostPositions() const { return m_slave.LostPositions(); }
  // The flags byte of the probe data the arm library holds (its probe type character).
  BYTE GetProbeFlags() const { return m_probeFlags.load(); }

  Links SaveLinks();
  void RestoreLinks(const Links& links);
  ArvoButtonsHelper& GetButtonsHelper() { return m_buttons; }

  // The folder of the arm's files, for the arm library.
  void SetParameterFolder(const MString& folder);

 protected:
  bool OnStart() override;
  void OnExit() override;
  void OnEvent() override;

 private:
  friend class cArvoState_DISCONNECTED;
  friend class cArvoState_CONNECTED;
  friend class cArvoCaptureState;
  friend class cArvoState_CAPTURE_STREAMING;
  friend class cArvoState_CAPTURE_SLAVE;
  friend class cArvoState_ERROR;

  struct CommandRecord {
    HANDLE done;
    int code;
    void* data;
    int result;
  };

  void Execute(CommandRecord& command);
  int SwitchToState(ArvoStateId id);
  int Connect(ULONG attempts);
  int Disconnect();
  void UpdateActiveProbeInfo();
  int SSCapture(const TCHAR* caller, stArvoPos& record, DWORD readWait);
  int CaptureJoints(stArvoPos& record);
  int CaptureButtons(const TCHAR* caller, stArvoPos& record);
  int GetJointRedatumState(DWORD* word);
  void Forward(stArvoPos& record);
  void ResetCounters();
  void SetArmInfo(INT serial, const MString& firmware, int axes);
  void Log(ULONG level, const TCHAR* format, ...);

  cArvoState_CONNECTED m_connected{this};
  cArvoState_DISCONNECTED m_disconnected{this};
  cArvoState_CAPTURE_SLAVE m_slave{this};
  cArvoState_CAPTURE_STREAMING m_streaming{this};
  cArvoState_ERROR m_error{this};
  cArvoState* m_states[5];
  cArvoState* m_current;
  std::atomic<ArvoStateId> m_currentId{ArvoS_DISCONNECTED};

  ULONG m_logLevel = 0;
  mutable std::mutex m_infoLock;  // the firmware text and the probe table
  std::atomic<int> m_armType{0};
  std::atomic<INT> m_serial{0};
  MString m_firmware;
  std::atomic<int> m_axes{6};
  stActiveProbeInfo m_probeTable[5];
  stActiveProbeInfo m_activeProbe;
  std::atomic<BYTE> m_probeFlags{kProbeUnset};
  bool m_invert[3] = {true, false, false};
  bool m_triggerSwitch = false;
  double m_nextSwitchOn;
  double m_nextEvent;
  bool m_buttonFlags[4] = {};
  double m_nextPress[4] = {};
  cAsyncPosForwarder m_forwarder;
  ArvoButtonsHelper m_buttons;
  bool m_pointCapturedLocation = true;
  double m_overwindZone = 0.5;
  ULONG m_resetAttempts = 3;
  CRITICAL_SECTION m_commandLock;
  CommandRecord* m_pending = nullptr;
  bool m_newGeneration = true;  // false for arm types 6 and 10
  WORD m_lastCounter = 0;
  DWORD m_runningCount = 0;
};
