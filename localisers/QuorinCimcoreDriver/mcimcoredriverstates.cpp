/*
 * Switches gesture reporting and tool selection as the driver changes state, and runs the
 * acquisition thread of the two states that have one. Idle and Running build their thread in the
 * constructor, initialise and start it in OnStateEntry from the settings the driver holds at that
 * moment, and stop it in OnStateExit. The other states own no thread and only touch the buttons.
 * Running also makes its entry wait on an event shared with its thread, so entry succeeds only
 * once that event is set.
 */
#include "localisers/QuorinCimcoreDriver/mcimcoredriverstates.h"

#include "framework/core/merror.h"
#include "framework/core/tracing.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/time/last_error.h"

FLOW_CLASS(MCimcoreDriverStateDisconnected);
FLOW_CLASS(MCimcoreDriverStateIdle);
FLOW_CLASS(MCimcoreDriverStateRunning);
FLOW_CLASS(MCimcoreDriverStateError);

void MCimcoreDriverStateDisconnected::OnStateEntry() {
  FLOW_METHOD(MCimcoreDriverStateDisconnected, "OnStateEntry");
  Buttons().SetEnabled(false);
}

MCimcoreDriverStateIdle::MCimcoreDriverStateIdle(MCimcoreDriver* driver)
    : MDeviceDriverStateIdle(driver),
      MCimcoreDriverState(driver),
      m_thread(std::make_unique<MCimcoreAcquisitionThread>(driver, driver, &driver->Buttons(),
                                                           driver, nullptr)) {}

// Ends the thread even when OnStateExit never ran before the state is destroyed.
MCimcoreDriverStateIdle::~MCimcoreDriverStateIdle() { m_thread->ForceStop(); }

void MCimcoreDriverStateIdle::OnStateEntry() {
  FLOW_METHOD(MCimcoreDriverStateIdle, "OnStateEntry");
  Buttons().SetEnabled(true);
  Cimcore().SetToolSelectionEnabled(true);
  const MCimcoreConnectionSettings* connection = Cimcore().ConnectionSettings();
  // The driver hands out null while it holds no connection settings, so this check must precede
  // the dereference below.
  if (!connection) FLOW_THROW_ERROR("NoConnectionSettings");
  // Following the arm needs neither a cycle consumer nor a ready event, hence null here and in the
  // constructor.
  m_thread->Initialise(*connection, MCimcoreMeasurementSettings(false, false), nullptr);
  m_thread->Start();
}

void MCimcoreDriverStateIdle::OnStateExit() {
  FLOW_METHOD(MCimcoreDriverStateIdle, "OnStateExit");
  m_thread->Stop();
}

void MCimcoreDriverStateBusy::OnStateEntry() { Buttons().SetEnabled(false); }

MCimcoreDriverStateRunning::MCimcoreDriverStateRunning(MCimcoreDriver* driver)
    : MDeviceDriverStateRunning(driver), MCimcoreDriverState(driver) {
  FLOW_METHOD(MCimcoreDriverStateRunning, "MCimcoreDriverStateRunning");
  // Manual reset, initially unsignalled: a signal that comes before OnStateEntry begins to wait is
  // kept.
  m_triggerReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_triggerReady) {
    MError error(_T("MCimcoreDriverStateRunning"), _T("MCimcoreDriverStateRunning"),
                 _T("CreateEvent"));
    error.AddParameter(_T("winErrorCode"), static_cast<ULONG>(GetLastError()));
    ThrowException(MException(error));
  }
  m_thread = std::make_unique<MCimcoreAcquisitionThread>(driver, driver, &driver->Buttons(),
                                                         driver, m_triggerReady);
}

// The thread was given the raw event handle, so it must be gone before the handle is closed.
MCimcoreDriverStateRunning::~MCimcoreDriverStateRunning() {
  if (m_thread) m_thread->ForceStop();
  m_thread.reset();
  if (m_triggerReady) CloseHandle(m_triggerReady);
}

void MCimcoreDriverStateRunning::OnStateEntry() {
  FLOW_METHOD(MCimcoreDriverStateRunning, "OnStateEntry");
  Buttons().SetEnabled(true);
  const MCimcoreMeasurementSettings* measurement = Cimcore().MeasurementSettings();
  if (!measurement) FLOW_THROW_ERROR("NoMeasurementSettings");
  // Tool selection is off during a scanning measurement and on during any other.
  Cimcore().SetToolSelectionEnabled(!measurement->Scanning);
  const MCimcoreConnectionSettings* connection = Cimcore().ConnectionSettings();
  if (!connection) FLOW_THROW_ERROR("NoConnectionSettings");
  m_thread->Initialise(*connection, *measurement, Cimcore().CycleConsumer());
  m_thread->Start();
  // The thread must be started first. If this wait ends in an error, the thread is still started,
  // and OnStateExit or the destructor stops it.
  const DWORD result = WaitForSingleObject(m_triggerReady, kTriggerReadyTimeoutMs);
  if (result == WAIT_OBJECT_0) return;
  if (result == WAIT_TIMEOUT) FLOW_THROW_ERROR("TriggerReadyTimeout");
  if (result == WAIT_ABANDONED) FLOW_THROW_ERROR("Abandoned");
  // With the other three results handled, only a failed wait gets here.
  MError error(_T("MCimcoreDriverStateRunning"), _T("OnStateEntry"), _T("WaitFailed"));
  error.AddParameter(_T("winErrorCode"), static_cast<ULONG>(GetLastError()));
  ThrowException(MException(error));
}

void MCimcoreDriverStateRunning::OnStateExit() {
  FLOW_METHOD(MCimcoreDriverStateRunning, "OnStateExit");
  m_thread->Stop();
  // The thread ended its measurement already after a normal stop: the consumer is told again.
  if (ICycleConsumerSamplingTool* consumer = Cimcore().CycleConsumer()) {
    // An MException from the consumer must not keep the state from being left.
    try {
      consumer->OnMeasurementEnd();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  }
}

void MCimcoreDriverStateInterrupted::OnStateEntry() { Buttons().SetEnabled(false); }

void MCimcoreDriverStateError::OnStateEntry() {
  FLOW_METHOD(MCimcoreDriverStateError, "OnStateEntry");
  Buttons().SetEnabled(false);
}

// Restores the single events only; SetEnabled is left to the OnStateEntry of the state that
// follows.
void MCimcoreDriverStateError::OnStateExit() {
  FLOW_METHOD(MCimcoreDriverStateError, "OnStateExit");
  Buttons().EnableAllEvents(true);
}
