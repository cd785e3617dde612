/*
 * Gives the driver framework's tests a driver and an event sender they can observe and steer. The
 * driver's state objects and device hooks append to one list of calls, so a test can check the
 * order of transitions and device work together. Each hook passes through Hook, which records,
 * then waits at the gate if asked, then fails if asked. The sender stores events under its mutex
 * and wakes WaitFor, while waits on conditions elsewhere go through Eventually.
 */
#include "framework/driverfw/tests/support/testdriver.h"

#include <thread>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "platform/testing/testwait.h"

namespace drivertest {

bool RecordingSender::SendButtonEvent(BYTE button, ButtonEvent event) {
  std::lock_guard lock(m_mutex);
  m_buttons.emplace_back(button, event);
  m_changed.notify_all();
  return true;
}

bool RecordingSender::SendError(const MException& error) {
  std::lock_guard lock(m_mutex);
  m_errors.push_back(error);
  m_changed.notify_all();
  return true;
}

// Counts the message even when the answer is false, so a test can see attempts that were reported
// as undelivered.
bool RecordingSender::SendStatusMessage(const MString&) {
  std::lock_guard lock(m_mutex);
  ++m_statusMessages;
  m_changed.notify_all();
  return m_delivered;
}

bool RecordingSender::SendStateChange(LocaliserState state) {
  std::lock_guard lock(m_mutex);
  m_states.push_back(state);
  m_changed.notify_all();
  return true;
}

void RecordingSender::SetDelivered(bool delivered) {
  std::lock_guard lock(m_mutex);
  m_delivered = delivered;
}

std::vector<LocaliserState> RecordingSender::States() {
  std::lock_guard lock(m_mutex);
  return m_states;
}

std::vector<MException> RecordingSender::Errors() {
  std::lock_guard lock(m_mutex);
  return m_errors;
}

std::vector<std::pair<BYTE, ButtonEvent>> RecordingSender::Buttons() {
  std::lock_guard lock(m_mutex);
  return m_buttons;
}

int RecordingSender::StatusMessages() {
  std::lock_guard lock(m_mutex);
  return m_statusMessages;
}

bool RecordingSender::WaitFor(const std::function<bool()>& pred) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, kWait, [&] {
    // The predicate runs without the lock because it may call States(), Errors() and the like,
    // which take the same non-recursive mutex. It must be locked again before returning, as
    // wait_for expects.
    lock.unlock();
    bool done = pred();
    lock.lock();
    return done;
  });
}

// The status message count and the delivered answer are kept, so compare StatusMessages() with an
// earlier reading after a Clear.
void RecordingSender::Clear() {
  std::lock_guard lock(m_mutex);
  m_states.clear();
  m_errors.clear();
  m_buttons.clear();
}

// There is no way to close the gate again: once open, each later Pass returns true at once.
void Gate::Open() {
  std::lock_guard lock(m_mutex);
  m_open = true;
  m_changed.notify_all();
}

bool Eventually(const std::function<bool()>& pred) { return testwait::Eventually(pred, kWait); }

bool Gate::Pass() {
  std::unique_lock lock(m_mutex);
  // Arrival is announced before the wait, so WaitForArrival returns while the hook is still held.
  // Both directions share one condition variable, which is why each side uses notify_all and its
  // own flag.
  m_arrived = true;
  m_changed.notify_all();
  return m_changed.wait_for(lock, kWait, [&] { return m_open; });
}

bool Gate::WaitForArrival() {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, kWait, [&] { return m_arrived; });
}

namespace {

// A framework state that records its entry and exit.
template <class Base>
class RecordingState : public Base {
 public:
  RecordingState(TestDriver* driver, const char* name) : Base(driver), m_name(name) {}
  void OnStateEntry() override { Owner()->Record(std::string("enter ") + m_name); }
  void OnStateExit() override { Owner()->Record(std::string("exit ") + m_name); }

 private:
  // The cast holds because the constructor accepts only a TestDriver as the owner.
  TestDriver* Owner() const { return static_cast<TestDriver*>(this->GetDriver()); }
  // Only the pointer is kept, so the name must outlive the state; the string literals passed in
  // this code do.
  const char* m_name;
};

// Measuring, which no framework class covers: left for Idle and Disconnected.
class MeasuringState : public RecordingState<MDeviceDriverStateBase> {
 public:
  explicit MeasuringState(TestDriver* driver) : RecordingState(driver, "Measuring") {}
  // Reached from any state, by tests that change to it directly.
  void AcceptTransition(MDeviceDriverState&, IStateChangeParameters*) override {}
  void TransitionToIdle(MDeviceDriverState&, IStateChangeParameters*) override { DisableDevice(); }
  void TransitionToDisconnected(MDeviceDriverState&, IStateChangeParameters*) override {
    DisconnectFromDevice();
  }
};

// Makes the detail text of a recorded call. Connection or measurement parameters give their
// settings text, null gives "-" and another type gives "?", so connecting with null parameters is
// recorded as "Connect -".
std::string Settings(IStateChangeParameters* parameters) {
  if (auto* connection = dynamic_cast<MDeviceDriverConnectionParameters*>(parameters)) {
    return testtext::Utf8(connection->GetSettings());
  }
  if (auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters)) {
    return testtext::Utf8(measurement->GetSettings());
  }
  return parameters ? "?" : "-";
}

}  // namespace

TestDriver::TestDriver(IDeviceDriverEventSender* sender, IUnknown* identity,
                       IThreadErrorHandler* finalHandler, DWORD statusIntervalMs)
    : MDeviceDriver(sender, identity, finalHandler, statusIntervalMs) {
  using S = DeviceDriverState;
  SetStateObject(S::Disconnected, std::make_unique<RecordingState<MDeviceDriverStateDisconnected>>(
                                      this, "Disconnected"));
  SetStateObject(S::Idle, std::make_unique<RecordingState<MDeviceDriverStateIdle>>(this, "Idle"));
  SetStateObject(S::Busy, std::make_unique<RecordingState<MDeviceDriverStateBusy>>(this, "Busy"));
  SetStateObject(S::Ready,
                 std::make_unique<RecordingState<MDeviceDriverStateRunning>>(this, "Ready"));
  SetStateObject(S::Interrupted, std::make_unique<RecordingState<MDeviceDriverStateInterrupted>>(
                                     this, "Interrupted"));
  SetStateObject(S::Measuring, std::make_unique<MeasuringState>(this));
  SetStateObject(S::Error,
                 std::make_unique<RecordingState<MDeviceDriverStateError>>(this, "Error"));
}

// Shutdown has to run here, while this class's members exist and virtual calls still reach its
// hooks. In the base destructor both would be gone.
TestDriver::~TestDriver() { Shutdown(true); }

void TestDriver::CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& made,
                                     IUnknown* clientConsumer) {
  // Without a client consumer, made is left as the caller passed it.
  if (!clientConsumer) return;
  clientConsumer->AddRef();  // the wrapper takes over a reference
  made = std::make_unique<MCycleConsumerSamplingToolWrapper>(clientConsumer);
}

std::unique_ptr<MCommonDriverProperties> TestDriver::GetDriverProperties() {
  auto properties = std::make_unique<MCommonDriverProperties>();
  properties->description = testtext::T("Test driver");
  properties->driverVersion = testtext::T("1.2.0.7");
  properties->supportedDevices.Add(testtext::T("Arm (6)"));
  return properties;
}

std::unique_ptr<MCommonDeviceProperties> TestDriver::GetDeviceProperties() {
  auto properties = std::make_unique<MCommonDeviceProperties>();
  properties->type = testtext::T("Arm");
  return properties;
}

MCycleSamplingTool TestDriver::GetCurrentSample() {
  std::lock_guard lock(m_mutex);
  return m_sample;
}

void TestDriver::SetCurrentSample(const MCycleSamplingTool& sample) {
  std::lock_guard lock(m_mutex);
  m_sample = sample;
}

std::vector<std::string> TestDriver::Calls() {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

void TestDriver::ClearCalls() {
  std::lock_guard lock(m_mutex);
  m_calls.clear();
}

void TestDriver::Record(const std::string& call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(call);
}

// The order matters to tests: the call is already in Calls() while the hook waits at the gate, and
// a hook that fails is recorded too. Names are compared without the detail, so failing = "Connect"
// also matches a call recorded as "Connect abc". A gate not opened within kWait ends in a Closed
// error instead of a hang.
void TestDriver::Hook(const std::string& name, const std::string& detail) {
  Record(detail.empty() ? name : name + " " + detail);
  if (gated == name && !gate.Pass())
    throw MException(MError(_T("TestDriver"), _T("Gate"), _T("Closed")));
  if (failing == name) {
    const MString method = testtext::T(name);
    throw MException(MError(_T("TestDriver"), method, _T("Failed")));
  }
}

void TestDriver::ConnectToDevice(IStateChangeParameters* parameters) {
  Hook("Connect", Settings(parameters));
}

void TestDriver::DisconnectFromDevice() {
  // When this hook is made to fail, it throws before the reset and the consumer stays held.
  Hook("Disconnect");
  consumer.reset();
}

void TestDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  Hook("Initialise", Settings(parameters));
  auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  if (!measurement) return;
  // Ownership moves from the parameters to the driver, which holds the consumer until
  // DisconnectFromDevice or DisableDevice drops it. Other parameter types return above and leave
  // the current consumer in place.
  consumer = measurement->DetachCycleConsumer();
  // The range travels back to the caller through the parameters; unless a test changes reported,
  // it is 10.0 to 55.0 with 3 positions.
  measurement->SetTriggerFrequencyRange(reported.minimumTriggerFrequency,
                                        reported.maximumTriggerFrequency,
                                        reported.maximumReconstructedPositions);
}

void TestDriver::ReinitialiseDevice(IStateChangeParameters* parameters) {
  Hook("Reinitialise");
  MDeviceDriver::ReinitialiseDevice(parameters);
}

void TestDriver::DisableDevice() {
  Hook("Disable");
  consumer.reset();
}

}  // namespace drivertest
