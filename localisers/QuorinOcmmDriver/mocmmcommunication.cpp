/*
 * Drives the optical-CMM measurement server through one connection and keeps the state of that
 * link. Public requests become commands on the processor's thread, where ChangeState picks the
 * work routine and stores the new state after the work is done. In between, the idle callback
 * pumps the connection; callbacks cache the hardware and settings it reports, and HandleEvents
 * reconciles the two and informs the consumer. K calls report failure by return code, which is
 * raised here as an MException with the thread's error chain below it. Errors found while idle are
 * reported and then queue a change to the error state.
 */
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "framework/core/itemstatus.h"
#include "framework/core/mcallback.h"
#include "framework/core/merror.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "framework/k/kerrors.h"
#include "framework/k/kexceptionchain.h"
#include "framework/k/kstopwatch.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/ocmmnetworksettings.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"

FLOW_CLASS(MOcmmCommunication);
FLOW_CLASS(MOrbisSettingsHandle);

namespace {

constexpr TCHAR kCommunicationClass[] = _T("MOcmmCommunication");
// Root codes that are waited out instead of raised: kServerBusy when settings are fetched,
// kWrongServerState when a measurement is started and kStopNotYet when one is stopped.
constexpr int kServerBusy = 158128;
constexpr int kWrongServerState = 158129;
constexpr int kStopNotYet = 158130;
// Three reasons for a radius of NaN: no probe or tip is known, the tip is known but its radius is
// not, or the properties have just been cleared. A valid radius has status 0.
constexpr DWORD kTipRadiusNone = MakeStatusWord(0xF0000000u, 0x200000u, 0x8400u);
constexpr DWORD kTipNotReported = MakeStatusWord(0xF0000000u, 0x200000u, 0x8000u);
constexpr DWORD kTipCleared = MakeStatusWord(0xF0000000u, 0, 0x8800u);

// The calling thread's K error chain as framework errors.
MException KChain() {
  // Take the chain straight after the failing call, as a later K failure on this thread replaces
  // it.
  return ExceptionFromErrorTreeText(KErrorHandler::GetForCurrentThread()->GetErrorChainText().c_str());
}

// Tells a condition worth retrying from a real failure; the callers compare it with the codes
// above.
int KRootCode() { return KErrorHandler::GetForCurrentThread()->GetRootErrorCode(); }

// (class, method, name) on top of the K error chain of a failed server request.
[[noreturn]] void RaiseK(const TCHAR* className, const TCHAR* method, const TCHAR* name) {
  ThrowCascadedError(KChain(), className, method, name);
}

[[noreturn]] void RaiseState(const TCHAR* method, const TCHAR* name, const TCHAR* parameter,
                             int state) {
  MError error(kCommunicationClass, method, name);
  error.AddParameter(parameter, static_cast<LONG>(state));
  ThrowException(MException(error));
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Narrow(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

MString Wide(const std::string& text) { return MString(platform::ToTString<TCHAR>(text).c_str()); }

bool FileExists(const MString& path) {
  std::error_code ignored;
  // With the error_code overload a path that cannot be examined counts as absent and nothing is
  // thrown.
  return std::filesystem::exists(platform::MapPath(Narrow(path)), ignored);
}

// A command that runs a piece of work on the processor thread.
class MOcmmCommunicationCommand : public MCommandSynchronous {
 public:
  // The result object is shared with RunRequest, which looks into it for errors once the command
  // has run.
  MOcmmCommunicationCommand(MCommandResult result, std::function<void()> work)
      : MCommandSynchronous(std::move(result)), m_work(std::move(work)) {}

 protected:
  void Execute() override { m_work(); }

 private:
  std::function<void()> m_work;
};

// The variant nobody waits for. Work given to it must not refer to the stack of the function that
// queued it, which may have returned by the time it runs.
class MOcmmCommunicationCommandAsynchronousFail : public MCommandAsynchronous {
 public:
  MOcmmCommunicationCommandAsynchronousFail(ISpontaneousErrorHandler* handler,
                                            std::function<void()> work)
      : MCommandAsynchronous(handler), m_work(std::move(work)) {}

 protected:
  void Execute() override { m_work(); }

 private:
  std::function<void()> m_work;
};

}  // namespace

// What a state change needs of its request.
struct MOcmmCommunication::Request {
  // The pointers are borrowed for the duration of one synchronous request. Connect fills the first
  // two and StartMeasurement the other three; changes that need neither pass a null request.
  const MOcmmStaticSettings* staticSettings = nullptr;
  IDeviceEventConsumer* consumer = nullptr;
  const MOcmmMeasurementSettings* measurement = nullptr;
  ICycleConsumerSamplingTool* triggerConsumer = nullptr;
  ICycleSinkSamplingTool* trackingSink = nullptr;
};

std::unique_ptr<IOcmmCommunication> MakeOcmmCommunication(
    IThreadErrorHandler* threadErrorHandler, IRecoverableErrorHandler* recoverableErrorHandler) {
  return std::make_unique<MOcmmCommunication>(threadErrorHandler, recoverableErrorHandler,
                                              ReadOcmmNetworkSettings());
}

MOcmmCommunication::MOcmmCommunication(IThreadErrorHandler* threadErrorHandler,
                                       IRecoverableErrorHandler* recoverableErrorHandler,
                                       OrbisNetworkSettings network)
    : m_threadErrorHandler(threadErrorHandler),
      m_recoverableErrorHandler(recoverableErrorHandler) {
  FLOW_METHOD(MOcmmCommunication, "MOcmmCommunication");
  ClientIdentity identity;
  identity.InstanceIdentifier = static_cast<int>(reinterpret_cast<std::uintptr_t>(this));
  identity.ApplicationCode = 21000;
  identity.ApplicationVersion = "3.6.1.21332";
  identity.ApplicationDisplayName = "OCMM Localiser Driver";
  identity.OrbisTCPProtocolVersion = "2.0";
  m_connection = std::make_unique<OrbisTCPConnection>(identity, this, std::move(network));
  // The handlers are registered before the processor starts, so the first idle call already finds
  // the connection and its listeners in place.
  m_connection->RegisterHardwareConfigChangeHandler(this);
  m_connection->RegisterSettingsChangeHandler(this);
  m_connection->RegisterButtonEventHandler(this);
  m_processor = std::make_unique<MCommandProcessor>(
      this, new MCallbackFunctorImp<MOcmmCommunication>(this, &MOcmmCommunication::OnIdle),
      kIdlePeriodMs);
  // Comes last, because from here on OnIdle may run on this object from the processor's thread.
  m_processor->Start();
  FLOW_CONSTRUCTED();
}

MOcmmCommunication::~MOcmmCommunication() {
  FLOW_METHOD(MOcmmCommunication, "~MOcmmCommunication");
  FLOW_DESTROYING();
  try {
    // Stopping may throw, and an exception leaving a destructor would end the process, so it is
    // dismissed.
    m_processor->Abort();
    m_processor->Stop();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  // The processor goes before the cycle handlers: its commands and its idle callback use both them
  // and the connection.
  m_processor.reset();
  RemoveHandlers();
}

// --- Requests ---

void MOcmmCommunication::RunRequest(const TCHAR* name, std::function<void()> work) {
  // Failures arrive in two ways. An exception out of the processor itself also queues a change to
  // the error state and is passed on; errors of the work are found in result and are cascaded to
  // the caller under the request's name.
  auto result = std::make_shared<MException>();
  try {
    m_processor->ExecuteSynchronously(
        std::make_unique<MOcmmCommunicationCommand>(result, std::move(work)));
  } catch (const MException&) {
    try {
      // Queued and not called directly, since ChangeState belongs on the processor's thread. The
      // lambda captures nothing but this, so it does not depend on the request that failed.
      m_processor->ExecuteAsynchronously(std::make_unique<MOcmmCommunicationCommandAsynchronousFail>(
          nullptr, [this] { ChangeState(kOcmmError, nullptr); }));
    } catch (const MException&) {  // the processor has stopped
    }
    throw;
  }
  if (result->GetCount() > 0) ThrowCascadedError(*result, kCommunicationClass, name, name);
}

void MOcmmCommunication::Connect(const MOcmmStaticSettings& staticSettings,
                                 const MOcmmConnectionSettings&, IDeviceEventConsumer* consumer) {
  // The work runs on another thread and reads this copy, not the caller's object.
  const MOcmmStaticSettings settings(staticSettings);
  RunRequest(_T("CommandConnect"), [&] {
    const int state = m_state;
    // Being inactive already is accepted: ChangeState then finds no work to do, and just the
    // pending events are handled.
    if (state != kOcmmDisconnected && state != kOcmmInactive && state != kOcmmError) {
      ThrowError(_T("MOcmmCommunicationCommandConnect"), _T("Execute"), _T("Precondition"));
    }
    Request request;
    request.staticSettings = &settings;
    request.consumer = consumer;
    ChangeState(kOcmmInactive, &request);
    HandleEvents();
  });
}

void MOcmmCommunication::Disconnect() {
  RunRequest(_T("CommandDisconnect"), [&] {
    const int state = m_state;
    // A second Disconnect is harmless, but a running measurement has to be stopped first.
    if (state == kOcmmDisconnected) return;
    if (state != kOcmmInactive && state != kOcmmError) {
      ThrowError(_T("MOcmmCommunicationCommandDisconnect"), _T("Execute"), _T("Precondition"));
    }
    ChangeState(kOcmmDisconnected, nullptr);
  });
}

void MOcmmCommunication::StartMeasurement(const MOcmmMeasurementSettings& settings,
                                          ICycleConsumerSamplingTool* triggerConsumer,
                                          ICycleSinkSamplingTool* trackingSink) {
  const MOcmmMeasurementSettings measurement(settings);
  RunRequest(_T("CommandStartMeasurement"), [&] {
    const int state = m_state;
    // Lets an active state through so that a measurement can be started again with new settings.
    // Changing between tactile and scanning also passes here but is then refused by ChangeState;
    // it needs a stop in between.
    if (state != kOcmmInactive && state != kOcmmActiveTactile && state != kOcmmActiveScanning) {
      ThrowError(_T("MOcmmCommunicationCommandStartMeasurement"), _T("Execute"),
                 _T("Precondition"));
    }
    Request request;
    request.measurement = &measurement;
    request.triggerConsumer = triggerConsumer;
    request.trackingSink = trackingSink;
    ChangeState(measurement.IsScanning() ? kOcmmActiveScanning : kOcmmActiveTactile, &request);
  });
}

void MOcmmCommunication::StopMeasurement() {
  RunRequest(_T("CommandStopMeasurement"), [&] {
    // Does nothing in the other states, so it may be called without knowing whether a measurement
    // runs.
    if (m_state == kOcmmActiveTactile || m_state == kOcmmActiveScanning) {
      ChangeState(kOcmmInactive, nullptr);
    }
  });
}

void MOcmmCommunication::Fail() {
  RunRequest(_T("CommandFail"), [&] { ChangeState(kOcmmError, nullptr); });
}

// Called directly and not through RunRequest, where it would have to wait for the very commands it
// is meant to abort.
void MOcmmCommunication::AbortCommands() { m_processor->Abort(); }

// --- State changes ---

void MOcmmCommunication::ChangeState(int target, const Request* request) {
  FLOW_METHOD_VALUES(MOcmmCommunication, "ChangeState", m_state.load(), target, this);
  // The work for the change runs first and m_state is set afterwards, so a routine that throws
  // leaves the old state in place. A change to the current state does no work, except that an
  // active state starts again and the error state disables the toolbar again.
  const int current = m_state;
  const auto forbidden = [&] {
    MError error(_T("MOcmmCommunicationState"), _T("TransitionTo"), _T("Forbidden"));
    error.AddParameter(_T("from"), MString(OcmmCommunicationStateName(current)));
    error.AddParameter(_T("to"), MString(OcmmCommunicationStateName(target)));
    ThrowException(MException(error));
  };
  const bool active = current == kOcmmActiveTactile || current == kOcmmActiveScanning;
  switch (target) {
    case kOcmmDisconnected:
      if (current == kOcmmInactive || current == kOcmmError) {
        DisconnectFromHardware();
      } else if (active) {
        forbidden();
      }
      break;
    case kOcmmInactive:
      if (current == kOcmmDisconnected || current == kOcmmError) {
        // The request is set here: Connect supplies one, and StopMeasurement, which passes null,
        // asks for this state from an active one and so takes the other branch.
        ConnectToHardware(*request);
      } else if (active) {
        StopMeasurementWork();
      }
      break;
    case kOcmmActiveTactile:
    case kOcmmActiveScanning:
      if (current == kOcmmInactive || current == target) {
        StartMeasurementWork(*request);
      } else {
        forbidden();
      }
      break;
    case kOcmmError:
      if (active) {
        // A failing stop must not keep the object out of the error state.
        try {
          StopMeasurementWork();
        } catch (const MException&) {
          FLOW_DISMISSED();
        }
      }
      break;
    default:
      forbidden();
  }
  if (target != current) {
    m_state = target;
    FLOW_STATE_CHANGE(target);
  }
  // Done after the state is stored and with failures dismissed, because the connection may be the
  // very thing that broke.
  if (target == kOcmmError) {
    try {
      DisableServerToolbar();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  }
}

// --- Work routines ---

void MOcmmCommunication::ConnectToHardware(const Request& request) {
  FLOW_METHOD(MOcmmCommunication, "ConnectToHardware");
  if (!request.consumer) FLOW_THROW_ERROR("MissingDeviceEventConsumer");
  // Stored before any event is handled, so changes seen while connecting already reach the new
  // consumer.
  m_consumer = request.consumer;
  const MOcmmStaticSettings& settings = *request.staticSettings;
  // The document to give the server: the copy kept, else the settings file; without either the
  // server's own document serves.
  std::unique_ptr<ORBISSettings> working;
  // A kept copy exists after an error, since DisconnectFromHardware is what drops it. It is newer
  // than the file and therefore preferred.
  if (m_settings) {
    working = std::make_unique<ORBISSettings>(*m_settings);
  } else {
    const MString path = MOcmmStaticSettings::GetOrbisSettingsFilePath();
    if (FileExists(path)) {
      working = std::make_unique<ORBISSettings>();
      KArchiveXML archive(platform::MapPath(Narrow(path)));
      if (archive.Open(true) != 0) RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("Open"));
      if (working->ReadSettings(archive) != 0) {
        RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("Read"));
      }
      archive.Close();
      m_inactive.ConfigureOrbisSettings(nullptr, *working);
    }
  }
  if (!m_connection->IsConnected()) {
    // After an error the connection or the program may still be there and is then used again.
    if (!m_program.IsRunning()) m_program.LookUpAndStart(settings.GetOrbisCommandLineWords());
    ConnectToOrBis(settings.GetOrbisIPAddress(), settings.GetConnectionTimeoutMs());
  }
  // A stable server state.
  KStopwatch waited;
  // Waits for server state 2. State 1 is answered with a stop and state 7 with a resume, anything
  // above 7 is an error, and the rest is waited for. The state was read before the action, so a
  // further round has to confirm its effect.
  for (bool done = false; !done;) {
    if (m_connection->HandleEvents() != 0) {
      RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("HandleEvents"));
    }
    const int state = m_connection->GetState();
    if (state > 7) RaiseState(_T("ConnectToHardware"), _T("UnexpectedOrbisState"), _T("state"), state);
    if (state == 1 && m_connection->StopMeasurement() != 0) {
      RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("StopMeasurement"));
    }
    if (state == 7 && m_connection->Resume() != 0) {
      RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("Resume"));
    }
    done = state == 2;
    if (m_hardwareChanged) HandleEvents();
    if (!done) {
      if (waited.ElapsedMs() >= kStateWaitMs) {
        RaiseState(_T("ConnectToHardware"), _T("StableStateTimeout"), _T("state"), state);
      }
      Pause(100);
    }
  }
  // The server's document, reconciled with ours, goes back to it.
  ORBISSettings document = FetchSettings();
  if (working) {
    KCameraSetup& ours = working->GetCameraSetup();
    KCameraSetup& theirs = document.GetCameraSetup();
    // The server knows which cameras are attached, so its setup wins when it has cameras and the
    // counts differ, or when both have one camera with different serial numbers. With none on the
    // server ours stays. For example, two there and one here takes theirs.
    if (theirs.GetCount() != 0 && theirs.GetCount() != ours.GetCount()) {
      ours.Assign(theirs);
    } else if (theirs.GetCount() == 1 && ours.GetCount() == 1 &&
               theirs.GetSelectedCameraSettings().GetCameraSerialNumber() !=
                   ours.GetSelectedCameraSettings().GetCameraSerialNumber()) {
      ours.Assign(theirs);
    }
    // The probe selection is taken from the server before the whole document is overwritten with
    // ours; in the other order the server's selection would be lost.
    working->GetProbeSelection().Assign(document.GetProbeSelection());
    document.Assign(*working);
  } else {
    m_inactive.ConfigureOrbisSettings(nullptr, document);
  }
  // Fills m_settings before the loop below, where HandleEvents raises NoSettings if a hardware
  // change finds none.
  OnSettingsChange(&document);
  SendSettings(document);
  // Until 250 ms pass without a hardware change.
  KStopwatch quiet;
  // Each change starts the 250 ms anew. Without one the loop makes about three passes, near 0, 100
  // and 200 ms.
  while (quiet.ElapsedMs() < 250) {
    if (m_connection->HandleEvents() != 0) {
      RaiseK(kCommunicationClass, _T("ConnectToHardware"), _T("HandleEvents"));
    }
    if (m_hardwareChanged) {
      HandleEvents();
      quiet.Restart();
    }
    Pause(100);
  }
}

void MOcmmCommunication::ConnectToOrBis(const MString& address, ULONG timeoutMs) {
  FLOW_METHOD(MOcmmCommunication, "ConnectToOrBis");
  // One deadline: an "already connected", settings-updating or failed server does not extend it.
  KStopwatch watch;
  std::optional<MException> last;
  // The pause precedes each attempt, the first included. If attempts take no time, a timeout of
  // 250 ms gives three, near 100, 200 and 300 ms; a timeout of 0 gives none and ends in the plain
  // error below.
  while (watch.ElapsedMs() < timeoutMs) {
    Pause(100);
    if (m_connection->Connect(Narrow(address)) == 0) return;
    last = KChain();
  }
  // The chain of the last attempt is reported, as each failure overwrites the one before.
  if (last) ThrowCascadedError(*last, kCommunicationClass, _T("ConnectToOrBis"), _T(""));
  ThrowError(kCommunicationClass, _T("ConnectToOrBis"), _T(""));
}

void MOcmmCommunication::DisconnectFromHardware() {
  FLOW_METHOD(MOcmmCommunication, "DisconnectFromHardware");
  // The link is closed before the program behind it is stopped. The settings are written next, and
  // a failure there raises before the caches are dropped, so m_settings is still available to
  // another attempt.
  if (m_connection->IsConnected() && m_connection->Disconnect() != 0) {
    RaiseK(kCommunicationClass, _T("DisconnectFromHardware"), _T("Disconnect"));
  }
  m_program.Stop();
  if (m_settings) {
    const std::string path = platform::MapPath(Narrow(MOcmmStaticSettings::GetOrbisSettingsFilePath()));
    std::error_code ignored;  // a missing folder is made; a failure shows at Open
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    KArchiveXML archive(path);
    if (archive.Open(false) != 0) {
      RaiseK(kCommunicationClass, _T("DisconnectFromHardware"), _T("Open"));
    }
    // A failing Close counts as a failed write.
    if (m_settings->WriteSettings(archive) != 0 || archive.Close() != 0) {
      RaiseK(kCommunicationClass, _T("DisconnectFromHardware"), _T("Write"));
    }
  }
  // With no copy kept, the next connection reads the settings file again.
  m_settings.reset();
  m_hardware.reset();
  m_hardwareChanged = false;
}

void MOcmmCommunication::RemoveHandlers() {
  // The connection holds plain pointers to the handlers, so they are unregistered before they are
  // destroyed. Cycle kind 2 is tracking and 0 is the trigger.
  if (m_trackingHandler) m_connection->UnregisterCycleHandler(2, m_trackingHandler.get());
  if (m_triggerHandler) m_connection->UnregisterCycleHandler(0, m_triggerHandler.get());
  m_trackingHandler.reset();
  m_triggerHandler.reset();
}

void MOcmmCommunication::StartMeasurementWork(const Request& request) {
  FLOW_METHOD(MOcmmCommunication, "StartMeasurement");
  const MOcmmMeasurementSettings& measurement = *request.measurement;
  IOrbisSettingsConfigurator& configurator =
      measurement.IsScanning() ? static_cast<IOrbisSettingsConfigurator&>(m_activeScanning)
                               : m_activeTactile;
  // A restart in the same state still has the handlers of the previous run.
  RemoveHandlers();
  ICycleSinkSamplingTool* trigger = request.triggerConsumer;
  if (measurement.IsScanning()) {
    if (trigger) m_triggerHandler = std::make_unique<MOcmmCommunicationCycleHandlerMount>(trigger);
    if (request.trackingSink) {
      m_trackingHandler = std::make_unique<MOcmmCommunicationCycleHandlerMount>(request.trackingSink);
    }
  } else {
    double radius = 0.0;
    DWORD status = 0;
    GetTipRadius(radius, status);
    if (trigger) m_triggerHandler = std::make_unique<MOcmmCommunicationCycleHandlerTool>(trigger);
    if (request.trackingSink) {
      m_trackingHandler = std::make_unique<MOcmmCommunicationCycleHandlerTool>(request.trackingSink);
    }
    // Tactile handlers need the tip from the first cycle on. OnHardwareConfigChange passes on
    // later changes, but a tip that is already mounted would not be announced again.
    for (auto* handler : {m_triggerHandler.get(), m_trackingHandler.get()}) {
      if (handler) handler->OnTipChange(radius, status);
    }
  }
  try {
    if (m_triggerHandler && m_connection->RegisterCycleHandler(0, m_triggerHandler.get()) != 0) {
      RaiseK(kCommunicationClass, _T("StartMeasurement"), _T("RegisterTriggerCycleHandler"));
    }
    if (m_trackingHandler && m_connection->RegisterCycleHandler(2, m_trackingHandler.get()) != 0) {
      RaiseK(kCommunicationClass, _T("StartMeasurement"), _T("RegisterTrackingCycleHandler"));
    }
    KStopwatch waited;
    // Each round handles events and then reads the server state. States 1 and 2 without a pending
    // hardware change lead to the start, 3 to 6 are waited out, 7 and anything else raise.
    // kStateWaitMs bounds the whole loop, retries included.
    for (;;) {
      if (waited.ElapsedMs() >= kStateWaitMs) FLOW_THROW_ERROR("StartTimeout");
      HandleEvents();
      const int state = m_connection->GetState();
      if ((state == 1 || state == 2) && !m_hardwareChanged) {
        if (m_settings) {
          // The configurator works on a copy, and its result decides whether anything is sent. If
          // so, the copy is laid over a freshly fetched document, which is cached and sent.
          ORBISSettings working(*m_settings);
          if (configurator.ConfigureOrbisSettings(&measurement, working)) {
            ORBISSettings document = FetchSettings();
            document.Assign(working);
            OnSettingsChange(&document);
            SendSettings(document);
          }
        }
        HandleEvents();
        // A tactile probe whose model the settings do not carry waits until its tip is reported.
        bool wait = false;
        if (m_settings) {
          KProbeSelection& selection = m_settings->GetProbeSelection();
          // Waiting applies to probe type 0 with models location 1, and ends once a serial number
          // is selected and the hardware reports a tip number. If either is missing the loop goes
          // round again.
          wait = selection.GetActiveProbeType() == 0 && selection.GetProbeModelsLocation(0) == 1 &&
                 !(!selection.GetSelectedHalcySerialNumber().empty() && m_hardware &&
                   m_hardware->GetActiveProbeTipNumber() != kNoTip);
        }
        // In state 1 the server is measuring already, so the new settings and handlers are enough
        // and no start is sent, even if wait is set.
        if (state == 1) return;
        if (wait) {
          Pause(50);
          continue;
        }
        if (m_connection->StartMeasurement() == 0) return;
        // The server may have left state 2 since it was read above. That case is tried again;
        // other failures are raised.
        if (KRootCode() != kWrongServerState) {
          RaiseK(kCommunicationClass, _T("StartMeasurement"), _T("StartMeasurement"));
        }
        Pause(100);
      } else if (state >= 1 && state <= 6) {
        Pause(50);
      } else if (state == 7) {
        FLOW_THROW_ERROR("SecondaryError");
      } else {
        RaiseState(_T("StartMeasurement"), _T("UnexpectedOrbisState"), _T("orbisState"), state);
      }
    }
  } catch (const MException&) {
    try {
      // Undoes a start that got part of the way, handlers included. If this fails too, the first
      // error is still the one the caller sees.
      StopMeasurementWork();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    throw;
  }
}

void MOcmmCommunication::StopMeasurementWork() {
  FLOW_METHOD(MOcmmCommunication, "StopMeasurement");
  // The handlers go first, so the consumers get no more cycles while the server is still stopping.
  RemoveHandlers();
  KStopwatch waited;
  for (bool stopped = false; !stopped;) {
    if (waited.ElapsedMs() >= kStateWaitMs) FLOW_THROW_ERROR("StopTimeout");
    HandleEvents();
    const int state = m_connection->GetState();
    if (state < 1 || state > 7) {
      RaiseState(_T("StopMeasurement"), _T("UnexpectedOrbisState"), _T("orbisState"), state);
    }
    if (state == 7) FLOW_THROW_ERROR("SecondaryError");
    // The stop is sent in state 2 as well as in state 1. An answer of kStopNotYet leads to another
    // round after 50 ms, within kStateWaitMs.
    if (state == 1 || state == 2) {
      if (m_connection->StopMeasurement() == 0) {
        stopped = true;
      } else if (KRootCode() != kStopNotYet) {
        RaiseK(kCommunicationClass, _T("StopMeasurement"), _T("StopMeasurement"));
      }
    }
    if (!stopped) Pause(50);
  }
  // Once stopped, the server gets the settings for the inactive state, and the cached copy is
  // brought in line with them.
  ORBISSettings document = FetchSettings();
  m_inactive.ConfigureOrbisSettings(nullptr, document);
  OnSettingsChange(&document);
  SendSettings(document);
}

void MOcmmCommunication::DisableServerToolbar() {
  FLOW_METHOD(MOcmmCommunication, "DisableServerToolbar");
  if (!m_connection->IsConnected()) FLOW_THROW_ERROR("NotConnected");
  // Settings travel as a whole document, so the current one is fetched to change a single flag in
  // it.
  ORBISSettings document = FetchSettings();
  document.GetToolbarConfiguration().SetEnableToolbar(false);
  SendSettings(document);
}

ORBISSettings MOcmmCommunication::FetchSettings() {
  FLOW_METHOD(MOrbisSettingsHandle, "MOrbisSettingsHandle");
  ORBISSettings document;
  KStopwatch waited;
  for (;;) {
    // This pumps the connection directly and not through our own HandleEvents, so the server state
    // can move on without starting the reconciliation, which would ask for the settings itself.
    if (m_connection->HandleEvents() != 0) RaiseK(_T("MOrbisSettingsHandle"), _T("MOrbisSettingsHandle"), _T("GetSettings"));
    if (m_connection->GetSettings(document) == 0) return document;
    const int state = m_connection->GetState();
    // Another attempt needs all of these: the busy code, a server state from 3 to 6 and time left.
    // Otherwise the error of GetSettings is raised.
    if (KRootCode() != kServerBusy || state < 3 || state > 6 || waited.ElapsedMs() >= kStateWaitMs) {
      RaiseK(_T("MOrbisSettingsHandle"), _T("MOrbisSettingsHandle"), _T("GetSettings"));
    }
    Pause(100);
  }
}

// The work routines send through the synchronous call, while HandleEvents, which also runs when
// idle, uses SetSettings.
void MOcmmCommunication::SendSettings(const ORBISSettings& document) {
  if (m_connection->SetSettingsSynchronously(document) != 0) {
    RaiseK(_T("MOrbisSettingsHandle"), _T("Release"), _T("SetSettings"));
  }
}

// --- Events ---

void MOcmmCommunication::OnIdle() {
  // The inner block adds the idle context to the error and the outer one reports it, so an
  // MException from event handling does not reach the processor.
  try {
    try {
      HandleEvents();
    } catch (const MException& error) {
      ThrowCascadedError(error, kCommunicationClass, _T("OnIdle"), _T("HandleEvents"));
    }
  } catch (const MException& error) {
    OnBenignAsynchronousError(error);
  }
}

void MOcmmCommunication::HandleEvents() {
  FLOW_METHOD(MOcmmCommunication, "HandleEvents");
  if (!m_connection->IsConnected()) return;
  if (m_connection->HandleEvents() != 0) {
    RaiseK(kCommunicationClass, _T("HandleEvents"), _T("HandleEvents"));
  }
  // The connection's callback just sets the flag; the reconciliation below runs here, outside that
  // callback.
  if (!m_hardwareChanged || !m_hardware) return;
  if (!m_settings) FLOW_THROW_ERROR("NoSettings");
  // A rate of 1 Hz or less is not taken over, and the two cached figures keep their last values.
  if (m_hardware->GetMaxScanningRateInHz() > 1.0) {
    m_maxScanningFrequency = m_hardware->GetMaxScanningRateInHz();
    m_totalNumberOfLeds = static_cast<int>(m_hardware->GetTotalNumberOfLeds());
  }
  bool changed = false;
  bool alwaysReuse = m_settings->GetHalcy().GetAlwaysReuse();
  const int tip = m_hardware->GetActiveProbeTipNumber();
  // Losing a tip that was there before turns the reuse setting off and forces a send even if the
  // cameras are unchanged. With no tip before either, nothing happens.
  if (tip == kNoTip && m_lastTipNumber != kNoTip) {
    alwaysReuse = false;
    changed = true;
  }
  m_lastTipNumber = tip;
  // A copy, so m_settings stays untouched until the server has accepted the new document.
  KCameraSetup setup = m_settings->GetCameraSetup();
  m_hardware->UpdateCameraSetup(setup, changed);
  m_hardware->SelectFirstAvailableCamera(setup, changed);
  if (changed) {
    ORBISSettings document;
    if (m_connection->GetSettings(document) != 0) {
      // m_hardwareChanged is still set at this point, which is what brings the next call back
      // here.
      if (KRootCode() == kServerBusy) return;  // the next idle call tries again
      RaiseK(kCommunicationClass, _T("HandleEvents"), _T("GetSettings"));
    }
    // The result is of no interest this time: the document is sent in any case.
    bool again = false;
    m_hardware->UpdateCameraSetup(setup, again);
    m_hardware->SelectFirstAvailableCamera(setup, again);
    document.SetCameraSetup(setup);
    document.GetHalcy().SetAlwaysReuse(alwaysReuse);
    // Cleared before the call, so that a hardware change arriving during it sets the flag again
    // and is not lost. A failed send restores the flag.
    m_hardwareChanged = false;
    if (m_connection->SetSettings(document) != 0) {
      m_hardwareChanged = true;
      RaiseK(kCommunicationClass, _T("HandleEvents"), _T("SetSettings"));
    }
    OnSettingsChange(&document);
  } else {
    m_hardwareChanged = false;
  }
  MOcmmDeviceProperties properties;
  GetDeviceProperties(properties);
  // The consumer hears of each hardware change handled to this point, also when no settings had to
  // be sent.
  if (m_consumer) m_consumer->OnDeviceChangeEvent(properties);
}

void MOcmmCommunication::OnHardwareConfigChange(OrBisHardwareConfiguration* configuration) {
  if (!configuration) return;
  if (!m_hardware) m_hardware = std::make_unique<OrBisHardwareConfiguration>();
  // The configuration is copied because the argument belongs to the caller; the comparison avoids
  // assigning the object to itself.
  if (m_hardware.get() != configuration) *m_hardware = *configuration;
  double radius = 0.0;
  DWORD status = 0;
  GetTipRadius(radius, status);
  // The new tip goes to the handlers at once, so the following cycles use it. Everything that has
  // to talk to the server waits for HandleEvents.
  for (auto* handler : {m_triggerHandler.get(), m_trackingHandler.get()}) {
    if (handler) handler->OnTipChange(radius, status);
  }
  m_hardwareChanged = true;
}

void MOcmmCommunication::OnSettingsChange(ORBISSettings* settings) {
  if (!settings) return;
  if (!m_settings) m_settings = std::make_unique<ORBISSettings>();
  // Also called by the work routines with their own documents, to keep the cache equal to what
  // they send.
  if (m_settings.get() != settings) m_settings->Assign(*settings);
}

void MOcmmCommunication::OnOrbisError() { OnBenignAsynchronousError(KChain()); }

bool MOcmmCommunication::MapButton(int index, bool scanner, BYTE& button, ButtonEvent& event) {
  if (index < 0 || index > 27) return false;
  static constexpr BYTE kTactile[4] = {1, 0, 3, 2};
  static constexpr BYTE kScanner[4] = {3, 2, 1, 0};
  // The 28 indices form four bands, 0 to 3, 4 to 19, 20 to 23 and 24 to 27, and the event is the
  // index modulo 4. Index 21 lies in band 2 with event 1, which is button 3 on a tactile probe and
  // button 1 on a scanner.
  const int band = index < 4 ? 0 : index < 20 ? 1 : index < 24 ? 2 : 3;
  button = scanner ? kScanner[band] : kTactile[band];
  event = static_cast<ButtonEvent>(index % 4);
  return true;
}

void MOcmmCommunication::OnButtonEvent(int index) {
  FLOW_METHOD_VALUES(MOcmmCommunication, "OnButtonEvent", index, 0, this);
  if (index < 0 || index > 27) {
    FlowLogError(RootError, _T("ButtonOutOfRange"), __LINE__, flowScope_);
    return;
  }
  bool scanner = false;
  // The active probe decides how the index is read. Without one, the mode kept in m_buttonMode
  // does.
  if (m_hardware && m_hardware->ActiveProbeIsVexscanProbe()) {
    scanner = true;
  } else if (m_hardware && m_hardware->ActiveProbeIsHalcy()) {
    scanner = false;
  } else {
    // 3 means not yet decided. The choice is made once from the connected probes, with tactile
    // first and also as the fallback; later it changes by the button events below.
    if (m_buttonMode == 3) {
      m_buttonMode = m_hardware && m_hardware->GetNumberOfConnectedHalcys() > 0 ? 0
                     : m_hardware && m_hardware->GetNumberOfConnectedVexscanProbes() > 0 ? 1
                                                                                         : 0;
    }
    // In tactile mode the first two events of band 2 are swallowed, and the second, 21, switches
    // to scanner mode. Events after it are passed on under the new mapping. Scanner mode does the
    // same with 0 and 1 to go back.
    if (m_buttonMode == 0) {
      if (index == 20) return;
      if (index == 21) {
        m_buttonMode = 1;
        return;
      }
    } else {
      if (index == 0) return;
      if (index == 1) {
        m_buttonMode = 0;
        return;
      }
    }
    scanner = m_buttonMode == 1;
  }
  BYTE button = 0;
  ButtonEvent event = ButtonEvent_Down;
  // The range was checked at the top, so the result needs no look.
  MapButton(index, scanner, button, event);
  if (m_consumer) m_consumer->OnButtonEvent(button, event);
}

void MOcmmCommunication::OnBenignAsynchronousError(const MException& error) {
  // The error is reported before the change of state is queued, so it gets out even if the
  // processor has stopped.
  m_recoverableErrorHandler->OnBenignAsynchronousError(error);
  try {
    m_processor->ExecuteAsynchronously(std::make_unique<MOcmmCommunicationCommandAsynchronousFail>(
        nullptr, [this] { ChangeState(kOcmmError, nullptr); }));
  } catch (const MException&) {  // the processor has stopped
  }
}

void MOcmmCommunication::OnSpontaneousError(const MException& error) {
  try {
    // A failing abort must not keep the error itself from the thread's handler.
    m_processor->Abort();
  } catch (const MException&) {
  }
  m_threadErrorHandler->OnSpontaneousError(error);
}

void MOcmmCommunication::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // Nothing may be thrown from here, as the process is already dealing with an unhandled
  // exception.
  try {
    OnSpontaneousError(MException(MError(kCommunicationClass, _T("OnUnhandledException"), _T(""))));
    m_threadErrorHandler->OnUnhandledException(exception);
  } catch (const MException&) {
  }
}

// --- Device properties ---

void MOcmmCommunication::ClearDeviceProperties(MOcmmDeviceProperties& properties) {
  properties.ActiveProbeSerial.Empty();
  properties.ConnectedVexscanProbeSerial.Empty();
  properties.ConnectedHalcySerial.Empty();
  properties.ORBISversion.Empty();
  properties.HalcyTipNumber = kNoTip;
  properties.HalcyTipRadius = std::numeric_limits<double>::quiet_NaN();
  // A status of its own tells cleared properties from a probe without a tip.
  properties.HalcyTipStatus = kTipCleared;
  if (m_program.GetBuildNumber().GetLength() > 0) properties.ORBISversion = m_program.GetBuildNumber();
  properties.NumberOfLEDs = 0;
  properties.MaxScanningFrequency = 0.0;
}

void MOcmmCommunication::GetDeviceProperties(MOcmmDeviceProperties& properties) {
  // Without a hardware report the cleared values are the answer.
  ClearDeviceProperties(properties);
  if (!m_hardware) return;
  const std::string active = m_hardware->GetActiveProbeSerialNumber();
  const int halcys = m_hardware->GetNumberOfConnectedHalcys();
  const int scanners = m_hardware->GetNumberOfConnectedVexscanProbes();
  if (active.empty() && halcys == 0 && scanners == 0) {
    ClearDeviceProperties(properties);
    // This field then holds a message and not a serial number, so consumers must not use it as a
    // key.
    properties.ActiveProbeSerial = _T("No probe connected.");
    return;
  }
  properties.ActiveProbeSerial = Wide(active);
  if (scanners > 0) {
    properties.ConnectedVexscanProbeSerial = Wide(m_hardware->GetConnectedVexscanProbeList()[0]);
    // With no active probe the first connected one is named. Scanners are looked at first, so with
    // both kinds connected the scanner is shown.
    if (properties.ActiveProbeSerial.GetLength() == 0) {
      properties.ActiveProbeSerial = properties.ConnectedVexscanProbeSerial;
    }
    // Set for a connected scanner; with tactile probes alone it stays 0.
    properties.MaxScanningFrequency = m_hardware->GetMaxScanningRateInHz();
  }
  if (halcys > 0) {
    properties.ConnectedHalcySerial = Wide(m_hardware->GetConnectedHalcyList()[0]);
    if (properties.ActiveProbeSerial.GetLength() == 0) {
      properties.ActiveProbeSerial = properties.ConnectedHalcySerial;
    }
    double radius = 0.0;
    DWORD status = 0;
    GetTipRadius(radius, status);
    properties.HalcyTipRadius = radius;
    properties.HalcyTipStatus = status;
    properties.HalcyTipNumber = m_hardware->GetActiveProbeTipNumber();
  }
  for (const std::string& camera : m_hardware->GetConnectedCameraSerialNumbers()) {
    // Each serial number is followed by a space, the last one too.
    properties.ConnectedCameras += Wide(camera + " ");
  }
  properties.NumberOfLEDs = static_cast<LONG>(m_hardware->GetTotalNumberOfLeds());
  if (m_program.GetBuildNumber().GetLength() > 0) properties.ORBISversion = m_program.GetBuildNumber();
}

void MOcmmCommunication::GetTipRadius(double& radius, DWORD& status) {
  // Starts from NaN, so a radius that is not known spoils a calculation visibly instead of passing
  // for 0.
  radius = std::numeric_limits<double>::quiet_NaN();
  status = kTipRadiusNone;
  if (!m_hardware || m_hardware->GetNumberOfConnectedHalcys() == 0) return;
  if (m_hardware->GetActiveProbeTipNumber() == kNoTip) return;
  const double tip = m_hardware->GetActiveProbeTipRadius();
  // The hardware report uses exactly -1 for a radius it does not know. The tip itself exists in
  // this case, hence the separate status.
  if (tip == -1.0) {
    status = kTipNotReported;
    return;
  }
  radius = tip;
  status = 0;
}
