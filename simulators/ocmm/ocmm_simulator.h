// The optical-CMM server simulator: an independent server side of the optical-CMM link on
// sockets of its own (sim_codec.h), run on a thread of its own.
//
// - Discovery (UDP): each echo request (1360) is answered with an echo reply (1361) that
//   references it, of the configured version: 0 (unreadable), 1, 2 (with IpAddressRemote), or
//   any other number; echo routes (1377) are logged.
// - Command connection (TCP, primary port): takes the manifest (1422), then accepts with the
//   token or refuses with an error chain (or stays silent) and an identity whose Status is the configured one
//   (or none). Data connection (TCP, secondary port): its first message must be the token.
// - Requests: queueStart, queueTrigger, queueStop, queueResume get an acknowledgement, then
//   resultSuccess or resultFailure with the request id; getSettings gets sendSettings before
//   its acknowledgement; setSettings is decompressed and kept, then acknowledged and answered;
//   subscriptions are kept and acknowledged.
// - On request: stateChange, cycles (once, or a stream for each subscribed group, 6D poses of
//   the scene's scanner with the send time in microseconds as timestamp), buttonEvent,
//   HardwareConfigChanged, error, spontaneousError, disconnect; and faults: busy codes, a
//   result before its acknowledgement, short, oversize and split frames, an unknown class,
//   silence, a dropped connection, stale echo references, replies from a foreign address; and
//   as a hostile server: a dripped or cut acknowledgement, a flood of state changes or cycles
//   between a request's acknowledgement and its result, a settings text that inflates past any
//   settings document.
// - Router helper service (UDP): acknowledges the route requests, answers the network status,
//   reports its gateway, or an error, or stays silent.
// Everything received is logged. The public operations may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simulators/ocmm/ocmm_documents.h"
#include "simulators/ocmm/sim_codec.h"

namespace ocmmsim {

// Class ids of the link.
enum ClassId : std::uint16_t {
  kEchoRequest = 1360,
  kEchoReply = 1361,
  kEchoRoute = 1377,
  kManifest = 1422,
  kAccept = 1423,
  kToken = 1424,
  kServerDisconnect = 1542,
  kServerAcknowledgement = 1543,
  kServerError = 1544,
  kResultSuccess = 1545,
  kResultFailure = 1546,
  kCycle = 1549,
  kStateChange = 1550,
  kSpontaneousError = 1551,
  kSendSettings = 1552,
  kButtonEvent = 1553,
  kHardwareConfigChanged = 1554,
  kClientDisconnect = 1562,
  kQueueStart = 1564,
  kQueueTrigger = 1565,
  kQueueStop = 1566,
  kQueueResume = 1567,
  kGetSettings = 1568,
  kSetSettings = 1569,
  kSubscribe = 1570,
  kRouterGetNetworkStatus = 934,
  kRouterNetworkStatus = 935,
  kRouterAcknowledgement = 936,
  kRouterAddIPAddress = 937,
  kRouterDeleteIPAddress = 938,
  kRouterGateway = 940,
  kRouterUpdateGateway = 941,
  kRouterDeleteRoutes = 942,
  kRouterError = 943,
  kRouterAddIPAddressWithInterface = 944,
};

struct Config {
  std::string host = "127.0.0.1";  // every socket binds here
  std::uint16_t discoveryPort = 0;  // 0: the system chooses
  std::uint16_t primaryPort = 0;
  std::uint16_t secondaryPort = 0;
  std::uint16_t routerPort = 0;
  int echoVersion = 1;
  std::string remoteAddress = "127.0.0.1";  // a version-2 reply's IpAddressRemote
  // Empty: replies come from host. Else the echo replies leave from this address.
  std::string replyFrom;
  // -1 accepts; otherwise a refusal with this Status (kNoStatus: without a Status element).
  int refusalStatus = -1;
  std::vector<ChainEntry> refusalChain = {{158200, "Connection refused by the simulator."}};
  std::string holderName = "Other application";
  std::string holderVersion = "4.2";
  std::string protocolVersion = "2.0";
  std::uint16_t token = 0x1234;
  bool answerManifest = true;  // false: the manifest is taken and never answered
  // The settings archive text sent in sendSettings.
  std::string settingsDocument = kDefaultSettingsDocument;
  // Reports the server's state as a server does: 2 (ready) once connected, 1 while measuring
  // (after a start that succeeded), 2 again after a stop.
  bool reportStates = false;
  // Non-empty: once a client has connected, its settings (unsolicited) and then this
  // HardwareConfigChanged archive text, as a server reports itself.
  std::string hardwareOnConnect;
  std::uint8_t networkStatus = 1;
  std::string gateway;  // non-empty: a gatewayIPaddress report before each router reply
};

inline constexpr int kNoStatus = -2;

// kReply: the socket the echo replies leave from, when it is not the discovery socket.
enum class Channel { kDiscovery, kReply, kCommand, kData, kRouter };

struct Received {
  Channel channel;
  Frame frame;
  std::string sender;
};

struct CycleItem {
  std::uint8_t kind = 3;
  std::vector<double> values;  // 1D 1, 3D 3, 6D 12 (origin, x, y, z axes), centroid 2
  std::uint8_t time[8] = {};
  std::uint16_t minIntensity = 0, maxIntensity = 0;
  std::uint32_t status = 0;
  std::uint32_t timestamp = 0;
};

// What the next requests meet (each armed fault holds for the count given).
// kNoResult: the acknowledgement alone (for getSettings: no settings before it).
// kDripAcknowledgement: the acknowledgement a byte at a time, 30 ms apart, then the result.
// kCloseInAcknowledgement: half the acknowledgement, then both connections closed.
enum class RequestFault {
  kBusy,
  kFailure,
  kResultBeforeAck,
  kSilence,
  kNoResult,
  kDripAcknowledgement,
  kCloseInAcknowledgement
};
// What a hostile server streams between a request's acknowledgement and its result, as fast as
// the connection takes it: state changes (command connection), cycles of group 1, or cycles of
// distinct groups 1000, 1001, ... (data connection), each cycle with no items.
enum class Flood { kStateChanges, kCycles, kDistinctGroups };
// What the next echo replies meet.
enum class EchoFault { kStaleReference };

class Simulator {
 public:
  explicit Simulator(Config config);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds the sockets and starts the thread; false when a socket cannot be made.
  bool Start();
  void Stop();

  std::uint16_t discoveryPort() const { return m_ports[0]; }
  std::uint16_t primaryPort() const { return m_ports[1]; }
  std::uint16_t secondaryPort() const { return m_ports[2]; }
  std::uint16_t routerPort() const { return m_ports[3]; }

  void SetEchoVersion(int version);
  void SetRefusal(int status);
  void ArmRequestFault(RequestFault fault, int count = 1, int busyCode = 158128);
  void ArmEchoFault(EchoFault fault, int count = 1);
  // The next queue request: acknowledged, then the flood until durationMs have passed, count
  // messages went out or the connection failed, then its result.
  void ArmFlood(Flood flood, int durationMs, std::uint64_t count);
  void SetRouterSilent(bool silent);
  void SetRouterError(std::vector<ChainEntry> chain);  // empty: none

  // On the command connection unless said otherwise.
  void SendStateChange(std::uint16_t state);
  void SendButtonEvent(std::uint32_t button);
  void SendHardwareConfigChanged(const std::string& archiveText);
  void SendError(const std::vector<ChainEntry>& chain);
  void SendSpontaneousError(const std::vector<ChainEntry>& chain);
  void SendSettings(const std::string& archiveText);  // unsolicited, request id 0
  // Unsolicited settings whose compressed text is packed as given (Compress's form or not).
  void SendPackedSettings(const std::string& packed);
  void SendDisconnect();
  // On the data connection.
  void SendCycle(std::uint32_t group, std::uint16_t flags, const std::vector<CycleItem>& items);
  // A cycle of one 6D scene pose per subscribed group every 1/hz s; 0 stops.
  void StreamCycles(double hz);
  // Raw faults on the command connection.
  void SendShortFrame();
  void SendOversizeFrame();
  void SendUnknownClass();
  // A stateChange in two parts, the second after pauseMs.
  void SendSplitStateChange(std::uint16_t state, int pauseMs);
  void DropConnections();
  // The command connection alone.
  void DropCommandConnection();

  // Waits for the count-th message of the class on the channel (counting from the start).
  bool WaitFor(Channel channel, std::uint16_t classId, int timeoutMs, std::size_t count = 1);
  std::vector<Received> Log() const;
  std::size_t Count(Channel channel, std::uint16_t classId) const;
  std::string KeptSettings() const;
  std::string ManifestIdentity() const;
  std::set<std::uint32_t> Subscriptions() const;
  bool IsConnected() const;
  // Cycles sent since the stream last started (a stop keeps the count).
  std::uint64_t CyclesSent() const;
  // Messages of the last flood sent whole, and whether it has ended.
  std::uint64_t FloodSent() const;
  bool FloodEnded() const;

 private:
  struct Connection {
    int fd = -1;
    std::vector<std::uint8_t> in;
    std::uint16_t sequence = 1;
    bool ready = false;  // command: manifest taken and accepted; data: token checked
  };

  void Run();
  void Post(std::function<void()> action);
  void Close(Connection& connection);
  void SendFrame(Connection& connection, std::uint16_t classId, std::vector<std::uint8_t> body,
                 std::uint16_t reference = 0);
  void SendBytes(Connection& connection, const std::vector<std::uint8_t>& bytes);
  void SendDatagram(int fd, const std::string& address, std::uint16_t port,
                    std::uint16_t classId, std::vector<std::uint8_t> body,
                    std::uint16_t reference);
  void Accept(int listener, Connection& connection);
  void ReadStream(Connection& connection, Channel channel);
  void OnCommandFrame(const Frame& frame);
  void OnDataFrame(const Frame& frame);
  void OnRequest(const Frame& frame);
  void OnDiscovery(int fd);
  void OnRouter();
  void StreamTick();
  void RunFlood();
  void SendAcknowledgement(std::uint16_t reference, bool drip, bool closeHalfway);
  void Record(Channel channel, const Frame& frame, const std::string& sender);
  std::string EchoReplyText() const;
  std::string RefusalIdentity() const;

  Config m_config;
  std::uint16_t m_ports[4] = {};
  int m_discovery = -1, m_replySocket = -1, m_router = -1, m_primaryListen = -1,
      m_secondaryListen = -1;
  int m_wake[2] = {-1, -1};
  Connection m_command, m_data;
  std::uint16_t m_udpSequence = 1;
  std::thread m_thread;
  bool m_running = false;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::function<void()>> m_actions;
  std::vector<Received> m_log;
  std::string m_keptSettings;
  std::string m_manifestIdentity;
  std::set<std::uint32_t> m_subscriptions;
  bool m_connected = false;
  std::uint64_t m_cyclesSent = 0;
  std::uint64_t m_floodSent = 0;
  bool m_floodEnded = false;

  // The simulator thread's own (set through Post).
  RequestFault m_requestFault = RequestFault::kBusy;
  int m_requestFaultCount = 0;
  int m_busyCode = 158128;
  int m_staleEchoes = 0;
  bool m_routerSilent = false;
  std::vector<ChainEntry> m_routerError;
  bool m_floodArmed = false;
  Flood m_flood = Flood::kStateChanges;
  int m_floodMs = 0;
  std::uint64_t m_floodCount = 0;
  double m_streamHz = 0;
  std::int64_t m_nextCycleUs = 0;
  std::int64_t m_streamStartUs = 0;
};

}  // namespace ocmmsim
