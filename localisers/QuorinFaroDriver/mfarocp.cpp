/*
 * Connects to FARO's arm over COM, sets it up for measuring and turns its position events into
 * positions, button events and state changes for the owner. InternalConnect opens the device, puts
 * its interface into the global interface table for other threads to fetch, and subscribes the
 * sink. From then on OnPositionUpdate feeds the buttons, buffers externally triggered positions
 * under m_lock and wakes the event thread; OnWake numbers and delivers them, and OnTimeout watches
 * for silence. InternalInitialise needs an open arm, and InternalDisable ends the measurement.
 * m_state, m_external and m_mouse decide which path a position or button takes.
 */
#include "localisers/QuorinFaroDriver/mfarocp.h"

#include <cmath>
#include <cstdio>

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/ccomdrivershell.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinFaroDriver/farodecode.h"
#include "localisers/QuorinFaroDriver/faroerrors.h"
#include "localisers/QuorinFaroDriver/mfaroeventsink.h"
#include "platform/com/git.h"
#include "platform/com/objbase.h"
#include "platform/crash/debug_output.h"
#include "platform/files/fileapi.h"
#include "platform/time/clock.h"
#include "platform/time/thread_id.h"

FLOW_CLASS(MFaroCP);

namespace {

constexpr const TCHAR* kCP = kFaroClientClass;
// Marks m_sinkCookie as holding no subscription, so a cookie of 0 counts as a live one.
constexpr DWORD kNotAdvised = 0xFFFFFFFF;
// Pi / 180: an angle of 90 degrees becomes 1.5708 radians.
constexpr double kDegrees = 0.017453292519943295;

// VARIANT_TRUE is -1, not 1, so a bool has to be translated and not just cast before it goes to a
// COM call.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// COMFailed over the COM error of a failed call, or MethodFailed for a call that answered with
// a false success flag (or gave no interface), of operation, with the call's report name as
// "method"; the failure is written to the flow log with the call's name and the source line.
[[noreturn]] void RaiseCallFailure(const TCHAR* operation, const TCHAR* call, HRESULT hr,
                                   IUnknown* callee, int line) {
  FLOW_METHOD_VALUES(MFaroCP, "ArmCallFailed", line, static_cast<int>(hr), nullptr);
  FlowLogError(FAILED(hr) ? CascadeError : RootError, call, line, flowScope_);
  MError error(kCP, operation, FAILED(hr) ? _T("COMFailed") : _T("MethodFailed"));
  error.AddParameter(_T("method"), MString(call));
  MException chain;
  if (FAILED(hr)) chain.Add(MErrorCom(hr, callee));
  chain.Append(error);
  ThrowException(chain);
}

// A call whose HRESULT is tested.
void CheckResult(const TCHAR* operation, const TCHAR* call, HRESULT hr, IUnknown* callee,
                 int line) {
  if (FAILED(hr)) RaiseCallFailure(operation, call, hr, callee, line);
}

// A call whose HRESULT and success flag are tested.
void CheckCall(const TCHAR* operation, const TCHAR* call, HRESULT hr, VARIANT_BOOL success,
               IUnknown* callee, int line) {
  // The flag is compared with VARIANT_TRUE itself, so an answer of 1 instead of -1 counts as a
  // failure.
  if (FAILED(hr) || success != VARIANT_TRUE) RaiseCallFailure(operation, call, hr, callee, line);
}

// An error of the client named after a failed call, over its COM error when it failed.
[[noreturn]] void RaiseNamed(const TCHAR* operation, const TCHAR* error, HRESULT hr,
                             IUnknown* callee) {
  if (FAILED(hr)) ThrowComError(hr, callee, kCP, operation, error);
  ThrowError(kCP, operation, error);
}

// The standard table is one object per process, so each caller may ask for it anew and still find
// the cookies registered earlier. The result is null when hr comes back failed.
CComPtr<IGlobalInterfaceTable> InterfaceTable(HRESULT& hr) {
  CComPtr<IGlobalInterfaceTable> table;
  hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table));
  return table;
}

HRESULT EventPoint(IFaroArm* arm, CComPtr<IConnectionPoint>& point) {
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = arm->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  return container->FindConnectionPoint(DIID__IFaroArmEvents, &point);
}

// The text of an integer parameter: the value plus 0.5 truncated, when it has one.
MString RoundedText(double value) {
  MString text;
  // The limit of 2.0e9 keeps the cast within a 32-bit LONG. 99.6 becomes 100.1 and prints 100;
  // 3.0e9 is finite but beyond the limit and prints Inf.
  if (std::isfinite(value) && std::fabs(value) < 2.0e9) {
    text.Format(_T("%ld"), static_cast<LONG>(value + 0.5));
  } else {
    text = std::isnan(value) ? MString(_T("NaN")) : MString(_T("Inf"));
  }
  return text;
}

void DebugText(const char* text) { OutputDebugStringA(text); }

}  // namespace

MFaroCP::MFaroCP(MFaroOutput* owner, IThreadClock* clock)
    : MThreadWin32(clock), m_owner(owner), m_sinkCookie(kNotAdvised) {
  FLOW_METHOD(MFaroCP, "MFaroCP");
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
  // Auto-reset, so one signal from OnTimeout releases one wait in ConsumeBufferedPositions.
  m_consumed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  m_sink = MFaroEventSink::Create(this);
  ResetConnectionState();
  m_buttons.SetConsumer(&m_buttonConsumer);
  m_buttons.Start(2);
  // The event thread starts last, because OnWake and OnTimeout use the lock, the event and the
  // fields set up above. It begins with an unlimited wait, so no quiet period runs until a timeout
  // is set.
  Start(INFINITE);
}

MFaroCP::~MFaroCP() {
  FLOW_METHOD(MFaroCP, "~MFaroCP");
  m_buttons.SetConsumer(nullptr);
  // The owner must still exist here, because the Disconnected state is posted to it. An MException
  // raised while closing the arm is dismissed, so it does not leave the destructor.
  InternalDisconnect(false, true);
  m_ownership.Unlock();
  if (m_sink) m_sink->Detach();
  m_buttons.Stop();
  // Waits for the event thread to end before m_consumed and m_lock, which its handlers use, are
  // destroyed, and while this class's OnWake and OnTimeout can still be called.
  Stop(INFINITE);
  if (m_sink) m_sink->Release();
  RevokeFaroFromGit();
  CloseHandle(m_consumed);
  DeleteCriticalSection(&m_lock);
}

// Connection.

void MFaroCP::InternalConnect(const MFaroConnectionSettings& settings) {
  FLOW_METHOD(MFaroCP, "InternalConnect");
  // Stands outside the try: an attempt refused with ResourceBusy must not run the clean-up below,
  // which would tear down a connection that exists.
  LockConnectionOwnership();
  try {
    ConnectSteps(settings);
  } catch (const MException&) {
    // rethrow is false so that the error of the failed step, not one from closing the arm, reaches
    // the caller.
    InternalDisconnect(false, false);
    m_ownership.Unlock();
    throw;
  }
}

// The steps build on one another. The static settings hold the timeouts and opening choices that
// ReadyArm uses, ReadyArm sets m_device, and ApplyToArm and PopulateActiveDeviceInfo fetch the arm
// through the table entry made before them. The client turns Idle only after the event thread has
// acknowledged a wake.
void MFaroCP::ConnectSteps(const MFaroConnectionSettings& settings) {
  InternalDisconnect(true, false);
  try {
    ReadStaticSettings();
  } catch (const MException& error) {
    ThrowCascadedError(error, kCP, _T("InternalConnect"), _T("StaticSettings"));
  }
  m_connection = settings;
  // Picks the bit of the button word that measures: 2 with GreenBtnMeasure, otherwise 1.
  // OnPositionUpdate finds the other button as 3 minus this mask.
  m_measureMask = settings.ServerConnectionSettings.GreenBtnMeasure ? 2 : 1;
  m_referenceDlgSetting = settings.CPSettings.EnableReferenceDlg;
  m_buttons.SetSettings(settings.ButtonsStateHelperSettings);

  CComPtr<IFaroArm> arm = ReadyArm();
  // Success clears the mark, so the next connect has its second attempt again.
  m_retry = false;
  RegisterFaroInGit(arm);
  ApplyToArm(m_connection.CPSettings);
  PopulateActiveDeviceInfo();
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = arm->SetHandleOfDeviceAboutToBeAdvised(m_device, &ok);
  CheckCall(_T("InternalConnect"), _T("SetHandleOfDeviceAboutToBeAdvised"), hr, ok, arm, __LINE__);

  // Reset before Advise, so that an event arriving while Advise still runs is not lost. The first
  // OnPositionUpdate wakes the thread, and its OnWake sets this event and ends the wait below.
  ResetEvent(GetAcknowledgeEvent());
  CComPtr<IConnectionPoint> point;
  // A subscription that still exists is treated as a failure, so the sink is not advised a second
  // time.
  hr = m_sinkCookie != kNotAdvised ? E_FAIL : EventPoint(arm, point);
  DWORD cookie = kNotAdvised;
  if (SUCCEEDED(hr)) hr = point->Advise(static_cast<_IFaroArmEvents*>(m_sink), &cookie);
  if (FAILED(hr)) ThrowComError(hr, point, kCP, _T("InternalConnect"), _T("ConnectToData"));
  // Stored only once Advise has succeeded, because InternalDisconnect unsubscribes whenever the
  // field differs from kNotAdvised.
  m_sinkCookie = cookie;
  if (!IsRunning() ||
      WaitForSingleObject(GetAcknowledgeEvent(), m_static.GiveUpTimeout_ms) != WAIT_OBJECT_0) {
    ThrowError(kCP, _T("InternalConnect"), _T("WaitForData"));
  }
  SetClientState(kIdle);
}

// The folder is made first (with "\Quorin\" above it): the file cannot be written into a
// folder that does not exist.
void MFaroCP::ReadStaticSettings() {
  const MString quorin = static_settings_detail::DefaultFolder(_T("\\Quorin"));
  // The result is not looked at, since CreateDirectory also fails when the folder is already
  // there.
  CreateDirectory(static_cast<const TCHAR*>(quorin), nullptr);
  const MString folder = MFaroStaticSettings::GetDefaultSettingsFolder();
  // Drops the last character, so it counts on the folder name ending in a separator.
  CreateDirectory(static_cast<const TCHAR*>(folder.Left(folder.GetLength() - 1)), nullptr);
  m_static.ReadOrGenerateFileWithDefaultsIfNotExist(MFaroStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
}

void MFaroCP::LockConnectionOwnership() {
  FLOW_METHOD(MFaroCP, "LockConnectionOwnership");
  if (!m_ownership.Lock()) FLOW_THROW_ERROR("ResourceBusy");
}

// Makes at most two attempts. The first failure is logged, sets m_retry and waits
// OpenRetryTimeout_ms; the second is logged too, clears m_retry and goes to the caller.
CComPtr<IFaroArm> MFaroCP::ReadyArm() {
  for (;;) {
    try {
      return ReadyArmOnce();
    } catch (const MException& error) {
      localiser_driver_detail::LogFailure(error);
      if (m_retry) {
        m_retry = false;
        throw;
      }
      m_retry = true;
      Sleep(m_static.OpenRetryTimeout_ms);
    }
  }
}

CComPtr<IFaroArm> MFaroCP::ReadyArmOnce() {
  CComPtr<IFaroArm> arm;
  // Remote activation is refused: there is no network peer to reach FARO's server on.
  HRESULT hr = m_static.UseDCOM
                   ? E_ACCESSDENIED
                   : CoCreateInstance(CLSID_FaroArm, nullptr, CLSCTX_ALL, IID_IFaroArm,
                                      reinterpret_cast<void**>(&arm));
  if (FAILED(hr)) ThrowComError(hr, nullptr, kCP, _T("InternalConnect"), _T("ConnectToDriver"));
  try {
    WaitForDriverReady(arm);
    if (m_static.UseOpenFirstDetected) {
      LONG device = 0;
      hr = arm->OpenFirstDetected(&device);
      CheckResult(_T("InternalConnect"), _T("OpenFirstDetected"), hr, arm, __LINE__);
      // Handle 0 stands for "no open device" in this class, so a call that succeeds with 0 is
      // still an error.
      if (device == 0) ThrowError(kCP, _T("InternalConnect"), _T("ConnectToArm"));
      m_device = device;
    } else {
      try {
        OpenDevice(arm);
      } catch (const MException& error) {
        ThrowCascadedError(error, kCP, _T("InternalConnect"), _T("ConnectToArm"));
      }
    }
    WaitForDeviceReady(arm);
  } catch (const MException&) {
    // Brings m_device back to 0 before a retry. OpenDevice depends on that, as it opens nothing
    // while a handle is set.
    CloseOpenDevice(arm);
    throw;
  }
  return arm;
}

void MFaroCP::WaitForDriverReady(IFaroArm* arm) {
  FLOW_METHOD(MFaroCP, "WaitForDriverReady");
  // Five polls with 100 ms after each give the server about half a second plus the time of the
  // calls. The call must succeed and its array must be readable as well.
  for (int poll = 0; poll < 5; ++poll) {
    VARIANT serials;
    VariantInit(&serials);
    std::vector<MString> numbers;
    const bool ready = SUCCEEDED(arm->GetSerialNumbers(&serials)) &&
                       ReadSerialNumbers(serials, numbers) == SerialNumbersRead::kRead;
    // Frees the array on either outcome, before the next poll fills the variant again.
    VariantClear(&serials);
    if (ready) return;
    Sleep(100);
  }
  FLOW_THROW_ERROR("Timeout");
}

// The first serial number that is not empty and does not begin with "M" is opened.
void MFaroCP::OpenDevice(IFaroArm* arm) {
  FLOW_METHOD(MFaroCP, "OpenDevice");
  VARIANT serials;
  VariantInit(&serials);
  const HRESULT hr = arm->GetSerialNumbers(&serials);
  if (FAILED(hr)) ThrowComError(hr, arm, kCP, _T("OpenDevice"), _T("GetSerialNumbers"));
  std::vector<MString> numbers;
  const SerialNumbersRead read = ReadSerialNumbers(serials, numbers);
  // Cleared before the checks below can throw; the texts have been read into numbers by then.
  VariantClear(&serials);
  if (read == SerialNumbersRead::kNotStrings) FLOW_THROW_ERROR("GetSerialNumbers");
  if (read == SerialNumbersRead::kAccessFailed) FLOW_THROW_ERROR("SafeArrayAccessData");
  if (numbers.empty()) FLOW_THROW_ERROR("NoDevice");
  for (const MString& number : numbers) {
    // m_device doubles as the mark that a device was found. From the list M100, an empty text,
    // U200, P300 it opens U200 and skips the rest. If opening U200 fails, the search ends with
    // that error and P300 is not tried.
    if (m_device != 0 || number.GetLength() == 0 || number.GetAt(0) == _T('M')) continue;
    LONG device = 0;
    BSTR text = number.AllocSysString();
    const HRESULT opened = arm->Open(text, &device);
    SysFreeString(text);
    if (FAILED(opened) || device == 0) RaiseNamed(_T("OpenDevice"), _T("Open"), opened, arm);
    m_device = device;
  }
}

void MFaroCP::WaitForDeviceReady(IFaroArm* arm) {
  FLOW_METHOD(MFaroCP, "WaitForDeviceReady");
  const ULONGLONG start = GetTickCount64();
  // Setting internal capture serves as the test of readiness: it is tried about every 200 ms until
  // the arm accepts it or 5000 ms have passed. Failures on the way are not reported, only the
  // Timeout at the end.
  while (GetTickCount64() - start < 5000) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (SUCCEEDED(arm->SetMachineMode(m_device, kFaroInternalCapture, &ok)) && ok == VARIANT_TRUE) {
      return;
    }
    Sleep(200);
  }
  FLOW_THROW_ERROR("Timeout");
}

void MFaroCP::CloseOpenDevice(IFaroArm* arm) {
  // The handle is taken out before the close, so a CloseDevice that fails is not tried again with
  // the same handle.
  const LONG device = m_device.exchange(0);
  if (device == 0) return;
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = arm->CloseDevice(device, &ok);
  CheckCall(_T("InternalConnect"), _T("CloseDevice"), hr, ok, arm, __LINE__);
}

// The arm closes before the lock goes, so that no other process opens it while it is open.
void MFaroCP::InternalDisconnect(bool rethrow, bool announce) {
  // With rethrow, a failure while closing goes to the caller; without it, the failure is
  // dismissed. The connection fields are reset either way. With announce the owner is told of the
  // Disconnected state, except when a failure is rethrown. If no device is open or no table entry
  // exists, just the reset and the announcement remain.
  FLOW_METHOD_VALUES(MFaroCP, "InternalDisconnect", rethrow, announce, this);
  if (m_device != 0 && m_gitCookie != 0) {
    try {
      CComPtr<IFaroArm> arm = GetFaroFromGit(_T("InternalDisconnect"));
      if (m_sinkCookie != kNotAdvised) {
        const DWORD cookie = m_sinkCookie;
        // Forgotten before Unadvise is called, so a subscription whose removal failed is not
        // removed a second time.
        m_sinkCookie = kNotAdvised;
        CComPtr<IConnectionPoint> point;
        HRESULT hr = EventPoint(arm, point);
        if (SUCCEEDED(hr)) hr = point->Unadvise(cookie);
        if (FAILED(hr)) {
          ThrowComError(hr, arm, kCP, _T("InternalDisconnect"), _T("DisconnectFromData"));
        }
      }
      VARIANT_BOOL ok = VARIANT_FALSE;
      const HRESULT hr = arm->CloseDevice(m_device, &ok);
      CheckCall(_T("InternalDisconnect"), _T("Close"), hr, ok, arm, __LINE__);
      m_ownership.Unlock();
    } catch (const MException&) {
      m_ownership.Unlock();
      if (rethrow) {
        // Needed here because the throw skips the reset further down.
        ResetConnectionState();
        throw;
      }
      FLOW_DISMISSED();
    }
  }
  ResetConnectionState();
  if (announce) m_owner->PostStateChange(kDisconnected);
}

// Leaves m_connection alone, because InternalResume connects again from it. The -1 in m_handled
// differs from the 0 with which InternalInitialise asks for a new numbering.
void MFaroCP::ResetConnectionState() {
  RevokeFaroFromGit();
  m_state = kDisconnected;
  m_device = 0;
  ResetArmInfo();
  m_external = false;
  m_mouse = false;
  m_handled = -1;
  m_consumePending = false;
  m_notHomed = false;
  m_referenceDialog = false;
}

// A model index or date of -1 means unknown; ModelIndex gives the same value for a letter it does
// not list.
void MFaroCP::ResetArmInfo() {
  m_joints = 0;
  m_serialNumber = MString();
  m_modelIndex = -1;
  m_calibrationDate = -1;
  m_certificationDate = -1;
  SetProbeInfo(ProbeInfo{});
  m_probeEnabled = false;
}

void MFaroCP::InternalResume() {
  FLOW_METHOD(MFaroCP, "InternalResume");
  // Disconnecting first gives up the ownership that InternalConnect takes again. The settings
  // passed on are m_connection itself, so nothing on the way may clear it.
  InternalDisconnect(true, false);
  InternalConnect(m_connection);
}

void MFaroCP::SetClientState(LONG state) {
  FLOW_METHOD_VALUES(MFaroCP, "SetClientState", state, 0, this);
  // Stored before it is posted, so whoever reacts to the post already reads the new state here.
  m_state = state;
  m_owner->PostStateChange(state);
}

// The arm's settings.

void MFaroCP::ApplyToArm(const MFaroCPSettings& settings) {
  FLOW_METHOD(MFaroCP, "ApplyToArm");
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  const TCHAR* op = _T("ApplyToArm");
  CComPtr<IFaroArm> arm = GetFaroFromGit(op);
  const LONG d = m_device;
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Calls that go through CheckResult ignore the success flag, while those through CheckCall fail
  // on it. The first failure throws, and the settings sent before it stay on the arm.
  CheckResult(op, _T("EnableMouseMove"), arm->EnableMouseMove(d, Flag(settings.EnableMouseMove), &ok),
              arm, __LINE__);
  HRESULT hr = arm->SetMouseParameters(d, settings.MouseSensitivity, settings.MouseFlipAxis,
                                       settings.MouseBackButtonMode, &ok);
  CheckCall(op, _T("SetMouseParameters"), hr, ok, arm, __LINE__);
  CheckResult(op, _T("EnableReferenceDlg"),
              arm->EnableReferenceDlg(d, Flag(settings.EnableReferenceDlg), &ok), arm, __LINE__);
  CheckResult(op, _T("EnableErrorDlg"), arm->EnableErrorDlg(d, Flag(settings.EnableErrorDlg), &ok),
              arm, __LINE__);
  CheckResult(op, _T("EnableProbe"), arm->EnableProbe(d, Flag(settings.ProbeEnabled), &ok), arm,
              __LINE__);
  m_probeEnabled = settings.ProbeEnabled;
  hr = arm->SetMachineMode(d, settings.MachineMode, &ok);
  CheckCall(op, _T("SetMachineMode"), hr, ok, arm, __LINE__);
  hr = arm->SetAuxiliaryProbe(d, Flag(settings.AuxProbeEnabled), settings.AuxProbeDebounce,
                              settings.AuxProbeMinAssertTime, &ok);
  CheckCall(op, _T("SetAuxiliaryProbe"), hr, ok, arm, __LINE__);
  hr = arm->SetUnitScale(d, settings.UnitScale, &ok);
  CheckCall(op, _T("SetUnitScale"), hr, ok, arm, __LINE__);
  hr = arm->SetStressStopsEnable(d, Flag(settings.StressStopEnable), &ok);
  CheckCall(op, _T("SetStressStopsEnable"), hr, ok, arm, __LINE__);
  hr = arm->SetStressStopsMultiplier(d, settings.StressStopMultiplier, 0, &ok);
  CheckCall(op, _T("SetStressStopsMultiplier"), hr, ok, arm, __LINE__);
  LONG actual = 0;
  hr = arm->SetMaxEventUpdatesPerSecond(d, settings.MaxEventUpdatesPerSecond, &actual, &ok);
  CheckCall(op, _T("SetMaxEventUpdatesPerSecond"), hr, ok, arm, __LINE__);
}

// External capture switches the auxiliary probe on with the debounce and assert time of the
// connection settings; internal capture switches it off with both at 0. InternalInitialise uses
// this for a measurement, and OccupyArm for a dialog with the probe on and internal capture.
void MFaroCP::PrepareForMeasurement(bool probe, bool external) {
  FLOW_METHOD_VALUES(MFaroCP, "PrepareForMeasurement", probe, external, this);
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  const TCHAR* op = _T("PrepareForMeasurement");
  CComPtr<IFaroArm> arm = GetFaroFromGit(op);
  const LONG d = m_device;
  const MFaroCPSettings& cp = m_connection.CPSettings;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CheckResult(op, _T("EnableProbe"), arm->EnableProbe(d, Flag(probe), &ok), arm, __LINE__);
  // Recorded once the arm has accepted it, because InternalInitialise compares this field to
  // decide whether a running measurement already fits.
  m_probeEnabled = probe;
  if (external) {
    HRESULT hr = arm->SetMachineMode(d, kFaroExternalCapture, &ok);
    CheckCall(op, _T("EnableExternalCaptureMode"), hr, ok, arm, __LINE__);
    hr = arm->SetAuxiliaryProbe(d, VARIANT_TRUE, cp.AuxProbeDebounce, cp.AuxProbeMinAssertTime, &ok);
    CheckCall(op, _T("EnableAuxiliaryProbe"), hr, ok, arm, __LINE__);
  } else {
    HRESULT hr = arm->SetMachineMode(d, kFaroInternalCapture, &ok);
    CheckCall(op, _T("EnableInternalCaptureMode"), hr, ok, arm, __LINE__);
    hr = arm->SetAuxiliaryProbe(d, VARIANT_FALSE, 0, 0.0, &ok);
    CheckCall(op, _T("DisableAuxiliaryProbe"), hr, ok, arm, __LINE__);
  }
}

// Undoes PrepareForMeasurement from the connection settings: probe, capture mode and auxiliary
// probe. The other settings of ApplyToArm are not sent again, since measuring does not change
// them.
void MFaroCP::RestoreToIdle() {
  FLOW_METHOD(MFaroCP, "RestoreToIdle");
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  const TCHAR* op = _T("RestoreToIdle");
  CComPtr<IFaroArm> arm = GetFaroFromGit(op);
  const LONG d = m_device;
  const MFaroCPSettings& cp = m_connection.CPSettings;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CheckResult(op, _T("EnableProbe"), arm->EnableProbe(d, Flag(cp.ProbeEnabled), &ok), arm, __LINE__);
  m_probeEnabled = cp.ProbeEnabled;
  HRESULT hr = arm->SetMachineMode(d, cp.MachineMode, &ok);
  CheckCall(op, _T("SetMachineMode"), hr, ok, arm, __LINE__);
  hr = arm->SetAuxiliaryProbe(d, Flag(cp.AuxProbeEnabled), cp.AuxProbeDebounce,
                              cp.AuxProbeMinAssertTime, &ok);
  CheckCall(op, _T("SetAuxiliaryProbe"), hr, ok, arm, __LINE__);
}

// Arm and probe information.

void MFaroCP::PopulateActiveDeviceInfo() {
  FLOW_METHOD(MFaroCP, "PopulateActiveDeviceInfo");
  // Cleared first, so that after a failure the values not yet read are unknown and not those of an
  // arm connected earlier.
  ResetArmInfo();
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  const TCHAR* op = _T("PopulateActiveDeviceInfo");
  CComPtr<IFaroArm> arm = GetFaroFromGit(op);
  const LONG d = m_device;
  LONG joints = 0;
  CheckResult(op, _T("GetNumberOfJoints"), arm->GetNumberOfJoints(d, &joints), arm, __LINE__);
  m_joints = joints;
  if (joints != 6 && joints != 7) FLOW_THROW_ERROR("NumberOfJointsNotCorrect");
  BSTR serial = nullptr;
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = arm->GetSerialNumber(d, &serial, &ok);
  const MString number = MString::FromBSTR(serial);
  // Freed before CheckCall, which may throw. SysFreeString accepts null, so a call that gave no
  // text needs no case of its own.
  SysFreeString(serial);
  CheckCall(op, _T("GetSerialNumber"), hr, ok, arm, __LINE__);
  m_serialNumber = number;
  m_modelIndex = ModelIndex(number);
  LONG date = -1;
  hr = arm->GetCalibrationDate(d, &date, &ok);
  CheckCall(op, _T("GetCalibrationDate"), hr, ok, arm, __LINE__);
  m_calibrationDate = date;
  hr = arm->GetCertificationDate(d, &date, &ok);
  CheckCall(op, _T("GetCertificationDate"), hr, ok, arm, __LINE__);
  m_certificationDate = date;
  UpdateProbeInfo();
}

void MFaroCP::UpdateProbeInfo() {
  FLOW_METHOD(MFaroCP, "UpdateProbeInfo");
  {
    std::lock_guard<std::mutex> lock(m_probeMutex);
    // Cleared before the steps that may throw, so that a reader does not take the earlier probe's
    // details for current ones.
    m_probe.valid = false;
  }
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  CComPtr<IFaroArm> arm = GetFaroFromGit(_T("UpdateProbeInfo"));
  BSTR name = nullptr;
  BSTR description = nullptr;
  double diameter = 0, twoSigma = 0, maxError = 0, x = 0, y = 0, z = 0, length = 0;
  LONG type = -1, date = 0, number = 0, serial = 0, calibrations = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = arm->GetProbeDetails(m_device, &name, &diameter, &type, &date, &twoSigma,
                                          &maxError, &x, &y, &z, &number, &serial, &length,
                                          &description, &calibrations, &ok);
  // A failed GetProbeDetails raises no error: the details keep their defaults and the name becomes
  // Unknown. Only a missing connection or table entry throws.
  ProbeInfo probe;
  if (SUCCEEDED(hr) && ok == VARIANT_TRUE) {
    // The arm gives a diameter, the client keeps a radius: 6.0 is stored as 3.0.
    probe = ProbeInfo{true, diameter / 2.0, MString::FromBSTR(name), type, date, twoSigma, maxError};
  } else {
    probe.name = _T("Unknown");
  }
  SysFreeString(name);
  SysFreeString(description);
  SetProbeInfo(probe);
}

// The radius is kept a second time in m_probeRadius. Both are written under the same lock, so a
// new radius must come through here for the two to agree.
void MFaroCP::SetProbeInfo(const ProbeInfo& probe) {
  std::lock_guard<std::mutex> lock(m_probeMutex);
  m_probe = probe;
  m_probeRadius = probe.radius;
}

MFaroCP::ProbeInfo MFaroCP::GetProbeInfo() const {
  std::lock_guard<std::mutex> lock(m_probeMutex);
  return m_probe;
}

// Only the first letter counts, and its case matters: U123 gives 2, u123 gives -1.
LONG MFaroCP::ModelIndex(const MString& serialNumber) {
  if (serialNumber.GetLength() == 0) return -1;
  switch (serialNumber.GetAt(0)) {
    case _T('P'):
      return 0;
    case _T('N'):
      return 1;
    case _T('U'):
      return 2;
    case _T('Q'):
      return 3;
    default:
      return -1;
  }
}

// Measuring.

void MFaroCP::InternalInitialise(const MFaroMeasurementSettings& settings) {
  FLOW_METHOD(MFaroCP, "InternalInitialise");
  // Mouse mode wins over scanning: with both set, the measurement uses internal capture.
  const bool external = settings.ScanningMode && !settings.MouseMode;
  if (m_state == kRunning && external == m_external && settings.EnableProbe == m_probeEnabled &&
      settings.MouseMode == m_mouse) {
    return;
  }
  PrepareForMeasurement(settings.EnableProbe, external);
  UpdateProbeInfo();
  if (external) {
    // Positions still arriving from before must not enter the new numbering. Consuming leaves the
    // internal timeout in force, so the external one has to be set after it.
    ConsumeBufferedPositions();
    SetEventTimeout(m_static.PosTimeoutExternalTriggering_ms);
  }
  // 0 makes NumberBufferedPositions take the next position as the start of a new numbering and
  // forget an earlier timestamp error.
  m_handled = 0;
  CComPtr<IFaroArmExtended> extended;
  HRESULT hr = CoCreateInstance(CLSID_FaroArmExtended, nullptr, CLSCTX_ALL, IID_IFaroArmExtended,
                                reinterpret_cast<void**>(&extended));
  if (FAILED(hr) || !extended) RaiseNamed(_T("InternalInitialise"), _T("GetFaroExtended"), hr, nullptr);
  double resolution = 0;  // seconds per tick
  VARIANT_BOOL ok = VARIANT_FALSE;
  hr = extended->GetTimeStampResolution(m_device, &resolution, &ok);
  // A resolution that is no positive number is no resolution either.
  if (FAILED(hr) || ok != VARIANT_TRUE || !(std::isfinite(resolution) && resolution > 0)) {
    RaiseNamed(_T("InternalInitialise"), _T("GetTimeStampResolution"), hr, extended);
  }
  m_external = external;
  m_mouse = settings.MouseMode;
  const double frequency = settings.TriggerSettingsFromScanner.GetExpectedTriggerFrequency();
  // The expected number of time stamp ticks between two triggers. At 100 Hz and 0.0001 s per tick
  // it is 1000000 / (100 · 100) = 100. It stays 0 without external capture, where no time stamps
  // are compared.
  m_period = 0;
  if (external) {
    // The frequency is checked before it divides: a NaN, infinite or non-positive one is
    // refused as one out of range.
    const double period = 1000000.0 / (frequency * (resolution * 1000000.0));
    // Besides the limits of the static settings, the period must be at least one tick and fit a
    // 32-bit ULONG, because it is cast below and later divides the time stamp differences. 2000 Hz
    // at 0.001 s per tick gives 0.5 and is refused.
    if (!(std::isfinite(frequency) && frequency > 0 &&
          frequency >= m_static.MinTriggerFrequency && frequency <= m_static.MaxTriggerFrequency) ||
        !(period >= 1 && period < 4294967296.0)) {
      MError error(kCP, _T("InternalInitialise"), _T("TriggerFrequencyNotSupported"));
      error.AddParameter(_T("expectedTriggerFrequency"), RoundedText(frequency));
      error.AddParameter(_T("minimumTriggerFrequency"), RoundedText(m_static.MinTriggerFrequency));
      error.AddParameter(_T("maximumTriggerFrequency"), RoundedText(m_static.MaxTriggerFrequency));
      ThrowException(MException(error));
    }
    m_period = static_cast<ULONG>(period);
  }
  // Comes last, so a step that fails leaves m_state as it was.
  SetClientState(kRunning);
}

void MFaroCP::InternalDisable(bool announce) {
  FLOW_METHOD_VALUES(MFaroCP, "InternalDisable", announce, 0, this);
  if (m_external) {
    // Done while m_external is still true and before the state changes, so that positions already
    // buffered are still numbered and delivered.
    ConsumeBufferedPositions();
    m_external = false;
    // Ends the watch for silence, so an arm that sends nothing after the measurement does not
    // raise a PositionTimeout.
    SetEventTimeout(INFINITE);
  }
  if (announce) SetClientState(kIdle);
  RestoreToIdle();
}

bool MFaroCP::ConsumeBufferedPositions() {
  FLOW_METHOD(MFaroCP, "ConsumeBufferedPositions");
  // On the event thread itself (a cycle's failure that ends the measurement) nobody else
  // would consume: the list is dropped at once.
  if (GetCurrentThreadId() == m_eventThread.load()) {
    EnterCriticalSection(&m_lock);
    m_positions.clear();
    LeaveCriticalSection(&m_lock);
    SetEventTimeout(m_static.PosTimeoutInternalTriggering_ms);
    return true;
  }
  // Draining means waiting for silence. The internal timeout becomes the quiet period, OnWake
  // starts it afresh with each new event, and OnTimeout signals m_consumed once it passes with the
  // pending mark set. The result is false when this takes longer than GiveUpTimeout_ms.
  SetEventTimeout(m_static.PosTimeoutInternalTriggering_ms);
  m_consumePending = true;
  if (IsRunning()) {
    ResetEvent(GetAcknowledgeEvent());
    SetEvent(GetWakeEvent());
  }
  return WaitForSingleObject(m_consumed, m_static.GiveUpTimeout_ms) == WAIT_OBJECT_0;
}

// Kept here as well as given to the thread, because OnWake needs the value to restart the quiet
// period after an event.
void MFaroCP::SetEventTimeout(DWORD milliseconds) {
  m_eventTimeout = milliseconds;
  SetWaitTime(milliseconds);
}

void MFaroCP::GetCurrentPosition(Pose& pose, LONG& status, Joint* joints) {
  FLOW_METHOD(MFaroCP, "GetCurrentPosition");
  if (!IsArmOpen()) FLOW_THROW_ERROR("Disconnected");
  CComPtr<IFaroArm> arm;
  // FetchFaro is used here instead of GetFaroFromGit so that a failure carries its own error name,
  // GetFaroFromGit, and not COMFailed or MethodFailed.
  HRESULT hr = FetchFaro(arm);
  if (FAILED(hr) || !arm) RaiseNamed(_T("GetCurrentPosition"), _T("GetFaroFromGit"), hr, nullptr);
  double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0, offset[3] = {};
  double joint[kJoints] = {};
  LONG timeStamp = 0, statusWord = 0, buttons = 0, error = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  hr = arm->ReadDevice(m_device, &x, &y, &z, &a, &b, &c, &joint[0], &joint[1], &joint[2], &joint[3],
                       &joint[4], &joint[5], &joint[6], &offset[0], &offset[1], &offset[2],
                       &timeStamp, &statusWord, &buttons, &error, &ok);
  if (FAILED(hr) || ok != VARIANT_TRUE) RaiseNamed(_T("GetCurrentPosition"), _T("ReadDevice"), hr, arm);
  stPosData position;
  position.x = x;
  position.y = y;
  position.z = z;
  position.a = a;
  position.b = b;
  position.c = c;
  PoseTransform(position, pose);
  const bool homed = (statusWord & 1) != 0;
  // Bit 0 means homed, and joint i has bit i + 1. A status word of 5 is homed with bit 2 set, so
  // the overall status is 2 and so is that of joints[1], while the other joints get 0. Without bit
  // 0 everything gets 1.
  status = !homed ? 1 : (statusWord & 0xFE) != 0 ? 2 : 0;
  if (!joints) return;
  for (int i = 0; i < kJoints; ++i) {
    joints[i].value = joint[i];
    joints[i].status = !homed ? 1 : (statusWord & (1 << (i + 1))) != 0 ? 2 : 0;
  }
}

// Lending the arm to FARO's dialogs.

LONG MFaroCP::OccupyArm() {
  // Gives a token for ReleaseArm, or 0 when the arm cannot be lent, which is in any state but Idle
  // or Running in mouse mode. A failure also gives 0 and reaches the owner as spontaneous error 3
  // instead of being thrown.
  FLOW_METHOD(MFaroCP, "OccupyArm");
  try {
    const LONG state = m_state;
    if (state == kIdle) {
      // Done before the state changes, so a failure leaves the client Idle.
      PrepareForMeasurement(true, false);
      SetClientState(kBusy);
    } else if (state == kRunning && m_mouse) {
      SetClientState(kInterrupted);
    } else {
      return 0;
    }
    // Each loan gets the next number, so an older token no longer matches: after the loans 4 and
    // 5, ReleaseArm(4) is refused.
    return ++m_occupation;
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
    m_owner->PostSpontaneousError(3);
    return 0;
  }
}

// A dialog run while measuring in mouse mode gives the arm back to the measurement (Running).
bool MFaroCP::ReleaseArm(LONG token) {
  FLOW_METHOD_VALUES(MFaroCP, "ReleaseArm", token, 0, this);
  try {
    if (token != m_occupation) return false;
    // The token still matches after its release, so the state has to be tested too: a second
    // release with the same token finds Idle or Running and gives false.
    const LONG state = m_state;
    if (state == kBusy) {
      SetClientState(kIdle);
      RestoreToIdle();
      return true;
    }
    if (state == kInterrupted) {
      SetClientState(kRunning);
      return true;
    }
    return false;
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
    m_owner->PostSpontaneousError(4);
    return false;
  }
}

// The interface table.

void MFaroCP::RegisterFaroInGit(IFaroArm* arm) {
  // The field holds a single cookie, so an earlier entry must be revoked before its cookie is
  // overwritten and could no longer be found.
  RevokeFaroFromGit();
  HRESULT hr = S_OK;
  CComPtr<IGlobalInterfaceTable> table = InterfaceTable(hr);
  DWORD cookie = 0;
  if (SUCCEEDED(hr)) hr = table->RegisterInterfaceInGlobal(arm, IID_IFaroArm, &cookie);
  CheckResult(_T("InternalConnect"), _T("RegisterFaroInGit"), hr, nullptr, __LINE__);
  m_gitCookie = cookie;
}

void MFaroCP::RevokeFaroFromGit() {
  // The exchange lets just one of two simultaneous callers see the cookie, so an entry is revoked
  // once.
  const DWORD cookie = m_gitCookie.exchange(0);
  if (cookie == 0) return;
  HRESULT hr = S_OK;
  if (CComPtr<IGlobalInterfaceTable> table = InterfaceTable(hr)) {
    table->RevokeInterfaceFromGlobal(cookie);
  }
}

// The table gives a pointer that is valid in the calling thread's apartment, which is why the
// methods fetch the arm each time and do not share one pointer. Cookie 0 means that no arm is
// registered. Failures come back as an HRESULT for callers that name or ignore them, while
// GetFaroFromGit throws.
HRESULT MFaroCP::FetchFaro(CComPtr<IFaroArm>& arm) {
  const DWORD cookie = m_gitCookie;
  if (cookie == 0) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  CComPtr<IGlobalInterfaceTable> table = InterfaceTable(hr);
  if (FAILED(hr)) return hr;
  return table->GetInterfaceFromGlobal(cookie, IID_IFaroArm, reinterpret_cast<void**>(&arm));
}

CComPtr<IFaroArm> MFaroCP::GetFaroFromGit(const TCHAR* operation) {
  CComPtr<IFaroArm> arm;
  const HRESULT hr = FetchFaro(arm);
  if (FAILED(hr) || !arm) RaiseCallFailure(operation, _T("GetFaroFromGit"), hr, nullptr, __LINE__);
  return arm;
}

// Positions.

void MFaroCP::PoseTransform(const stPosData& p, Pose& m) {
  const double ca = std::cos(p.a * kDegrees), sa = std::sin(p.a * kDegrees);
  const double cb = std::cos(p.b * kDegrees), sb = std::sin(p.b * kDegrees);
  const double cc = std::cos(p.c * kDegrees), sc = std::sin(p.c * kDegrees);
  // R = Rz(a) · Rx(b) · Rz(c).
  const double r[3][3] = {{ca * cc - sa * cb * sc, -ca * sc - sa * cb * cc, sa * sb},
                          {sa * cc + ca * cb * sc, -sa * sc + ca * cb * cc, -ca * sb},
                          {sb * sc, sb * cc, cb}};
  // Rx(90°) takes the rows (r0, r1, r2) to (r0, -r2, r1) and (x, y, z) to (x, -z, y).
  const double* rows[3] = {r[0], r[2], r[1]};
  const double signs[3] = {1, -1, 1};
  const double t[3] = {p.x, -p.z, p.y};
  // Fills a row-major 4 x 4 matrix with the translation in elements 3, 7 and 11. With all angles 0
  // and the point (1, 2, 3) the rows are (1, 0, 0, 1), (0, 0, -1, -3), (0, 1, 0, 2) and (0, 0, 0,
  // 1).
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[4 * i + j] = signs[i] * rows[i][j];
    m[4 * i + 3] = t[i];
  }
  m[12] = m[13] = m[14] = 0.0;
  m[15] = 1.0;
}

// The first match wins. A status word of 5 gives 2 whatever the error word holds. The mask 0xEF
// leaves out bit 4 of the error word, so status word 1 gives 0 with error word 16 but 3 with error
// word 17.
LONG MFaroCP::PositionStatus(LONG statusWord, LONG errorWord) {
  if ((statusWord & 1) == 0) return 1;
  if ((statusWord & 0xFE) != 0) return 2;
  if ((errorWord & 0xEF) != 0) return 3;
  return 0;
}

void MFaroCP::OnPositionUpdate(const stPosData& position, LONG statusWord) {
  // Only an externally triggered measurement buffers positions; otherwise the position serves as
  // the sample of the button events below.
  if (m_state == kRunning && m_external) {
    EnterCriticalSection(&m_lock);
    m_positions.push_back(position);
    LeaveCriticalSection(&m_lock);
  }
  m_notHomed = (statusWord & 1) == 0;
  // Counted before the wake, so that OnWake can tell a new position from a bare wake.
  ++m_arrivals;
  if (IsRunning()) {
    ResetEvent(GetAcknowledgeEvent());
    SetEvent(GetWakeEvent());
  }
  // With a mask of 2, a button word of 2 presses button 0, the measuring one, and a word of 1
  // presses button 1, because 3 - 2 = 1.
  const LONG mask = m_measureMask;
  m_buttons.SetButtonState(0, (position.buttons & mask) != 0, position);
  m_buttons.SetButtonState(1, (position.buttons & (3 - mask)) != 0, position);
}

void MFaroCP::OnArmDisconnect() { m_owner->PostSpontaneousError(1); }

// HandlerProc.
void MFaroCP::OnWake() {
  // Lets ConsumeBufferedPositions notice that it runs on this thread, where waiting for m_consumed
  // would block the very handler that sets it.
  m_eventThread = GetCurrentThreadId();
  SetEvent(GetAcknowledgeEvent());
  // A position event starts the quiet period afresh; a wake whose event was already seen at
  // the wake before (or that brings none) does not.
  const ULONG arrivals = m_arrivals.load();
  if (arrivals != m_seenArrivals) {
    m_seenArrivals = arrivals;
    m_timeouts = 0;
    const DWORD timeout = m_eventTimeout;
    if (timeout != INFINITE) SetWaitTime(timeout);
  }
  // Positions left over from a measurement that has ended are dropped, so they do not enter the
  // next one.
  if (m_state != kRunning) {
    EnterCriticalSection(&m_lock);
    m_positions.clear();
    LeaveCriticalSection(&m_lock);
  } else if (m_external) {
    NumberBufferedPositions();
  }
  UpdateReferenceDialog();
}

// Numbers the buffered positions by their time stamps: the first after InternalInitialise
// seeds the numbering (index 1, not passed on); a position whose time stamp is not a whole
// number of expected periods after the last one stops the stream (SyncError) until the next
// InternalInitialise.
void MFaroCP::NumberBufferedPositions() {
  // The lock covers the list but is released around logging and the owner's calls, so
  // OnPositionUpdate can add positions meanwhile. It is held again whenever the loop tests the
  // list.
  EnterCriticalSection(&m_lock);
  while (!m_positions.empty()) {
    stPosData record = m_positions.front();
    m_positions.pop_front();
    if (m_handled == 0) {
      m_timestampError = false;
      m_previousIndex = 1;
      m_previousTimeStamp = record.timeStamp;
      m_handled = 1;
      continue;
    }
    // After a timestamp error the list is still emptied, but nothing from it is numbered or passed
    // on.
    if (m_timestampError) continue;
    // Subtracting as unsigned lets the time stamp wrap round: from 2147483600 to -2147483600 the
    // difference is 96.
    const LONG difference = static_cast<LONG>(static_cast<ULONG>(record.timeStamp) -
                                              static_cast<ULONG>(m_previousTimeStamp));
    const double d = static_cast<double>(difference) / static_cast<double>(m_period);
    const LONG n = static_cast<LONG>(std::lround(d));
    // A tenth of a period is tolerated either side of a whole number. With a period of 100, 205
    // ticks give 2.05 and pass as n = 2, while 215 ticks give 2.15 and stop the stream. So do 40
    // ticks or a repeated time stamp, where n is 0.
    if (n < 1 || std::fabs(d - static_cast<double>(n)) > 0.1) {
      LeaveCriticalSection(&m_lock);
      char text[160];
      std::snprintf(text, sizeof(text), "TimestampError (prev: %ld, cur: %ld, diff: %f, period: %lu)\n",
                    static_cast<long>(m_previousTimeStamp), static_cast<long>(record.timeStamp), d,
                    static_cast<unsigned long>(m_period));
      DebugText(text);
      {
        FLOW_METHOD(MFaroCP, "HandlerProc");
        FlowLogError(RootError, _T("TimestampError"), __LINE__, flowScope_);
      }
      m_timestampError = true;
      m_owner->PostSpontaneousError(5);
      EnterCriticalSection(&m_lock);
      continue;
    }
    if (n > 1) {
      char text[64];
      std::snprintf(text, sizeof(text), "MISSED POSITION(S): %d\n", static_cast<int>(n - 1));
      DebugText(text);
    }
    // Gaps stay visible in the numbering: after index 7, n = 3 gives index 10, with two positions
    // missed.
    record.index = m_previousIndex + n;
    m_previousIndex = record.index;
    m_previousTimeStamp = record.timeStamp;
    ++m_handled;
    LeaveCriticalSection(&m_lock);
    m_owner->OnNewPosCycle(record);
    EnterCriticalSection(&m_lock);
  }
  LeaveCriticalSection(&m_lock);
}

// FARO's reference dialog follows the arm's homing, unless the settings keep it on.
void MFaroCP::UpdateReferenceDialog() {
  if (m_referenceDlgSetting || !IsArmOpen()) return;
  // Read once, because OnPositionUpdate may change it between the call to the arm and the note of
  // what was sent.
  const bool notHomed = m_notHomed;
  if (notHomed == m_referenceDialog) return;
  CComPtr<IFaroArm> arm;
  if (FAILED(FetchFaro(arm)) || !arm) return;
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Noted only when the call succeeds, so a failed one is tried again at the next wake.
  if (SUCCEEDED(arm->EnableReferenceDlg(m_device, Flag(notHomed), &ok))) m_referenceDialog = notHomed;
}

// TimeoutProc: ends a pending consume; otherwise the second quiet period in a row is a
// PositionTimeout, after which the thread waits without limit.
void MFaroCP::OnTimeout() {
  // The silence is what ConsumeBufferedPositions waits for, so it does not count towards a
  // PositionTimeout.
  if (m_consumePending) {
    m_timeouts = 0;
    m_consumePending = false;
    SetEvent(m_consumed);
    return;
  }
  ++m_timeouts;
  if (m_timeouts > 1) {
    m_owner->PostSpontaneousError(2);
    SetEventTimeout(INFINITE);
  } else if (m_timeouts == 1) {
    DebugText("MFaroCP::TimeoutProc, retry...\n");
  }
}

void MFaroCP::MFaroButtonEventConsumer::OnButtonEvent(
    const MButtonsStateHelper<stPosData>::MButtonEvent& event) {
  MFaroOutput* owner = m_client->m_owner;
  switch (m_client->m_state.load()) {
    case kIdle:
      owner->OnButtonEventInt(event.button, event.type);
      break;
    case kRunning:
      // Button 0 measures only with internal capture outside mouse mode. There a ShortUp passes on
      // the event's sample as a position, Down is swallowed, and the remaining types go on as
      // button events. In the other cases events pass unchanged.
      if (m_client->m_mouse || m_client->m_external || event.button == 1) {
        owner->OnButtonEventInt(event.button, event.type);
      } else if (event.type == ButtonEvent_ShortUp) {
        owner->OnNewPosCycle(event.sample);
      } else if (event.type != ButtonEvent_Down) {
        owner->OnButtonEventInt(event.button, event.type);
      }
      break;
    default:
      // Disconnected, Busy and Interrupted end here, so a press while the arm is lent to a dialog
      // does not reach the owner.
      break;
  }
}
