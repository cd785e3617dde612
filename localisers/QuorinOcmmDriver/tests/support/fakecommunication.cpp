/*
 * Stores what a request brings, notes the request in the journal and passes test events on to the
 * stored receivers. Requests that carry arguments save them under the lock and then call Record,
 * which may throw, so a refused request has still left its arguments and its entry behind.
 * Deliveries hold the same lock, so stopping waits for a delivery in progress and none reaches a
 * sink afterwards.
 */
#include "localisers/QuorinOcmmDriver/tests/support/fakecommunication.h"

#include "framework/core/merror.h"
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"

namespace ocmmtest {

FakeCommunication::Install::Install() {
  // The factory captures this object, so it has to be removed before the object goes; the
  // destructor does that.
  MOcmmDriver::SetCommunicationFactory([this](IThreadErrorHandler*, IRecoverableErrorHandler*) {
    auto made = std::make_unique<FakeCommunication>();
    // The pointer does not own the communication, which belongs to whoever called the factory and
    // can be used only as long as they keep it.
    m_last = made.get();
    return std::unique_ptr<IOcmmCommunication>(std::move(made));
  });
}

FakeCommunication::Install::~Install() { MOcmmDriver::SetCommunicationFactory(nullptr); }

void Journal::Add(const char* request) {
  std::lock_guard lock(m_lock);
  m_entries.push_back(request);
}

std::vector<std::string> Journal::Entries() {
  std::lock_guard lock(m_lock);
  return m_entries;
}

void FakeCommunication::Record(const char* request) {
  journal->Add(request);
  // The name compared is the journal's short one, such as "Start", not the method's.
  if (failing == request) ThrowError(_T("FakeCommunication"), _T("Request"), _T("Refused"));
}

void FakeCommunication::Connect(const MOcmmStaticSettings& staticSettings,
                                const MOcmmConnectionSettings&, IDeviceEventConsumer* consumer) {
  {
    std::lock_guard lock(m_lock);
    m_words = staticSettings.GetOrbisCommandLineWords();
    m_consumer = consumer;
  }
  Record("Connect");
}

void FakeCommunication::Disconnect() { Record("Disconnect"); }

void FakeCommunication::StartMeasurement(const MOcmmMeasurementSettings& settings,
                                         ICycleConsumerSamplingTool* triggerConsumer,
                                         ICycleSinkSamplingTool* trackingSink) {
  {
    std::lock_guard lock(m_lock);
    m_measurement = settings;
    m_trigger = triggerConsumer;
    m_tracking = trackingSink;
  }
  Record("Start");
}

void FakeCommunication::StopMeasurement() {
  {
    // The sinks are cleared before Record, so they are gone even when the stop is made to fail.
    std::lock_guard lock(m_lock);
    m_trigger = nullptr;
    m_tracking = nullptr;
  }
  Record("Stop");
}

void FakeCommunication::Fail() {
  {
    std::lock_guard lock(m_lock);
    m_trigger = nullptr;
    m_tracking = nullptr;
  }
  Record("Fail");
}

void FakeCommunication::AbortCommands() { Record("Abort"); }

std::vector<MString> FakeCommunication::Words() {
  std::lock_guard lock(m_lock);
  return m_words;
}

MOcmmMeasurementSettings FakeCommunication::Measurement() {
  std::lock_guard lock(m_lock);
  return m_measurement;
}

void FakeCommunication::DeliverTrigger(const MCycleSamplingTool& cycle) {
  // The receiver is called with the lock held and the mutex is not recursive, so it must not call
  // back into a method here that locks it.
  std::lock_guard lock(m_lock);
  if (m_trigger) m_trigger->OnCycleSamplingTool(cycle);
}

void FakeCommunication::DeliverTracking(const MCycleSamplingTool& cycle) {
  std::lock_guard lock(m_lock);
  if (m_tracking) m_tracking->OnCycleSamplingTool(cycle);
}

void FakeCommunication::DeliverButton(BYTE button, ButtonEvent event) {
  std::lock_guard lock(m_lock);
  if (m_consumer) m_consumer->OnButtonEvent(button, event);
}

void FakeCommunication::DeliverDevice(const MCommonDeviceProperties& properties) {
  std::lock_guard lock(m_lock);
  if (m_consumer) m_consumer->OnDeviceChangeEvent(properties);
}

}  // namespace ocmmtest
