// OrbisTCPConnectionClient, the message-level half of the optical-CMM server connection: it
// sets up the command and data connections through its connector, sends the client's requests
// and waits for the server's reply to each (a message that references the request's sequence,
// at most 10 s), lets every server message act, and converts the settings document to and from
// the compressed archive text of the settings messages. Owned by one OrbisTCPConnection, to
// which it reports; single-threaded, every call on the owner's thread.
//
// States: 0 not connected, 1 connecting, 2 connected, 3 refused (inside ConnectToServer only).
// The data connection is always drained before the command connection. A disconnect request
// from the server, and a connection found broken by event handling or by a request, close both
// connections once the outermost event handling or request wait of the client is over, never
// under a nested one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/k/kstopwatch.h"
#include "localisers/QuorinOcmmDriver/k/kmessageeventhandler.h"
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"
#include "localisers/QuorinOcmmDriver/k/kvalue.h"
#include "localisers/QuorinOcmmDriver/orbis/clientidentity.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisnetworksettings.h"
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpclientconnector.h"

class OrbisTCPConnection;

class OrbisTCPConnectionClient {
 public:
  enum State { kNotConnected = 0, kConnecting = 1, kConnected = 2, kRefused = 3 };
  static constexpr std::uint32_t kConnectTimeoutMs = 10000;
  static constexpr std::uint32_t kConnectPollMs = 10;

  // clock (ms) times the connect attempt and the connector's intervals.
  explicit OrbisTCPConnectionClient(OrbisTCPConnection* connection,
                                    OrbisNetworkSettings network = {},
                                    KStopwatch::Clock clock = {});
  // Closes both connections without a disconnect message.
  ~OrbisTCPConnectionClient();
  OrbisTCPConnectionClient(const OrbisTCPConnectionClient&) = delete;
  OrbisTCPConnectionClient& operator=(const OrbisTCPConnectionClient&) = delete;

  // 0 when connected; 153615 while not idle; 153621 after 10 s; a refusal's code by its status
  // (1 153615, 2 153616, 3 153619, 4 153617, 5 153618, any other 153620), with its detail. An
  // attempt that ends returns the connector to IDLE.
  int ConnectToServer(const std::string& address, const ClientIdentity* identity);
  // Sends disconnect (a failure is only logged) and closes; always 0.
  int DisconnectFromServer();
  void CloseConnections();
  // Every pending message of both connections, or those that come within limitMs (looked at
  // between messages); 153600 appended on failure.
  int HandleEvents(std::uint32_t limitMs = KMessageEventHandler<OrbisTCPConnectionClient>::kNoLimit);
  int ReactToAllPendingEventsOnClientServerConnection(const KStopwatch& watch,
                                                      std::uint32_t limitMs);
  int ReactToEvent(KMessage* message);

  // The requests (state 2, else 153608 as a new tree): send, then wait for the reply.
  int QueueStart(std::uint16_t requestId);
  int QueueTrigger(std::uint16_t requestId);
  int QueueStop(std::uint16_t requestId);
  int QueueResume(std::uint16_t requestId);
  int SubscribeToOutputChannelGroup(int group);
  int UnsubscribeFromOutputChannelGroup(int group);
  // Fills settings with the document the server sends during the request: 153612 when the
  // request fails or no settings message came before its reply.
  int GetSettings(ORBISSettings& settings, std::uint16_t requestId);
  int QueueSetSettings(const ORBISSettings& settings, std::uint16_t requestId);

  // The connector's.
  int TakeConnections(std::unique_ptr<KNetObjectEthernetTCP> command,
                      std::unique_ptr<KNetObjectEthernetTCP> data);
  int RecordDenial(const ClientIdentity& reported, int status);

  // The messages'.
  void OnDisconnectMessage() { m_disconnectRequested = true; }
  int OnOrbisStateChangeMessage(int state);
  int OnResultMessage(std::uint16_t requestId, int resultCode);
  int OnCycleMessage(int group, std::vector<KValue*> values);
  void OnErrorMessage();
  int OnReceiveSettings(const std::string& document);
  int OnButtonEventMessage(int button);
  int OnHardwareConfigChangedMessage(OrBisHardwareConfiguration* configuration);

  int GetState() const { return m_state; }
  int GetServerState() const { return m_serverState; }
  KNetObjectEthernetTCP* GetCommandConnection() const { return m_command.get(); }
  KNetObjectEthernetTCP* GetDataConnection() const { return m_data.get(); }
  const std::string& GetServerAddress() const { return m_serverAddress; }
  const ClientIdentity* GetIdentity() const { return m_identity; }
  const ClientIdentity& GetReportedIdentity() const { return m_reported; }
  const ORBISSettings& GetSettingsDocument() const { return m_settings; }
  OrbisTCPClientConnector& GetConnector() { return m_connector; }

 private:
  int Request(KMessage& message, int failureCode);
  int MapRefusal();
  // Closes now when nothing of the client is under way, else when the outermost call ends.
  void CloseWhenOutermost();
  // The same when the command or the data connection reports itself closed.
  void CloseWhenBroken();
  void EndNested();

  OrbisTCPConnection* m_connection;
  KStopwatch::Clock m_clock;
  std::unique_ptr<KNetObjectEthernetTCP> m_command;
  std::unique_ptr<KNetObjectEthernetTCP> m_data;
  std::unique_ptr<KMessageEventHandler<OrbisTCPConnectionClient>> m_handler;
  OrbisTCPClientConnector m_connector;
  int m_state = kNotConnected;
  std::string m_serverAddress = "127.0.0.1";
  const ClientIdentity* m_identity = nullptr;
  int m_serverState = 0;
  ClientIdentity m_reported;
  int m_refusalStatus = 0;
  ORBISSettings m_settings;
  bool m_fetchingSettings = false;
  bool m_settingsReceived = false;
  bool m_disconnectRequested = false;
  bool m_closePending = false;
  // HandleEvents calls and request waits of this client under way.
  int m_depth = 0;
};
