/*
 * Plays the part of a localiser device from a script. The four device hooks go through RunHook,
 * which logs the call and then succeeds, fails, waits or delays as set, while cycles, button
 * events and errors are queued as closures and run one by one on the acquisition thread. One mutex
 * guards the script, the log, the current sample and the consumer, and it is released before a
 * consumer or the event sender is called. Cycles need a consumer, which InitialiseDevice stores
 * and DisableDevice or DisconnectFromDevice drops.
 */
#include "simulators/testlocaliser/mtestlocaliserdriver.h"

#include <chrono>
#include <thread>

#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

FLOW_CLASS(MTestLocaliserDriver);

namespace {

constexpr TCHAR kClass[] = _T("MTestLocaliserDriver");
// Indexed by TestLocaliserHook, so the order must match the enum: hook 2 gives "InitialiseDevice".
constexpr const TCHAR* kHookNames[] = {_T("ConnectToDevice"), _T("DisconnectFromDevice"),
                                       _T("InitialiseDevice"), _T("DisableDevice")};
constexpr UINT kDescriptionId = 1000;

// Moves the driver to a state on the command-processor thread.
class MCommandMoveTo : public MCommandSynchronous {
 public:
  MCommandMoveTo(MCommandResult result, IDeviceDriverStateMachine* machine, DeviceDriverState state)
      : MCommandSynchronous(std::move(result)), m_machine(machine), m_state(state) {}

 protected:
  void Execute() override { m_machine->ChangeState(m_state, nullptr); }

 private:
  IDeviceDriverStateMachine* m_machine;
  DeviceDriverState m_state;
};

// Balances CoInitializeEx however the thread function is left, by return or by exception.
class ApartmentScope {
 public:
  ~ApartmentScope() { CoUninitialize(); }
};

}  // namespace

MTestLocaliserAcquisition::MTestLocaliserAcquisition(MTestLocaliserDriver* driver)
    : MEngineThread(driver), m_driver(driver) {
  // Registered before Start, so that the new thread already has the event to wait for.
  AddEvent(m_actions.GetEvent(), new MCallbackFunctorImp<MTestLocaliserAcquisition>(
                                     this, &MTestLocaliserAcquisition::RunOne));
  Start();
}

// Stops the thread while m_actions, which it reads, still exists.
MTestLocaliserAcquisition::~MTestLocaliserAcquisition() { ForceStop(); }

void MTestLocaliserAcquisition::ThreadFunction() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Test localiser acquisition thread"));
  }
  // Actions call consumers that wrap COM objects. The multithreaded apartment needs no message
  // loop, which suits the plain event wait below.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ApartmentScope apartment;
  SignalThreadStarted();
  while (!IsStopRequested()) WaitForEvents(INFINITE);
}

void MTestLocaliserAcquisition::RunOne() {
  Action action;
  if (!m_actions.Pop(action)) return;
  try {
    action();
  } catch (const MException& error) {
    // A throwing action must not end the thread, so its error goes to the driver and the next
    // action still runs. What was left of the failed action is skipped: if the second of five
    // cycles throws, the last three are not delivered.
    try {
      m_driver->OnBenignAsynchronousError(error);
    } catch (const MException&) {  // the processor has stopped: the error was sent
    }
  }
}

MTestLocaliserDriver::MTestLocaliserDriver(IDeviceDriverEventSender* eventSender,
                                           IUnknown* comIdentity,
                                           IThreadErrorHandler* finalErrorHandler)
    : MDeviceDriver(eventSender, comIdentity, finalErrorHandler) {
  FLOW_METHOD(MTestLocaliserDriver, "MTestLocaliserDriver");
  using S = DeviceDriverState;
  SetStateObject(S::Disconnected, std::make_unique<MDeviceDriverStateDisconnected>(this));
  SetStateObject(S::Idle, std::make_unique<MDeviceDriverStateIdle>(this));
  SetStateObject(S::Busy, std::make_unique<MDeviceDriverStateBusy>(this));
  // There is no separate class for Ready: the Running state object serves it.
  SetStateObject(S::Ready, std::make_unique<MDeviceDriverStateRunning>(this));
  SetStateObject(S::Interrupted, std::make_unique<MDeviceDriverStateInterrupted>(this));
  SetStateObject(S::Error, std::make_unique<MDeviceDriverStateError>(this));
  try {
    m_driverProperties.description = MResourceLocale::LoadStringResource(kDescriptionId);
  } catch (const MException&) {
    FLOW_DISMISSED();  // the description stays empty
  }
  MString path;
  if (GetModuleFilePath(MLocalisationHelper::GetCurrentModule(), path)) {
    GetFileVersionString(path, m_driverProperties.driverVersion);
  }
  m_driverProperties.supportedDevices.Add(MString(_T("Test localiser")));
  // Created last because its thread starts at once and holds a pointer to this driver.
  m_acquisition = std::make_unique<MTestLocaliserAcquisition>(this);
  FLOW_CONSTRUCTED();
}

MTestLocaliserDriver::~MTestLocaliserDriver() {
  FLOW_METHOD(MTestLocaliserDriver, "~MTestLocaliserDriver");
  FLOW_DESTROYING();
  {
    // Frees a hook waiting in TestLocaliserBehaviour_Block, which would otherwise not return. The
    // lock ends with this scope, because an action still running on the acquisition thread may
    // need the mutex.
    std::lock_guard lock(m_mutex);
    m_closing = true;
    m_changed.notify_all();
  }
  // Goes before Shutdown, so that no scripted action enters a driver that is being shut down.
  m_acquisition.reset();
  Shutdown(true);
}

int MTestLocaliserDriver::SetLocale(const TCHAR* locale) {
  {
    std::lock_guard lock(m_mutex);
    m_log.push_back(MString(_T("SetLocale ")) + (locale ? locale : _T("")));
  }
  return MDeviceDriver::SetLocale(locale);
}

void MTestLocaliserDriver::CreateCycleConsumer(
    std::unique_ptr<ICycleConsumerSamplingTool>& consumer, IUnknown* clientConsumer) {
  if (!clientConsumer) return;
  clientConsumer->AddRef();  // the wrapper takes over a reference
  consumer = std::make_unique<MCycleConsumerSamplingToolWrapper>(clientConsumer);
}

std::unique_ptr<MCommonDriverProperties> MTestLocaliserDriver::GetDriverProperties() {
  std::lock_guard lock(m_mutex);
  return std::make_unique<MCommonDriverProperties>(m_driverProperties);
}

std::unique_ptr<MCommonDeviceProperties> MTestLocaliserDriver::GetDeviceProperties() {
  auto device = std::make_unique<MCommonDeviceProperties>();
  std::lock_guard lock(m_mutex);
  if (m_connected) {
    device->type = _T("Test localiser");
    device->configurationIdentity = _T("TL-0001");
    device->displayName = _T("Test localiser TL-0001");
  }
  return device;
}

MCycleSamplingTool MTestLocaliserDriver::GetCurrentSample() {
  std::lock_guard lock(m_mutex);
  return m_sample;
}

void MTestLocaliserDriver::SetBehaviour(TestLocaliserHook hook, TestLocaliserBehaviour behaviour,
                                        ULONG milliseconds) {
  std::lock_guard lock(m_mutex);
  // RunHook copies this entry when it starts, so a change affects the next run of the hook, not
  // one in progress.
  m_behaviours[hook] = Behaviour{behaviour, milliseconds};
}

void MTestLocaliserDriver::ReleaseBlocked() {
  std::lock_guard lock(m_mutex);
  ++m_releases;
  m_changed.notify_all();
}

// Returns at once when a hook is already waiting; otherwise RunHook wakes it after raising
// m_blocked. False means the time ran out.
bool MTestLocaliserDriver::WaitUntilBlocked(ULONG milliseconds) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [&] { return m_blocked > 0; });
}

void MTestLocaliserDriver::SetTriggerProperties(const MTriggerProperties& properties) {
  std::lock_guard lock(m_mutex);
  m_triggerProperties = properties;
}

bool MTestLocaliserDriver::SignalStartAdding() {
  return PostToConsumer(
      [](ICycleConsumerSamplingTool& consumer) { consumer.OnMeasurementStart(); });
}

bool MTestLocaliserDriver::AddCycles(const std::vector<LocaliserCycle>& cycles) {
  return PostToConsumer([this, cycles](ICycleConsumerSamplingTool& consumer) {
    for (const LocaliserCycle& cycle : cycles) {
      // Starts from the current sample so that fields a cycle does not carry, such as the items,
      // keep what SetCurrentPosition gave them.
      MCycleSamplingTool sample = GetCurrentSample();
      sample.index = cycle.index;
      sample.toolPose = cycle.toolPose;
      sample.toolTipRadius = cycle.toolTipRadius;
      sample.mountPose = cycle.mountPose;
      {
        // Stored before the consumer is called, so a position read from within that call already
        // shows this cycle. The lock must end first: the mutex is not recursive, and such a read
        // takes it again.
        std::lock_guard lock(m_mutex);
        m_sample = sample;
      }
      consumer.OnCycleSamplingTool(sample);
    }
  });
}

bool MTestLocaliserDriver::SignalFinishAdding() {
  return PostToConsumer([](ICycleConsumerSamplingTool& consumer) { consumer.OnMeasurementEnd(); });
}

// Takes effect immediately instead of being queued, so cycles still waiting for delivery overwrite
// the poses and the radius afterwards.
void MTestLocaliserDriver::SetCurrentPosition(const Item6D& toolPose, const Item1D& toolTipRadius,
                                              const Item6D& mountPose, const Item1D* items) {
  std::lock_guard lock(m_mutex);
  m_sample.toolPose = toolPose;
  m_sample.toolTipRadius = toolTipRadius;
  m_sample.mountPose = mountPose;
  if (items) {
    for (int i = 0; i < MCycleSamplingTool::kItemCount; ++i) m_sample.items[i] = items[i];
  }
}

void MTestLocaliserDriver::FireButtonEvent(BYTE button, ButtonEvent event) {
  Deliver([this, button, event] { GetEventSender()->SendButtonEvent(button, event); });
}

void MTestLocaliserDriver::PostStatusMessage(const MString& text) {
  // Bypasses the acquisition thread, so a message has no fixed order relative to cycles and button
  // events.
  GetStatusMessageInput().Push(text);
}

void MTestLocaliserDriver::RaiseError(const MString& errorName, bool spontaneous) {
  const MException error(MError(kClass, _T("Device"), errorName));
  Deliver([this, error, spontaneous] {
    if (spontaneous) {
      OnSpontaneousError(error);
    } else {
      OnBenignAsynchronousError(error);
    }
  });
}

int MTestLocaliserDriver::MoveTo(DeviceDriverState state) {
  // Shared between the command and this call, which passes it on to ExecuteCommand to obtain the
  // status.
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandMoveTo>(result, this, state), result);
}

void MTestLocaliserDriver::LoseConnection() {
  std::lock_guard lock(m_mutex);
  // Deliver tests this flag when an action runs, so actions already queued are dropped too.
  m_lost = true;
}

bool MTestLocaliserDriver::WaitUntilDelivered(ULONG milliseconds) {
  // Held by shared pointers because after a time-out this call returns while the marker may still
  // be queued and will use them later.
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto flag = std::make_shared<bool>(false);
  // The queue is first in, first out, so once this marker runs, everything posted earlier has run.
  // It is posted directly, not through Deliver, and therefore also completes after LoseConnection.
  // Calling this from the acquisition thread would only time out, as the marker could not run.
  m_acquisition->Post([done, flag] {
    std::lock_guard lock(done->first);
    *flag = true;
    done->second.notify_all();
  });
  std::unique_lock lock(done->first);
  return done->second.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return *flag; });
}

MString MTestLocaliserDriver::GetLog() {
  std::lock_guard lock(m_mutex);
  MString text;
  for (const MString& line : m_log) {
    text += line;
    text += _T('\n');
  }
  return text;
}

void MTestLocaliserDriver::ConnectToDevice(IStateChangeParameters* parameters) {
  // Without connection parameters the settings of the previous connection are kept and logged
  // again.
  if (auto* connection = dynamic_cast<MDeviceDriverConnectionParameters*>(parameters)) {
    std::lock_guard lock(m_mutex);
    m_connectionSettings = connection->GetSettings();
  }
  MString settings;
  {
    std::lock_guard lock(m_mutex);
    settings = m_connectionSettings;
  }
  // Called without the lock, since RunHook takes the mutex itself. If it throws, m_connected is
  // left unchanged.
  RunHook(TestLocaliserHook_Connect, MString(_T("Connect ")) + settings);
  std::lock_guard lock(m_mutex);
  m_connected = true;
}

void MTestLocaliserDriver::DisconnectFromDevice() {
  RunHook(TestLocaliserHook_Disconnect, _T("Disconnect"));
  std::lock_guard lock(m_mutex);
  m_consumer.reset();
  m_connected = false;
}

void MTestLocaliserDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  MString line(_T("Initialise"));
  if (measurement) {
    MString frequency;
    // A frequency of 50.0 with settings "abc" gives the log line "Initialise 50 abc".
    frequency.Format(_T(" %g "), measurement->GetExpectedTriggerFrequency());
    line += frequency + measurement->GetSettings();
  }
  RunHook(TestLocaliserHook_Initialise, line);
  if (!measurement) return;
  std::lock_guard lock(m_mutex);
  // Taken over only after the hook has succeeded, so a failing Initialise leaves the consumer with
  // the parameters.
  m_consumer = measurement->DetachCycleConsumer();
  measurement->SetTriggerFrequencyRange(m_triggerProperties.minimumTriggerFrequency,
                                        m_triggerProperties.maximumTriggerFrequency,
                                        m_triggerProperties.maximumReconstructedPositions);
}

void MTestLocaliserDriver::DisableDevice() {
  RunHook(TestLocaliserHook_Disable, _T("Disable"));
  std::lock_guard lock(m_mutex);
  // Actions already queued hold their own reference, so they still reach the old consumer.
  m_consumer.reset();
}

void MTestLocaliserDriver::RunHook(TestLocaliserHook hook, const MString& logLine) {
  FLOW_METHOD(MTestLocaliserDriver, "RunHook");
  Behaviour behaviour;
  {
    std::lock_guard lock(m_mutex);
    m_log.push_back(logLine);
    behaviour = m_behaviours[hook];
  }
  switch (behaviour.kind) {
    case TestLocaliserBehaviour_Fail:
      // Throws, so control does not run on into the Block case.
      ThrowError(kClass, kHookNames[hook], _T("Failed"));
    case TestLocaliserBehaviour_Block: {
      std::unique_lock lock(m_mutex);
      // Only a release after this point counts. With m_releases at 2 on entry, the wait ends when
      // ReleaseBlocked makes it 3; one call frees every hook waiting at that moment. The wait
      // gives up the mutex, so the script can still be changed and the log read meanwhile.
      const int seen = m_releases;
      ++m_blocked;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_closing || m_releases != seen; });
      --m_blocked;
      break;
    }
    case TestLocaliserBehaviour_Delay:
      // Sleeps without the lock, so other calls go on; neither ReleaseBlocked nor the destructor
      // shortens it.
      std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.milliseconds));
      break;
    default:
      break;
  }
}

bool MTestLocaliserDriver::PostToConsumer(std::function<void(ICycleConsumerSamplingTool&)> f) {
  std::shared_ptr<ICycleConsumerSamplingTool> consumer;
  {
    // The consumer is chosen when the action is posted, not when it runs, and the captured pointer
    // keeps it alive until then.
    std::lock_guard lock(m_mutex);
    consumer = m_consumer;
  }
  if (!consumer) return false;
  Deliver([consumer, f] { f(*consumer); });
  return true;
}

void MTestLocaliserDriver::Deliver(const std::function<void()>& action) {
  m_acquisition->Post([this, action] {
    {
      // Locked only for the test: the action runs unlocked because it may take the same mutex, as
      // the one from AddCycles does.
      std::lock_guard lock(m_mutex);
      if (m_lost) return;  // a server that is gone delivers nothing
    }
    action();
  });
}
