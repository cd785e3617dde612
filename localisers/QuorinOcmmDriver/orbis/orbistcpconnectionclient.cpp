// The connection client.
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

#include <thread>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisclientmessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"

namespace {

// Runs the client's end of a server session over one command and one data connection.
// ConnectToServer polls the connector until it calls back with TakeConnections or RecordDenial.
// After that, requests go out through Request, which waits for the reply, while HandleEvents takes
// incoming messages, whose reactions reach the On... methods and through them the owning
// connection. m_depth counts these two paths as they nest, so that a close asked for under a
// nested one is held back until the outermost ends.
constexpr const char* kEmptyArchive = "<KArchiveXML version=\"2.0\"></KArchiveXML>";

// Method ids follow the array order, from 153601 for ConnectToServer to 153620 for
// OnHardwareConfigChangedMessage, so a name inserted in the middle shifts every id after it.
void RegisterClientNames() {
  KLogger* logger = KLogger::GetInstance();
  if (!logger) return;
  static const char* const kMethods[] = {
      "ConnectToServer", "DisconnectFromServer", "SubscribeToOutputChannelGroup",
      "UnsubscribeFromOutputChannelGroup", "ReactToEvent", "QueueStart", "QueueTrigger",
      "QueueStop", "QueueResume", "GetSettings", "QueueSetSettings", "OnDisconnectMessage",
      "OnOrbisStateChangeMessage", "OnResultMessage", "OnResultStringMessage", "OnCycleMessage",
      "OnErrorMessage", "OnReceiveSettings", "OnButtonEventMessage",
      "OnHardwareConfigChangedMessage"};
  logger->RegisterName(153600, "OrbisTCPConnectionClient");
  int id = 153601;
  for (const char* method : kMethods) logger->RegisterName(id++, method);
  static const struct {
    int id;
    const char* name;
  } kMessages[] = {{154200, "KMessageOrbisServer2OrbisClient_disconnect"},
                   {154300, "KMessageOrbisServer2OrbisClient_acknowledgement"},
                   {154400, "KMessageOrbisServer2OrbisClient_error"},
                   {154500, "KMessageOrbisServer2OrbisClient_resultSuccess"},
                   {154600, "KMessageOrbisServer2OrbisClient_resultFailure"},
                   {154900, "KMessageOrbisServer2OrbisClient_cycle"},
                   {155000, "KMessageOrbisServer2OrbisClient_stateChange"},
                   {155100, "KMessageOrbisServer2OrbisClient_spontaneousError"},
                   {155200, "KMessageOrbisServer2OrbisClient_sendSettings"},
                   {155300, "KMessageOrbisServer2OrbisClient_buttonEvent"},
                   {155400, "KMessageOrbisServer2OrbisClient_HardwareConfigChanged"},
                   {156200, "KMessageOrbisClient2OrbisServer_disconnect"},
                   {156300, "KMessageOrbisClient2OrbisServer_acknowledgement"},
                   {156400, "KMessageOrbisClient2OrbisServer_queueStart"},
                   {156500, "KMessageOrbisClient2OrbisServer_queueTrigger"},
                   {156600, "KMessageOrbisClient2OrbisServer_queueStop"},
                   {156700, "KMessageOrbisClient2OrbisServer_queueResume"},
                   {156800, "KMessageOrbisClient2OrbisServer_getSettings"},
                   {156900, "KMessageOrbisClient2OrbisServer_setSettings"},
                   {157000, "KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup"}};
  for (const auto& entry : kMessages) logger->RegisterName(entry.id, entry.name);
}

std::int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// m_connector is built from m_clock, so m_clock must stay declared before it. It also receives
// this while later members such as m_state are still unset, so its constructor must not call back
// into the client.
OrbisTCPConnectionClient::OrbisTCPConnectionClient(OrbisTCPConnection* connection,
                                                   OrbisNetworkSettings network,
                                                   KStopwatch::Clock clock)
    : m_connection(connection),
      m_clock(clock ? clock : KStopwatch::Clock(MonotonicMs)),
      m_connector(this, std::move(network), m_clock) {
  RegisterClientNames();
}

OrbisTCPConnectionClient::~OrbisTCPConnectionClient() { CloseConnections(); }

void OrbisTCPConnectionClient::CloseConnections() {
  // The handler refers to the command connection, so it goes first. m_depth is left alone because
  // calls under way still have to unwind.
  m_handler.reset();
  m_command.reset();
  m_data.reset();
  m_serverState = 0;
  m_state = kNotConnected;
  m_closePending = false;
  m_disconnectRequested = false;
}

// Depth 0 is a call from outside and depth 1 the outermost operation, so both close at once. A
// request made inside HandleEvents runs at depth 2: if it breaks, it only sets m_closePending, and
// the close follows when HandleEvents brings the depth back to 0.
void OrbisTCPConnectionClient::CloseWhenOutermost() {
  if (m_depth <= 1) {
    CloseConnections();
  } else {
    m_closePending = true;
  }
}

// A failure alone does not end the session; only a connection that reports itself closed does.
void OrbisTCPConnectionClient::CloseWhenBroken() {
  if ((m_command && m_command->IsClosed()) || (m_data && m_data->IsClosed())) {
    CloseWhenOutermost();
  }
}

void OrbisTCPConnectionClient::EndNested() {
  --m_depth;
  if (m_depth == 0 && m_closePending) CloseConnections();
}

int OrbisTCPConnectionClient::ConnectToServer(const std::string& address,
                                              const ClientIdentity* identity) {
  if (m_state != kNotConnected) return K_ROOT_ERROR(153615, this);
  m_serverAddress = address;
  // Only the pointer is kept, so the identity must outlive its use through GetIdentity.
  m_identity = identity;
  m_state = kConnecting;
  KStopwatch watch(m_clock);
  if (m_connector.GetState() == KDoubleConnectionConnector::IDLE) {
    m_connector.ChangeState(KDoubleConnectionConnector::OPENING);
  }
  while (m_state == kConnecting) {
    m_connector.Go();
    // Go may have changed the state through a callback. Looking here first keeps an attempt that
    // succeeded on its last step from being reported as timed out.
    if (m_state != kConnecting) break;
    if (watch.ElapsedMs() > kConnectTimeoutMs) {
      m_state = kNotConnected;
      m_connector.Reset();
      return K_ROOT_ERROR(153621, this);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPollMs));
  }
  m_connector.Reset();
  if (m_state != kRefused) return 0;
  m_state = kNotConnected;
  return MapRefusal();
}

// Turns the recorded status into an error code and text. Status 3 with a reported protocol version
// of 2.0 gives 153619 and the detail $protocolVersion="2.0". Status 1 shares 153615 with the
// not-idle error of ConnectToServer, so the code alone does not tell them apart.
int OrbisTCPConnectionClient::MapRefusal() {
  const KErrorMap& map = KErrorMap::GetInstance();
  int code = 153620;
  std::string detail;
  switch (m_refusalStatus) {
    case 1:
      code = 153615;
      detail = "$applicationName=" + Quoted(m_reported.ApplicationDisplayName) +
               "$applicationVersion=" + Quoted(m_reported.ApplicationVersion);
      break;
    case 2:
      code = 153616;
      break;
    case 3:
      code = 153619;
      detail = "$protocolVersion=" + Quoted(m_reported.OrbisTCPProtocolVersion);
      break;
    case 4:
      code = 153617;
      break;
    case 5:
      code = 153618;
      break;
    default:
      // 7, and every status nobody defined: refused all the same.
      break;
  }
  const std::string text =
      detail.empty() ? map.GetErrorText(code) : map.GetErrorTextWithDetail(code, detail);
  return KRootErrorText(code, text, this, __LINE__);
}

int OrbisTCPConnectionClient::DisconnectFromServer() {
  if (m_state == kNotConnected) return 0;
  KMessageOrbisClient2OrbisServer_disconnect message;
  // The result is ignored so that a dead connection cannot keep the client from closing.
  message.GenerateEvent(this);
  CloseWhenOutermost();
  return 0;
}

int OrbisTCPConnectionClient::TakeConnections(std::unique_ptr<KNetObjectEthernetTCP> command,
                                              std::unique_ptr<KNetObjectEthernetTCP> data) {
  m_command = std::move(command);
  m_data = std::move(data);
  // Built on the stored connection, so m_command must be assigned first. Setting kConnected
  // afterwards ends the polling loop in ConnectToServer.
  m_handler = std::make_unique<KMessageEventHandler<OrbisTCPConnectionClient>>(*this, *m_command);
  m_state = kConnected;
  return 0;
}

// Leaving kConnecting ends the polling loop. The reported values are copied because MapRefusal
// reads them only after the connector is reset.
int OrbisTCPConnectionClient::RecordDenial(const ClientIdentity& reported, int status) {
  m_state = kRefused;
  m_reported.ApplicationCode = reported.ApplicationCode;
  m_reported.ApplicationDisplayName = reported.ApplicationDisplayName;
  m_reported.ApplicationVersion = reported.ApplicationVersion;
  m_reported.OrbisTCPProtocolVersion = reported.OrbisTCPProtocolVersion;
  m_refusalStatus = status;
  return 0;
}

int OrbisTCPConnectionClient::HandleEvents(std::uint32_t limitMs) {
  ++m_depth;
  const KStopwatch watch(m_clock);
  if (m_command && ReactToAllPendingEventsOnClientServerConnection(watch, limitMs) != 0) {
    // Must come before EndNested: at depth 1 it closes now, and deeper down it leaves
    // m_closePending for the outermost EndNested to find.
    CloseWhenBroken();
    K_CASCADE_ERROR(153600, this);
    EndNested();
    return 153600;
  }
  // The server's disconnect message only sets the flag. Acting on it here lets this round of
  // messages finish, and a nested call leaves it to the outermost.
  if (m_disconnectRequested && m_depth == 1) CloseConnections();
  EndNested();
  return 0;
}

int OrbisTCPConnectionClient::ReactToAllPendingEventsOnClientServerConnection(
    const KStopwatch& watch, std::uint32_t limitMs) {
  for (;;) {
    // Checked again each round because a reaction may have closed the connections. A limit of 0
    // returns here before anything is received.
    if (!m_command || !m_data || watch.ElapsedMs() >= limitMs) return 0;
    KMessage* received = nullptr;
    if (m_data->Receive(&received) != 0) return K_CASCADE_ERROR(153610, this);
    if (received) {
      const int result = ReactToEvent(received);
      // The received message belongs to this loop, so it is deleted before the result is looked at
      // and a failure does not leak it.
      delete received;
      if (result != 0) return K_CASCADE_ERROR(153610, this);
      continue;
    }
    if (m_handler->ReactToAllPendingEvents(watch, limitMs) == 0) return 0;
    if (KErrorHandler::GetForCurrentThread()->GetRootErrorCode() == 2100) return 0;
    return K_CASCADE_ERROR(153610, this);
  }
}

int OrbisTCPConnectionClient::ReactToEvent(KMessage* message) {
  if (message->ReactToEvent(this) != 0) return K_CASCADE_ERROR(153603, this);
  return 0;
}

// Shared path of the requests: send, then wait for the reply to this message's sequence. The depth
// is raised because server messages can be handled during the wait, and CloseWhenBroken needs it
// before EndNested lowers it.
int OrbisTCPConnectionClient::Request(KMessage& message, int failureCode) {
  if (m_state != kConnected) return K_ROOT_ERROR(153608, this);
  ++m_depth;
  int result = message.GenerateEvent(this);
  if (result == 0) result = m_handler->WaitForReply(message.GetSequence());
  if (result != 0) CloseWhenBroken();
  EndNested();
  return result == 0 ? 0 : K_CASCADE_ERROR(failureCode, this);
}

int OrbisTCPConnectionClient::QueueStart(std::uint16_t requestId) {
  KMessageOrbisClient2OrbisServer_queueStart message(requestId);
  return Request(message, 153605);
}

int OrbisTCPConnectionClient::QueueTrigger(std::uint16_t requestId) {
  KMessageOrbisClient2OrbisServer_queueTrigger message(requestId);
  return Request(message, 153605);
}

int OrbisTCPConnectionClient::QueueStop(std::uint16_t requestId) {
  KMessageOrbisClient2OrbisServer_queueStop message(requestId);
  return Request(message, 153605);
}

int OrbisTCPConnectionClient::QueueResume(std::uint16_t requestId) {
  KMessageOrbisClient2OrbisServer_queueResume message(requestId);
  return Request(message, 153605);
}

int OrbisTCPConnectionClient::SubscribeToOutputChannelGroup(int group) {
  KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup message(group, 1);
  return Request(message, 153606);
}

int OrbisTCPConnectionClient::UnsubscribeFromOutputChannelGroup(int group) {
  KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup message(group, 0);
  return Request(message, 153607);
}

// The request id is ignored and 0 is sent. m_fetchingSettings makes OnReceiveSettings keep the
// document for this call instead of notifying the owner; settings stays untouched on failure.
int OrbisTCPConnectionClient::GetSettings(ORBISSettings& settings, std::uint16_t) {
  KMessageOrbisClient2OrbisServer_getSettings message(0);
  m_fetchingSettings = true;
  m_settingsReceived = false;
  const int result = Request(message, 153612);
  // Cleared before any return, or later settings messages from the server would no longer reach
  // the owner.
  m_fetchingSettings = false;
  if (result != 0) return result;
  if (!m_settingsReceived) return K_ROOT_ERROR(153612, this);
  settings.Assign(m_settings);
  return 0;
}

int OrbisTCPConnectionClient::QueueSetSettings(const ORBISSettings& settings,
                                               std::uint16_t requestId) {
  if (m_state != kConnected) return K_ROOT_ERROR(153608, this);
  KArchiveXML archive;
  ORBISSettings document;
  document.Assign(settings);
  if (archive.LoadText(kEmptyArchive, 0) != 0 || document.WriteObject(archive) != 0) {
    return K_CASCADE_ERROR(153613, this);
  }
  KMessageOrbisClient2OrbisServer_setSettings message(requestId, archive.GetText());
  return Request(message, 153613);
}

int OrbisTCPConnectionClient::OnOrbisStateChangeMessage(int state) {
  // Stored first, so the owner already sees the new value from GetServerState during its callback.
  m_serverState = state;
  return m_connection ? m_connection->OnOrbisStateChange(state) : 0;
}

int OrbisTCPConnectionClient::OnResultMessage(std::uint16_t requestId, int resultCode) {
  return m_connection ? m_connection->OnResult(requestId, resultCode) : 0;
}

int OrbisTCPConnectionClient::OnCycleMessage(int group, std::vector<KValue*> values) {
  // The owner gets the address of this call's own vector, so it must not keep the pointer.
  return m_connection ? m_connection->OnCycle(group, &values) : 0;
}

void OrbisTCPConnectionClient::OnErrorMessage() {
  if (m_connection) m_connection->OnError();
}

int OrbisTCPConnectionClient::OnReceiveSettings(const std::string& document) {
  KArchiveXML archive;
  if (archive.LoadText(document, 0) != 0 || m_settings.ReadObject(archive) != 0) {
    return K_CASCADE_ERROR(153614, this);
  }
  if (m_fetchingSettings) {
    m_settingsReceived = true;
    return 0;
  }
  // Outside GetSettings the owner receives a pointer to m_settings itself, which the next settings
  // message overwrites.
  return m_connection ? m_connection->OnSettingsChanged(&m_settings) : 0;
}

int OrbisTCPConnectionClient::OnButtonEventMessage(int button) {
  return m_connection ? m_connection->OnButtonEvent(button) : 0;
}

int OrbisTCPConnectionClient::OnHardwareConfigChangedMessage(
    OrBisHardwareConfiguration* configuration) {
  return m_connection ? m_connection->OnHardwareConfigChanged(configuration) : 0;
}
