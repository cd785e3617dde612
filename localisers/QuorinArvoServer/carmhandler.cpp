/*
 * Runs the arm on a worker thread as a state machine. The Cmd_ methods pass one command at a time
 * through m_pending and block until OnEvent has executed it; OnEvent then lets the current state
 * work and switches to the state it asks for. SSCapture builds a position record from several
 * library calls, and Forward hands a record to the button helper and the forwarder's queue.
 * Initialize has to come first, since commands fail while the thread is not running, and Shutdown
 * disconnects before it stops the threads.
 */
#include "localisers/QuorinArvoServer/carmhandler.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/strfuncs.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"
#include "platform/chars/utf.h"
#include "platform/sync/thread_priority.h"
#include "platform/time/clock.h"
#include "platform/time/last_error.h"

FLOW_CLASS(cArmHandler);

namespace {

// A factor of 1000 at rate 40 gives 25. Results below 1 are raised to 1, and a rate of zero or
// less uses the factor undivided.
DWORD ReadWait(double factor, double rate) {
  const double wait = rate > 0 ? std::trunc(factor / rate) : factor;
  return wait < 1 ? 1 : static_cast<DWORD>(wait);
}

}  // namespace

// SwitchToState indexes m_states with an ArvoStateId, and the flow names below are registered
// under the same numbers, so both lists must keep the order of the ids.
cArmHandler::cArmHandler(IThreadClock* clock)
    : m_states{&m_disconnected, &m_connected, &m_streaming, &m_slave, &m_error},
      m_current(&m_disconnected),
      m_buttons(clock) {
  InitializeCriticalSection(&m_commandLock);
  const double now = PerformanceSeconds();
  m_nextSwitchOn = now;
  m_nextEvent = now;
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    static const TCHAR* const kFlowNames[] = {_T("Disconnected"), _T("Connected"),
                                              _T("CaptureStreaming"), _T("CaptureSlave"),
                                              _T("Error")};
    for (int id = 0; id < 5; ++id) {
      registry->RegisterStateName(kFlowClass_cArmHandler, id, kFlowNames[id]);
    }
  }
}

// The worker thread and the disconnect command inside Shutdown still use the critical section, so
// it is deleted last.
cArmHandler::~cArmHandler() {
  Shutdown();
  DeleteCriticalSection(&m_commandLock);
}

// States, forwarder and buttons are set up before the worker starts, so the thread finds its
// settings complete. The result tells whether the thread is running.
bool cArmHandler::Initialize(const cArvoStaticSettings& settings, IPosReceiver* receiver,
                             ArvoButtonEventConsumer* consumer) {
  const cArvoTriggering& triggering = settings.ArvoTriggering;
  m_logLevel = settings.LogLevel;
  m_invert[0] = settings.InvertProbeOffsetX;
  m_invert[1] = settings.InvertProbeOffsetY;
  m_invert[2] = settings.InvertProbeOffsetZ;
  m_pointCapturedLocation = settings.PointCapturedLocationEnable;
  m_overwindZone = settings.JointOverwindZone;
  m_resetAttempts = settings.ErrorCountAbort;
  // Milliseconds to seconds, 1500 becoming 1.5.
  const double noDataLimit = settings.ReadDataMaxTimeoutMS / 1000.0;

  m_disconnected.Configure(100, THREAD_PRIORITY_NORMAL);
  m_connected.Configure(100, THREAD_PRIORITY_NORMAL);
  m_connected.connectAttempts = settings.ErrorCountAbortConnect;
  m_error.Configure(100, THREAD_PRIORITY_NORMAL);
  m_streaming.Configure(triggering.wSleepDelayCaptureStreaming,
                        triggering.ThreadPriorityCaptureStreaming);
  m_streaming.noDataLimit = noDataLimit;
  m_streaming.rate = triggering.StreamingRate;
  m_streaming.readWait = ReadWait(triggering.wGSSMDTimeoutFactor, m_streaming.rate);
  m_streaming.errorLimit = settings.ErrorCountAbort;
  m_slave.Configure(triggering.wSleepDelayCaptureSlave, triggering.ThreadPriorityCaptureSlave);
  m_slave.noDataLimit = noDataLimit;
  // The slave mode has no configured rate; its read wait is worked out for a fixed 40.
  m_slave.readWait = ReadWait(triggering.wGSSMDTimeoutFactor, 40.0);
  m_slave.maxCounterStep = triggering.sMaxIndiceDiff;
  m_slave.errorLimit = settings.ErrorCountAbort;

  m_forwarder.SetTraceLevel(m_logLevel < 2 ? 0 : m_logLevel - 1);
  m_forwarder.SetReceiver(receiver);
  m_forwarder.StartAndWait();
  for (int i = 0; i < 4; ++i) {
    m_buttonFlags[i] = false;
    // The time of construction, so a first press is accepted without a debounce delay.
    m_nextPress[i] = m_nextSwitchOn;
  }
  m_buttons.SetConsumer(consumer);
  m_buttons.Start(4);
  SetWaitTime(m_current->WaitTime());
  StartAndWait();
  return IsAlive();
}

bool cArmHandler::Shutdown() {
  // Needs the worker thread to carry it out, so it comes before the thread is stopped.
  Cmd_DisconnectArm();
  m_buttons.SetConsumer(nullptr);
  m_buttons.Stop();
  m_forwarder.ClearQueue();
  m_forwarder.SetReceiver(nullptr);
  m_forwarder.StopAndWait();
  StopAndWait();
  return true;
}

// Posts a command to the worker and waits for its answer. It must not be called on the worker
// thread, which would then wait for itself. The return value is true when the command ran and
// answered 0; if it did not run, result is left untouched.
bool cArmHandler::ExecCmd(int code, void* data, int* result) {
  // The record lives on this stack frame, so the method may not return while m_pending still
  // points at it.
  CommandRecord command{CreateEvent(nullptr, TRUE, FALSE, nullptr), code, data, 0};
  bool queued = false;
  // There is one slot for all callers. While another command occupies it, this one tries again
  // every 10 ms, and it gives up when the thread is no longer alive.
  while (IsAlive()) {
    EnterCriticalSection(&m_commandLock);
    if (!m_pending) {
      m_pending = &command;
      queued = true;
    }
    LeaveCriticalSection(&m_commandLock);
    if (queued) break;
    Sleep(10);
  }
  bool done = false;
  if (queued) {
    Wake();
    // The thread handle ends the wait if the worker dies before it reaches the command. When both
    // are signalled the lower index is reported, so a command that was finished still counts as
    // done.
    const HANDLE handles[2] = {command.done, GetThreadHandle()};
    const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
      if (result) *result = command.result;
      done = command.result == 0;
    } else {
      if (wait == WAIT_FAILED) {
        Log(3, _T("cArmHandler::_ExecCmd - ::WaitForMultipleObjects() failed (%d)."),
            static_cast<int>(GetLastError()));
      }
      // Withdraws the record if the worker has not taken it; the comparison keeps another caller's
      // command in place.
      EnterCriticalSection(&m_commandLock);
      if (m_pending == &command) m_pending = nullptr;
      LeaveCriticalSection(&m_commandLock);
    }
  }
  CloseHandle(command.done);
  return done;
}

bool cArmHandler::Cmd_ConnectToArm(const MArvoConnectionSettings& settings, int* result) {
  return ExecCmd(kConnectToArm, const_cast<MArvoConnectionSettings*>(&settings), result);
}

bool cArmHandler::Cmd_DisconnectArm(int* result) { return ExecCmd(kDisconnectArm, nullptr, result); }

bool cArmHandler::Cmd_StartStreamMode(int* result) {
  return ExecCmd(kStartStreamMode, nullptr, result);
}

bool cArmHandler::Cmd_StartTriggeredMode(int* result) {
  return ExecCmd(kStartTriggeredMode, nullptr, result);
}

bool cArmHandler::Cmd_SetActiveProbeInfo(const stActiveProbeInfo& info, int* result) {
  return ExecCmd(kSetActiveProbeInfo, const_cast<stActiveProbeInfo*>(&info), result);
}

bool cArmHandler::Cmd_GetActiveProbeInfo(stActiveProbeInfo& info, int* result) {
  return ExecCmd(kGetActiveProbeInfo, &info, result);
}

bool cArmHandler::Cmd_CanRunProbeCalibration(int* result) {
  bool can = false;
  return ExecCmd(kCanRunProbeCalibration, &can, result) && can;
}

// The high half of the word holds the axes present, the low half those referenced. Six axes with
// the first five referenced give 0x003F001F, and since 0x3F & 0x1F is not 0x3F, allReferenced is
// false. Use the outputs only when the method returns true.
bool cArmHandler::Cmd_GetJointRedatumState(DWORD* mask, bool* allReferenced, int* result) {
  DWORD word = 0;
  const bool ran = ExecCmd(kGetJointRedatumState, &word, result);
  const DWORD all = word >> 16;
  const DWORD referenced = word & 0xFFFF;
  if (mask) *mask = referenced;
  if (allReferenced) *allReferenced = (all & referenced) == all;
  return ran;
}

void cArmHandler::Execute(CommandRecord& command) {
  switch (command.code) {
    case kConnectToArm:
      // The button settings go in before the switch, so they already apply when the connected
      // state is entered.
      m_buttons.SetSettings(static_cast<MArvoConnectionSettings*>(command.data)->ButtonsStateHelperSettings);
      command.result = SwitchToState(ArvoS_CONNECTED);
      break;
    case kDisconnectArm:
      command.result = SwitchToState(ArvoS_DISCONNECTED);
      break;
    case kStartStreamMode:
      command.result = SwitchToState(ArvoS_CAPTURE_STREAMING);
      break;
    case kStartTriggeredMode:
      command.result = SwitchToState(ArvoS_CAPTURE_SLAVE);
      break;
    case kSetActiveProbeInfo:
      // Copied, so the caller's structure is not needed after the command.
      m_activeProbe = *static_cast<stActiveProbeInfo*>(command.data);
      UpdateActiveProbeInfo();
      command.result = 0;
      break;
    case kGetActiveProbeInfo:
      *static_cast<stActiveProbeInfo*>(command.data) = m_activeProbe;
      command.result = 0;
      break;
    case kCanRunProbeCalibration:
      *static_cast<bool*>(command.data) = m_current == &m_streaming;
      command.result = 0;
      break;
    case kGetJointRedatumState:
      command.result = GetJointRedatumState(static_cast<DWORD*>(command.data));
      break;
    default:
      command.result = -1;
  }
}

bool cArmHandler::IsArmTypeSupported() const {
  const int type = m_armType.load();
  return type == 6 || type == 7 || type == 10 || type == 11 || type == 12;
}

bool cArmHandler::IsProbeAutodetectionSupported() const {
  const int type = m_armType.load();
  return type == 7 || type == 12;
}

// The string is replaced under the same lock in SetArmInfo, so a caller gets the old text or the
// new one, not a half-written one.
MString cArmHandler::GetFirmwareVersion() const {
  std::lock_guard<std::mutex> lock(m_infoLock);
  return m_firmware;
}

stActiveProbeInfo cArmHandler::GetProbeSlot(int index) const {
  std::lock_guard<std::mutex> lock(m_infoLock);
  // An index outside 0 to 4 gives an empty slot whose flags are kProbeUnset.
  return index >= 0 && index < 5 ? m_probeTable[index] : stActiveProbeInfo{};
}

// Snapshot of who receives positions and button events, to be handed back to RestoreLinks after a
// temporary change.
cArmHandler::Links cArmHandler::SaveLinks() {
  return Links{m_forwarder.GetReceiver(), m_buttons.GetConsumer(), m_buttons.IsEnabled()};
}

void cArmHandler::RestoreLinks(const Links& links) {
  m_forwarder.SetReceiver(links.receiver);
  m_buttons.SetConsumer(links.consumer);
  m_buttons.SetEnabled(links.enabled);
}

void cArmHandler::SetParameterFolder(const MString& folder) {
  arvo::SetParameterFolder(folder);
}

bool cArmHandler::OnStart() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Arm handler thread"));
  }
  return true;
}

// Runs as the thread ends, so the library's connection is closed even if no disconnect command
// came before.
void cArmHandler::OnExit() { Disconnect(); }

void cArmHandler::OnEvent() {
  // The command is taken out under the lock but executed outside it, so other callers can fill the
  // slot while a slow command such as connecting is running.
  EnterCriticalSection(&m_commandLock);
  CommandRecord* command = m_pending;
  m_pending = nullptr;
  LeaveCriticalSection(&m_commandLock);
  if (command) {
    Execute(*command);
    // The waiting caller may return at once and its record with it, so nothing may touch the
    // command after this.
    SetEvent(command->done);
  }
  // Works on the state the command may just have entered.
  const ArvoStateId next = m_current->Process();
  if (next != m_current->Id()) SwitchToState(next);
}

// Returns 0 on success or when the state is already current. The new state sees its predecessor
// before that one is left. A failed Leave is logged and the switch goes on; a failed Enter returns
// the new state's result and m_current does not change.
int cArmHandler::SwitchToState(ArvoStateId id) {
  FLOW_METHOD(cArmHandler, "_SwitchToState");
  if (id == m_current->Id()) return 0;
  cArvoState* next = m_states[id];
  next->OnEnterFrom(*m_current);
  if (!m_current->Leave()) {
    Log(1, _T("cArmHandler:WorkerFunc - Error leaving %s state"), m_current->Name());
  }
  if (!next->Enter()) {
    Log(1, _T("cArmHandler:WorkerFunc - Error entering %s state"), next->Name());
    return next->LastResult();
  }
  m_current = next;
  m_currentId.store(id);
  FLOW_STATE_CHANGE(id);
  SetThreadPriority(GetThreadHandle(), next->Priority());
  SetWaitTime(next->WaitTime());
  // The new state starts work at once instead of after the wait already under way.
  Wake();
  return 0;
}

// Opens the library's connection, reads the arm's identity and probe table, and sends the active
// probe to the arm. Returns 0, or the last failure after closing the connection again.
int cArmHandler::Connect(ULONG attempts) {
  m_forwarder.ClearQueue();
  if (arvo::IsConnected()) arvo::Disconnect();
  if (attempts == 0) {
    Log(1, _T("cArmHandler:_Connect(uRetries=0) - invalid parameter ignored, value of 1 assumed!"));
    attempts = 1;
  }
  int connected = -1;
  // An attempt counts when both Connect and Info succeed. The two report success differently,
  // Connect with 0 and Info with 8. An attempt that fails at Info starts over with a fresh
  // connection.
  for (ULONG attempt = 1; attempt <= attempts; ++attempt) {
    arvo::Disconnect();
    connected = arvo::Connect();
    if (connected != 0) {
      Log(1, _T("cArmHandler:_Connect - DLL:Connect() failed (%d)."), connected);
      continue;
    }
    Log(3, _T("cArmHandler:_Connect - DLL:Connect() succeeded."));
    const int type = arvo::getArmType();
    m_armType.store(type);
    // Selects which latch values SSCapture takes for a trigger.
    m_newGeneration = type != 6 && type != 10;
    arvo::stArvoInfo info{};
    const int result = arvo::Info(&info);
    if (result == 8) {
      Log(3, _T("cArmHandler:_Connect - DLL:Info() succeeded."));
      MString firmware;
      firmware.Format(_T("%d.%d.%d"), static_cast<signed char>(info.firmware[0]),
                      static_cast<signed char>(info.firmware[1]),
                      static_cast<signed char>(info.firmware[2]));
      SetArmInfo(info.serial, firmware, info.axes);
      break;
    }
    Log(1, _T("cArmHandler:_Connect - DLL:Info() failed (%d)."), result);
    // An arm whose identity is unknown is not connected: its serial number names its files
    // and its axes the joints reported.
    connected = result;
  }
  if (connected != 0) {
    Disconnect();
    return connected;
  }
  arvo::stArvoProbeEntry table[5] = {};
  arvo::GetProbeTable(table);
  {
    std::lock_guard<std::mutex> lock(m_infoLock);
    for (int i = 0; i < 5; ++i) {
      stActiveProbeInfo& slot = m_probeTable[i];
      // Radius to diameter, cut to five decimals: 1.500004 * 200000 is 300000.8, which becomes
      // 300000 and then 3.0.
      slot.diameter = std::trunc(table[i].radius * 200000) / 100000;
      const double offsets[3] = {table[i].x, table[i].y, table[i].z};
      double* targets[3] = {&slot.offsetX, &slot.offsetY, &slot.offsetZ};
      for (int k = 0; k < 3; ++k) {
        // Cut towards zero at six decimals, so 12.3456789 becomes 12.345678; an inverted axis then
        // changes sign.
        const double cut = std::trunc(offsets[k] * 1000000) / 1000000;
        *targets[k] = m_invert[k] ? -cut : cut;
      }
      slot.electronic = table[i].touchTrigger != 0;
    }
  }
  UpdateActiveProbeInfo();
  return 0;
}

// Translates the library's success status 8 into the 0 used by this class and passes other codes
// through.
int cArmHandler::Disconnect() {
  const int result = arvo::Disconnect();
  if (result == 8) {
    Log(3, _T("cArmHandler:Disconnect - DLL:Disconnect() succeeded."));
    return 0;
  }
  Log(1, _T("cArmHandler:Disconnect - DLL:Disconnect() failed (%d)."), result);
  return result;
}

// Writes m_activeProbe to the library and reads it back, so the member ends up with what the
// library holds, even after a refused write. Inverted axes change sign on the way out and again on
// the way in, and the library works with a radius where the member has a diameter. If reading back
// fails, the member and m_probeFlags keep their values.
void cArmHandler::UpdateActiveProbeInfo() {
  stActiveProbeInfo& p = m_activeProbe;
  arvo::SelectProbe(1);
  const double sign[3] = {m_invert[0] ? -1.0 : 1.0, m_invert[1] ? -1.0 : 1.0,
                          m_invert[2] ? -1.0 : 1.0};
  const int set = arvo::SetCurrentProbeData(p.offsetX * sign[0], p.offsetY * sign[1],
                                            p.offsetZ * sign[2], p.diameter / 2,
                                            static_cast<char>(p.flags), p.electronic ? 1 : 0,
                                            p.serialNumber);
  if (set == 8) {
    Log(3, _T("cArmHandler:UpdateActiveProbeInfo - DLL:SetCurrentProbeData() succeeded."));
  } else {
    Log(1, _T("cArmHandler:UpdateActiveProbeInfo - DLL:SetCurrentProbeData() failed (%d)."), set);
  }
  double x, y, z, radius;
  char type;
  int touchTrigger;
  const int got = arvo::GetProbeData(&x, &y, &z, &radius, &type, &touchTrigger);
  if (got != 8) {
    Log(1, _T("cArmHandler:UpdateActiveProbeInfo - DLL:GetProbeData() failed (%d)."), got);
    return;
  }
  Log(3, _T("cArmHandler:UpdateActiveProbeInfo - DLL:GetProbeData() succeeded."));
  p.offsetX = x * sign[0];
  p.offsetY = y * sign[1];
  p.offsetZ = z * sign[2];
  p.diameter = 2 * radius;
  p.flags = static_cast<BYTE>(type);
  p.electronic = touchTrigger != 0;
  m_probeFlags.store(p.flags);
}

// Fills one record and returns 0, or returns the code of the first library call that failed. The
// steps build on each other: the buttons are debounced against captureTime, and the trigger
// decision needs both the buttons and the latch state.
int cArmHandler::SSCapture(const TCHAR* caller, stArvoPos& record, DWORD readWait) {
  int result = arvo::GetSSModeData(static_cast<int>(readWait));
  // Status 5, named NoData in ArvoLowLevelErrorName, goes back to the caller without a log line.
  // Status 4 continues like 0.
  if (result != 4 && result != 5) {
    Log(1, _T("cArmHandler:%s - DLL:GetSSModeData() failed (%d)."), caller, result);
  }
  if (result != 0 && result != 4) return result;
  result = m_pointCapturedLocation ? arvo::GetPointCapturedLocation(&record)
                                   : arvo::GetPointCaptured(&record);
  // Taken right after the point is fetched, so the later library calls do not delay the time
  // stamp.
  record.captureTime = PerformanceSeconds();
  if (result != 8) {
    Log(1, _T("cArmHandler:%s - DLL:GetPointCaptured() failed (%d)."), caller, result);
    return result;
  }
  record.triggerEvent = false;
  record.triggerSwitch = m_triggerSwitch;
  int latch[8] = {};
  int latchByte = 0;
  result = arvo::GetLatchState(latch, &latchByte);
  if (result != 8) {
    Log(1, _T("cArmHandler:SSCapture - DLL:GetLatchState() failed (%d)."), result);
    return result;
  }
  if ((result = CaptureJoints(record)) != 0) {
    Log(1, _T("cArmHandler:SSCapture - DLL:CaptureJoints() failed (%d)."), result);
    return result;
  }
  if ((result = CaptureButtons(caller, record)) != 0) {
    Log(1, _T("cArmHandler:SSCapture - DLL:CaptureButtons() failed (%d)."), result);
    return result;
  }
  record.activeProbeSerial = arvo::GetProbeUserValue();
  if (latchByte != 0) {
    Log(3, _T("cArmHandler:%s - DLL:GetLatchState() returned %d %d %d %d %d %d %d %d, %d."), caller,
        latch[0], latch[1], latch[2], latch[3], latch[4], latch[5], latch[6], latch[7], latchByte);
  }
  const bool touch = m_activeProbe.electronic;
  // Older arms signal a point with latch byte 1 for a touch probe and 5 otherwise, newer ones with
  // 3 and 7. On newer arms 7 does not count while the first button is down.
  bool event;
  if (!m_newGeneration) {
    event = latchByte == (touch ? 1 : 5);
  } else {
    event = touch ? latchByte == 3 : latchByte == 7 && !record.buttons[0];
  }
  // With a debounce of 0.2 s, an event at 10.0 s blocks those up to 10.2 s. A blocked event does
  // not extend the time.
  if (event && record.captureTime > m_nextEvent) {
    record.triggerEvent = true;
    m_nextEvent = record.captureTime + m_activeProbe.debounce;
  }
  // The switch is followed on older arms alone. A touch probe reads latch[1] with reversed sense,
  // on when it is 0. Here the debounce time runs from the release, not from the press.
  if (!m_newGeneration) {
    const bool on = touch ? latch[1] == 0 : latch[0] != 0;
    if (on && !m_triggerSwitch && record.captureTime > m_nextSwitchOn) {
      m_triggerSwitch = record.triggerSwitch = true;
    } else if (!on && m_triggerSwitch) {
      m_triggerSwitch = record.triggerSwitch = false;
      m_nextSwitchOn = record.captureTime + m_activeProbe.debounce;
    }
  }
  if (record.triggerEvent || record.triggerSwitch) {
    Log(3, _T("cArmHandler:%s - bTE %d / bTS %d"), caller, record.triggerEvent ? 1 : 0,
        record.triggerSwitch ? 1 : 0);
  }
  return 0;
}

// Collects angles, tests and turn counts, and condenses them into one status byte per joint and
// their union in aggregateStatus. A failing call returns its code before any joint status is
// written.
int cArmHandler::CaptureJoints(stArvoPos& record) {
  double angles[arvo::kMaxAxes] = {};
  int tests[arvo::kMaxAxes] = {};
  int pulses[arvo::kMaxAxes] = {};
  int result = arvo::GetAngoliEncoder(angles);
  if (result != 8) {
    Log(1, _T("cArmHandler:CaptureJoints - DLL:GetAngoliEncoder() failed (%d)."), result);
    return result;
  }
  if ((result = arvo::TestPosition(tests)) != 8) {
    Log(1, _T("cArmHandler:CaptureJoints - DLL:TestPosition() failed (%d)."), result);
    return result;
  }
  if ((result = arvo::GetPulses(pulses)) != 8) {
    Log(1, _T("cArmHandler:CaptureJoints - DLL:GetPulses() failed (%d)."), result);
    return result;
  }
  if ((result = arvo::GetPulsesEx(reinterpret_cast<int*>(record.pulseWords), kJointSlots)) != 8) {
    Log(1, _T("cArmHandler:CaptureJoints - DLL:GetPulsesEx() failed (%d)."), result);
    return result;
  }
  BYTE all = 0;
  // Limits the loop to the size of the local arrays, whatever number of axes the arm reports.
  const int axes = m_axes.load() < arvo::kMaxAxes ? m_axes.load() : arvo::kMaxAxes;
  for (int j = 0; j < axes; ++j) {
    BYTE status = 0;
    if (tests[j] != 0) status |= kJointPositionTest;
    if (pulses[j] != 0) {
      status |= kJointPulseCheck;
    } else {
      // The cast restores the sign of the high half. Word 0xFFFD0004 with a zone of 0.5 is -3
      // turns against a limit of 2, so the overwind bit is set. It is tested only when the pulse
      // check passed, so a joint does not carry both bits.
      const int turns = static_cast<SHORT>(record.pulseWords[j] >> 16);
      const int limit =
          static_cast<WORD>(static_cast<long long>((record.pulseWords[j] & 0xFFFF) * m_overwindZone));
      if (std::abs(turns) > limit) status |= kJointOverwindZone;
    }
    record.jointStatus[j] = status;
    record.jointAngles[j] = angles[j];
    all |= status;
  }
  // Replaces the three joint bits and keeps the upper five as they were.
  record.aggregateStatus = static_cast<BYTE>((record.aggregateStatus & 0xF8) | (all & 0x07));
  return 0;
}

// Reports debounced button states. A press that comes too soon after a release is not lost: the
// flag stays false, so a button still held is accepted by the first capture after m_nextPress.
int cArmHandler::CaptureButtons(const TCHAR* caller, stArvoPos& record) {
  for (int i = 0; i < 4; ++i) record.buttons[i] = m_buttonFlags[i];
  int state[4] = {};
  const int result = arvo::GetButtonsState(state);
  if (result != 8) {
    Log(1, _T("cArmHandler:%s - DLL:GetButtonsState() failed (%d)."), caller, result);
    return result;
  }
  if (state[0] || state[1] || state[2] || state[3]) {
    Log(3, _T("cArmHandler:%s - DLL:GetButtonsState() returned: %d %d %d %d"), caller, state[0],
        state[1], state[2], state[3]);
  }
  for (int i = 0; i < 4; ++i) {
    if (state[i] && !m_buttonFlags[i]) {
      if (m_nextPress[i] <= record.captureTime) m_buttonFlags[i] = record.buttons[i] = true;
    } else if (!state[i] && m_buttonFlags[i]) {
      m_buttonFlags[i] = record.buttons[i] = false;
      m_nextPress[i] = record.captureTime + m_activeProbe.debounce;
    }
  }
  return 0;
}

int cArmHandler::GetJointRedatumState(DWORD* word) {
  const int axes = m_axes.load() < arvo::kMaxAxes ? m_axes.load() : arvo::kMaxAxes;
  // One bit per axis: seven axes give 0x7F.
  const DWORD all = (1u << axes) - 1;
  *word = all << 16;
  int flags[arvo::kMaxAxes] = {};
  // Stays -1, and is returned as the failure, when m_resetAttempts is 0 and the library is not
  // asked.
  int result = -1;
  for (ULONG attempt = 0; attempt < m_resetAttempts; ++attempt) {
    result = arvo::ResetAxis(flags);
    if (result == 8 || result == 0) {
      Log(3, _T("cArmHandler::_GetJointRedatumState - DLL:ResetAxis() succeeded."));
      break;
    }
    Log(1, _T("cArmHandler::_GetJointRedatumState - DLL:ResetAxis() failed (%d)."), result);
  }
  if (result != 8 && result != 0) return result;
  DWORD mask = 0;
  for (int j = 0; j < axes; ++j) {
    if (flags[j]) mask |= 1u << j;
  }
  *word |= mask;
  return 0;
}

// Widens the arm's 16-bit frame counter into a running count, then passes the record on. Error
// records skip the button helper but are still queued, so the receiver learns of them.
void cArmHandler::Forward(stArvoPos& record) {
  const WORD counter = static_cast<WORD>(record.frameCounter);
  // The cast to WORD makes the difference right across a wrap: from 65535 to 2 it is 3.
  m_runningCount += static_cast<WORD>(counter - m_lastCounter);
  m_lastCounter = counter;
  record.frameCounter = m_runningCount;
  if (record.errorCode == 0) {
    for (BYTE i = 0; i < 4; ++i) m_buttons.SetButtonState(i, record.buttons[i], record);
  }
  m_forwarder.QueuePosition(record);
}

// The first record after a reset adds its whole counter value, so a counter of 500 starts the
// running count at 500.
void cArmHandler::ResetCounters() {
  m_lastCounter = 0;
  m_runningCount = 0;
}

void cArmHandler::SetArmInfo(INT serial, const MString& firmware, int axes) {
  std::lock_guard<std::mutex> lock(m_infoLock);
  m_serial.store(serial);
  m_firmware = firmware;
  m_axes.store(axes);
}

void cArmHandler::Log(ULONG level, const TCHAR* format, ...) {
  if (m_logLevel < level) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring the length uses up an argument list, so a copy is spent on that and the original is
  // kept for the formatting.
  va_copy(copy, args);
  const int count = StrPrintfCount(format, copy);
  va_end(copy);
  // One place more than the measured length, for the terminating null. If measuring fails or the
  // text is empty, an empty line is written.
  std::basic_string<TCHAR> text(count > 0 ? static_cast<size_t>(count) + 1 : 1, 0);
  if (count > 0) StrPrintfV(text.data(), text.size(), format, args);
  va_end(args);
  cTextLogger::GetInstance().WriteLine(0, text.c_str());
}
