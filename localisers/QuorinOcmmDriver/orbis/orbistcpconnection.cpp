// The server connection.
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

namespace {

// Runs the server operations on the caller's thread and passes the client's reports on to
// registered handlers. HandleEvents merges pending handlers, lets the client process messages,
// which come back through the On... methods, and then clears out unregistered entries. A blocking
// request arms an id, sends, and calls HandleEvents repeatedly until OnResult or OnError clears
// m_waiting or the time limit passes. While m_dispatching is set, the active lists are neither
// merged nor cleaned, so handlers may call back into the connection.
void RegisterConnectionNames() {
  KLogger* logger = KLogger::GetInstance();
  if (!logger) return;
  static const char* const kMethods[] = {
      "Connect", "Disconnect", "RegisterStateChangeHandler", "UnregisterStateChangeHandler",
      "RegisterCycleHandler", "UnregisterCycleHandler", "SubscribeToOutputChannelGroup",
      "UnsubscribeFromOutputChannelGroup", "StartMeasurement", "StopMeasurement", "Trigger",
      "Resume", "GetSettings", "SetSettings", "OnOrbisStateChange", "OnCycle", "OnError",
      "OnResult", "OnResultDocument", "MergeHandlerLists", "CleanUpHandlerLists",
      "OnSettingsChanged", "RegisterSettingsChangeHandler", "UnregisterSettingsChangeHandler",
      "OnButtonEvent", "RegisterButtonEventHandler", "UnregisterButtonEventHandler",
      "OnHardwareConfigChanged", "RegisterHardwareConfigChangeHandler",
      "UnregisterHardwareConfigChangeHandler", "SetSettingsSynchronously"};
  logger->RegisterName(153700, "OrbisTCPConnection");
  int id = 153701;
  // Ids follow the order of the table: "Connect" gets 153701 and the last of the 31 names,
  // "SetSettingsSynchronously", gets 153731. A name inserted in the middle shifts the ids of those
  // after it.
  for (const char* method : kMethods) logger->RegisterName(id++, method);
}

// An ordered merge by handler address; pending is emptied.
template <class Handler>
void MergeInto(std::vector<Handler*>& active, std::vector<Handler*>& pending) {
  // This runs for each registry on each HandleEvents outside dispatch, so the usual case of
  // nothing pending skips the rebuild.
  if (pending.empty()) return;
  // std::merge needs ordered input, and pending is in registration order until here. std::less
  // gives unrelated pointers a total order, which a plain < does not guarantee.
  std::sort(pending.begin(), pending.end(), std::less<Handler*>());
  std::vector<Handler*> merged;
  merged.reserve(active.size() + pending.size());
  std::merge(active.begin(), active.end(), pending.begin(), pending.end(),
             std::back_inserter(merged), std::less<Handler*>());
  active.swap(merged);
  pending.clear();
}

template <class Handler>
void RemoveNulls(std::vector<Handler*>& handlers) {
  // std::remove keeps the remaining entries in their order, which the next std::merge relies on.
  handlers.erase(std::remove(handlers.begin(), handlers.end(), nullptr), handlers.end());
}

template <class Handler>
bool Contains(const std::vector<Handler*>& handlers, Handler* handler) {
  return std::find(handlers.begin(), handlers.end(), handler) != handlers.end();
}

}  // namespace

// m_client is declared before m_clock, so the client receives its copy of the clock before the
// clock is moved from; reversing the members would hand it a moved-from clock. The error callback
// is borrowed and may be null.
OrbisTCPConnection::OrbisTCPConnection(const ClientIdentity& identity,
                                       OrbisErrorCallback* errorCallback,
                                       OrbisNetworkSettings network, KStopwatch::Clock clock)
    : m_client(std::make_unique<OrbisTCPConnectionClient>(this, std::move(network), clock)),
      m_errorCallback(errorCallback),
      m_clock(std::move(clock)),
      m_identity(identity) {
  RegisterConnectionNames();
}

// Defined here because the header only forward-declares OrbisTCPConnectionClient, and unique_ptr
// needs the complete type to delete it.
OrbisTCPConnection::~OrbisTCPConnection() = default;

void OrbisTCPConnection::ClearAwaitedRequest() {
  m_awaitedRequestId = 0;
  m_waiting = false;
}

int OrbisTCPConnection::Connect(const std::string& serverAddress) {
  ClearAwaitedRequest();
  // The client gets a pointer to the member copy of the identity, not to the constructor's
  // argument, so it stays valid as long as this connection.
  if (m_client->ConnectToServer(serverAddress, &m_identity) != 0) {
    return K_CASCADE_ERROR(153701, this);
  }
  return 0;
}

int OrbisTCPConnection::Disconnect() {
  // On failure the awaited request is left as it was; it is cleared only after a successful
  // disconnect.
  if (m_client->DisconnectFromServer() != 0) return K_CASCADE_ERROR(153702, this);
  ClearAwaitedRequest();
  return 0;
}

bool OrbisTCPConnection::IsConnected() const { return m_client->GetCommandConnection() != nullptr; }

int OrbisTCPConnection::GetState() const { return m_client->GetServerState(); }

int OrbisTCPConnection::HandleEvents() {
  return HandleEvents(KMessageEventHandler<OrbisTCPConnectionClient>::kNoLimit);
}

int OrbisTCPConnection::HandleEvents(std::uint32_t limitMs) {
  // Merging first lets handlers registered since the last call see the messages handled now. A
  // nested call from inside a handler skips both list steps and leaves them to a later call
  // outside dispatch.
  if (!m_dispatching) MergeHandlerLists();
  if (m_client->HandleEvents(limitMs) != 0) return K_CASCADE_ERROR(153700, this);
  if (!m_dispatching && CleanUpHandlerLists() != 0) return K_CASCADE_ERROR(153700, this);
  return 0;
}

void OrbisTCPConnection::MergeHandlerLists() {
  if (m_dispatching) return;
  MergeInto(m_stateHandlers.active, m_stateHandlers.pending);
  MergeInto(m_settingsHandlers.active, m_settingsHandlers.pending);
  MergeInto(m_buttonHandlers.active, m_buttonHandlers.pending);
  MergeInto(m_hardwareHandlers.active, m_hardwareHandlers.pending);
  for (auto& [group, pending] : m_pendingCycleHandlers) {
    // The emptied pending list keeps its map entry, so operator[] may create an empty active list
    // for a group without handlers; CleanUpHandlerLists erases it again.
    MergeInto(m_activeCycleHandlers[group], pending);
  }
}

int OrbisTCPConnection::CleanUpHandlerLists() {
  if (m_dispatching) return 0;
  RemoveNulls(m_stateHandlers.active);
  RemoveNulls(m_settingsHandlers.active);
  RemoveNulls(m_buttonHandlers.active);
  RemoveNulls(m_hardwareHandlers.active);
  bool failed = false;
  for (auto it = m_activeCycleHandlers.begin(); it != m_activeCycleHandlers.end();) {
    std::vector<OrbisCycleHandler*>& handlers = it->second;
    // Tells a list that has just lost its last handler from one that was already empty. Without
    // it, the empty lists made by the merge would cause another unsubscribe on each HandleEvents.
    const bool hadHandlers = !handlers.empty();
    RemoveNulls(handlers);
    // A failure is remembered and the loop goes on, so one group cannot keep the others from being
    // cleaned. The failed group's entry is still erased, so its unsubscribe is not tried again
    // from here.
    if (hadHandlers && handlers.empty() && UnsubscribeFromOutputChannelGroup(it->first) != 0) {
      failed = true;
    }
    it = handlers.empty() ? m_activeCycleHandlers.erase(it) : std::next(it);
  }
  return failed ? K_CASCADE_ERROR(153727, this) : 0;
}

template <class Handler>
int OrbisTCPConnection::Register(Registry<Handler>& registry, Handler* handler, int code) {
  // Both lists are searched, since a handler registered moments ago is still pending. A duplicate
  // is refused because it would be called twice for each event.
  if (Contains(registry.active, handler) || Contains(registry.pending, handler)) {
    return K_ROOT_ERROR(code, this);
  }
  registry.pending.push_back(handler);
  return 0;
}

int OrbisTCPConnection::RegisterSettingsChangeHandler(OrbisSettingsChangeHandler* handler) {
  return Register(m_settingsHandlers, handler, 153728);
}

int OrbisTCPConnection::RegisterHardwareConfigChangeHandler(
    OrbisHardwareConfigChangeHandler* handler) {
  return Register(m_hardwareHandlers, handler, 153732);
}

int OrbisTCPConnection::RegisterButtonEventHandler(OrbisButtonEventHandler* handler) {
  return Register(m_buttonHandlers, handler, 153730);
}

int OrbisTCPConnection::RegisterStateChangeHandler(OrbisStateChangeHandler* handler) {
  return Register(m_stateHandlers, handler, 153703);
}

int OrbisTCPConnection::RegisterCycleHandler(int group, OrbisCycleHandler* handler) {
  // operator[] may insert a new group, but std::map insertion leaves references to other lists
  // valid, so registering from within a cycle callback does not disturb the running dispatch.
  std::vector<OrbisCycleHandler*>& active = m_activeCycleHandlers[group];
  if (Contains(active, handler)) return K_ROOT_ERROR(153706, this);
  // Subscribing comes before the handler is stored, so a failed subscription leaves no handler
  // registered.
  if (active.empty() && SubscribeToOutputChannelGroup(group) != 0) {
    return K_CASCADE_ERROR(153705, this);
  }
  std::vector<OrbisCycleHandler*>& pending = m_pendingCycleHandlers[group];
  if (Contains(pending, handler)) return K_ROOT_ERROR(153706, this);
  pending.push_back(handler);
  return 0;
}

int OrbisTCPConnection::UnregisterCycleHandler(int group, OrbisCycleHandler* handler) {
  // The entry is nulled rather than erased because Dispatch may be walking the list by index. A
  // null in a pending list moves to the active one at the next merge; if it is alone there, the
  // clean-up that follows unsubscribes the group.
  for (auto* map : {&m_activeCycleHandlers, &m_pendingCycleHandlers}) {
    auto found = map->find(group);
    if (found == map->end()) continue;
    auto entry = std::find(found->second.begin(), found->second.end(), handler);
    if (entry != found->second.end()) {
      *entry = nullptr;
      return 0;
    }
  }
  return K_ROOT_ERROR(153707, this);
}

int OrbisTCPConnection::SubscribeToOutputChannelGroup(int group) {
  if (m_client->SubscribeToOutputChannelGroup(group) != 0) return K_CASCADE_ERROR(153724, this);
  return 0;
}

int OrbisTCPConnection::UnsubscribeFromOutputChannelGroup(int group) {
  if (m_client->UnsubscribeFromOutputChannelGroup(group) != 0) {
    return K_CASCADE_ERROR(153725, this);
  }
  return 0;
}

int OrbisTCPConnection::RunBlockingRequest(const BlockingRequest& request) {
  return RunBlockingRequest(request, nullptr);
}

int OrbisTCPConnection::RunBlockingRequest(const BlockingRequest& request,
                                           const ORBISSettings* settings) {
  const std::uint16_t requestId = m_requestCounter++;
  // Armed before the request goes out: a result dispatched during the wait for the
  // acknowledgement, or ahead of it, is the awaited one.
  m_awaitedRequestId = requestId;
  m_waiting = true;
  m_resultArrived = false;
  // A non-null settings pointer selects QueueSetSettings and request.send is not used; otherwise
  // send must point to a client method.
  const int sent = settings ? m_client->QueueSetSettings(*settings, requestId)
                            : (m_client.get()->*request.send)(requestId);
  if (sent != 0) {
    m_waiting = false;
    return K_CASCADE_ERROR(request.failureCode, this);
  }
  KStopwatch watch(m_clock);
  for (;;) {
    if (!m_waiting) {
      // A non-zero result fails start, resume and synchronous settings, while stop and trigger
      // count as done once a result or error has ended the wait.
      if (request.failedResultFails && m_resultArrived && m_resultCode != 0) {
        return K_CASCADE_ERROR(request.failureCode, this);
      }
      return 0;
    }
    const std::uint32_t elapsed = watch.ElapsedMs();
    // Passes on only the time left: with a limit of 20000 ms and 19990 elapsed, 10 ms remain. At
    // or past the limit it passes 0, which avoids unsigned wrap-around.
    if (HandleEvents(elapsed < request.waitMs ? request.waitMs - elapsed : 0) != 0) {
      m_waiting = false;
      return K_CASCADE_ERROR(request.failureCode, this);
    }
    // Returns to the top before the time check, so a result that came during the last HandleEvents
    // wins over the time-out.
    if (!m_waiting) continue;
    if (watch.ElapsedMs() > request.waitMs) {
      // Disarmed before returning, so a result that comes late is reported by OnResult as
      // unexpected and not taken for an answer.
      m_waiting = false;
      return K_ROOT_ERROR(request.timeoutCode, this);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int OrbisTCPConnection::StartMeasurement() {
  return RunBlockingRequest(
      {&OrbisTCPConnectionClient::QueueStart, kStartWaitMs, 153708, 153709, true});
}

int OrbisTCPConnection::StopMeasurement() {
  return RunBlockingRequest(
      {&OrbisTCPConnectionClient::QueueStop, kStopWaitMs, 153712, 153713, false});
}

int OrbisTCPConnection::Trigger() {
  return RunBlockingRequest(
      {&OrbisTCPConnectionClient::QueueTrigger, kTriggerWaitMs, 153710, 153711, false});
}

int OrbisTCPConnection::Resume() {
  return RunBlockingRequest(
      {&OrbisTCPConnectionClient::QueueResume, kResumeWaitMs, 153714, 153715, true});
}

int OrbisTCPConnection::SetSettingsSynchronously(const ORBISSettings& settings) {
  // The send pointer may be null here because the settings argument selects the other branch in
  // RunBlockingRequest.
  return RunBlockingRequest({nullptr, kSetSettingsWaitMs, 153734, 153735, true}, &settings);
}

int OrbisTCPConnection::GetSettings(ORBISSettings& settings) {
  // Takes an id from the shared counter but does not arm m_awaitedRequestId, so this call does not
  // use the wait in RunBlockingRequest.
  const std::uint16_t requestId = m_requestCounter++;
  if (m_client->GetSettings(settings, requestId) != 0) return K_CASCADE_ERROR(153716, this);
  return 0;
}

int OrbisTCPConnection::SetSettings(const ORBISSettings& settings) {
  // Returns without waiting for a result: 0 means that the client's queue call succeeded, not that
  // the server has applied the settings.
  if (m_client->QueueSetSettings(settings, 0) != 0) return K_CASCADE_ERROR(153718, this);
  return 0;
}

template <class Handler, class... Args>
void OrbisTCPConnection::Dispatch(const std::vector<Handler*>& handlers,
                                  void (Handler::*callback)(Args...), Args... args) {
  // Restoring the saved value instead of false keeps the flag set when a handler's own blocking
  // request dispatches further messages. Otherwise the inner dispatch would allow list changes
  // while the outer loop still runs.
  const bool saved = m_dispatching;
  m_dispatching = true;
  // By index: a handler may null entries (unregister) but nothing is added or removed now.
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    if (handlers[i]) (handlers[i]->*callback)(args...);
  }
  m_dispatching = saved;
}

int OrbisTCPConnection::OnOrbisStateChange(int state) {
  Dispatch(m_stateHandlers.active, &OrbisStateChangeHandler::OnStateChange, state);
  return 0;
}

int OrbisTCPConnection::OnSettingsChanged(ORBISSettings* settings) {
  Dispatch(m_settingsHandlers.active, &OrbisSettingsChangeHandler::OnSettingsChange, settings);
  return 0;
}

int OrbisTCPConnection::OnButtonEvent(int button) {
  Dispatch(m_buttonHandlers.active, &OrbisButtonEventHandler::OnButtonEvent, button);
  return 0;
}

int OrbisTCPConnection::OnHardwareConfigChanged(OrBisHardwareConfiguration* configuration) {
  Dispatch(m_hardwareHandlers.active, &OrbisHardwareConfigChangeHandler::OnHardwareConfigChange,
           configuration);
  return 0;
}

int OrbisTCPConnection::OnCycle(int group, std::vector<KValue*>* values) {
  // find is used instead of operator[], so cycles of unknown groups do not add empty lists to the
  // map.
  const auto found = m_activeCycleHandlers.find(group);
  if (found == m_activeCycleHandlers.end()) {
    ++m_droppedCycles;
    return 0;
  }
  Dispatch(found->second, &OrbisCycleHandler::OnCycle, group, values);
  return 0;
}

int OrbisTCPConnection::OnResult(std::uint16_t requestId, int resultCode) {
  if (!m_waiting) {
    // The unexpected result is raised as an error, but 0 is returned so that message handling goes
    // on.
    K_ROOT_ERROR(153720, this);
    return 0;
  }
  if (requestId == m_awaitedRequestId) {
    m_resultArrived = true;
    m_waiting = false;
    m_resultCode = resultCode;
  } else {
    // A result with another id leaves m_waiting set, and the request goes on waiting for its own.
    K_ROOT_ERROR(153721, this);
  }
  return 0;
}

int OrbisTCPConnection::OnError() {
  m_resultArrived = true;
  // An error counts as the result of the awaited request, with the thread's root error code as its
  // result code, so start, for example, fails at once on a non-zero code instead of running into
  // its time-out.
  m_resultCode = KErrorHandler::GetForCurrentThread()->GetRootErrorCode();
  // m_waiting must be read before it is cleared below: an awaited request learns of the error
  // through its result, and the callback is told only when nothing is awaited.
  if (!m_waiting && m_errorCallback) m_errorCallback->OnOrbisError();
  m_waiting = false;
  return 0;
}
