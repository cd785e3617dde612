// The optical-CMM server simulator.
#include "simulators/ocmm/ocmm_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "simulators/scene/scene.h"

namespace ocmmsim {
namespace {

// Plays the server side of the optical-CMM protocol on two UDP sockets and two TCP listeners, with
// one thread doing the network work. Public calls that change behaviour or send something are
// queued by Post and run on that thread, so connections and fault settings need no lock; m_mutex
// guards what callers read back, such as the log and the subscriptions. A client sends a manifest
// on the command connection, receives a token, and presents it on the data connection; from then
// on requests are answered on the first and cycles flow on the second.
std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes a dotted IPv4 address; names are not resolved.
sockaddr_in Address(const std::string& host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  return address;
}

// A non-blocking socket bound to host:*port (0: the system chooses, *port receives it).
int Bind(int type, const std::string& host, std::uint16_t* port) {
  const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  // Lets the simulator take a fixed port again while connections of an earlier run still linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address = Address(host, *port);
  socklen_t size = sizeof(address);
  // getsockname comes last because a port requested as 0 is known after bind. If any of the steps
  // fails the socket is closed and *port keeps its old value.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (type == SOCK_STREAM && listen(fd, 4) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Runs 65534, 65535, 1: the wrap skips 0, the value that unprompted frames carry as their
// reference, so no numbered frame can be mistaken for "answers nothing".
std::uint16_t NextSequence(std::uint16_t* counter) {
  *counter = *counter == 0xFFFF ? 1 : static_cast<std::uint16_t>(*counter + 1);
  return *counter;
}

}  // namespace

// The configuration is copied in, and after Start the setters change it on the server thread,
// through Post.
Simulator::Simulator(Config config) : m_config(std::move(config)) {}

Simulator::~Simulator() { Stop(); }

// Opens the sockets first and starts the thread last, so Run finds its descriptors complete. The
// ports are copied out of the configuration because Bind overwrites a 0 with the port the system
// chose. On failure Stop closes whatever was opened and false is returned.
bool Simulator::Start() {
  m_ports[0] = m_config.discoveryPort;
  m_ports[1] = m_config.primaryPort;
  m_ports[2] = m_config.secondaryPort;
  m_ports[3] = m_config.routerPort;
  m_discovery = Bind(SOCK_DGRAM, m_config.host, &m_ports[0]);
  m_primaryListen = Bind(SOCK_STREAM, m_config.host, &m_ports[1]);
  m_secondaryListen = Bind(SOCK_STREAM, m_config.host, &m_ports[2]);
  m_router = Bind(SOCK_DGRAM, m_config.host, &m_ports[3]);
  std::uint16_t replyPort = 0;
  // Without a separate reply address this is the discovery descriptor itself, not a second socket.
  // Run and Stop compare the two so that it is neither polled nor closed twice.
  m_replySocket = m_config.replyFrom.empty() ? m_discovery
                                             : Bind(SOCK_DGRAM, m_config.replyFrom, &replyPort);
  if (m_discovery < 0 || m_primaryListen < 0 || m_secondaryListen < 0 || m_router < 0 ||
      m_replySocket < 0 || pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  // Set before the thread exists, since Run tests it on entry.
  m_running = true;
  m_thread = std::thread([this] { Run(); });
  return true;
}

// May be called repeatedly, and the destructor relies on that: a joined thread is no longer
// joinable and closed descriptors are -1. The flag is cleared by a queued action, so actions
// posted earlier still run. The descriptors are closed after the join, when nothing polls them any
// more.
void Simulator::Stop() {
  if (m_thread.joinable()) {
    Post([this] { m_running = false; });
    m_thread.join();
  }
  Close(m_command);
  Close(m_data);
  // Has to come before the loop, which sets m_discovery to -1; after that a shared descriptor
  // would look like a separate one and be closed a second time.
  if (m_replySocket != m_discovery && m_replySocket >= 0) close(m_replySocket);
  for (int* fd : {&m_discovery, &m_router, &m_primaryListen, &m_secondaryListen, &m_wake[0],
                  &m_wake[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  m_replySocket = -1;
}

// Queues an action for the server thread and returns without waiting for it, so the lambdas must
// own copies of what they use. The actions run in the order they were posted.
void Simulator::Post(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.push_back(std::move(action));
  }
  const char byte = 1;
  // The result may be ignored: the pipe is non-blocking, and if it is full there are already bytes
  // in it that will wake the thread.
  [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
}

// One pass waits for input, runs the queued actions, serves the sockets and then sends a cycle if
// one is due. An action or handler that sleeps or blocks holds up everything else.
void Simulator::Run() {
  while (m_running) {
    pollfd fds[8];
    int n = 0;
    // The slots are fixed, because the code below addresses them by index. A descriptor of -1 is
    // skipped by poll and reports no events, so absent connections need no special case.
    fds[n++] = {m_wake[0], POLLIN, 0};
    fds[n++] = {m_discovery, POLLIN, 0};
    fds[n++] = {m_router, POLLIN, 0};
    fds[n++] = {m_primaryListen, POLLIN, 0};
    fds[n++] = {m_secondaryListen, POLLIN, 0};
    fds[n++] = {m_command.fd, POLLIN, 0};
    fds[n++] = {m_data.fd, POLLIN, 0};
    fds[n++] = {m_replySocket != m_discovery ? m_replySocket : -1, POLLIN, 0};
    int timeoutMs = 50;
    if (m_streamHz > 0) {
      const std::int64_t wait = m_nextCycleUs - NowUs();
      // Rounded down to whole milliseconds, so the thread wakes early rather than late: with 9700
      // µs left it sleeps 9 ms, then polls without waiting through the rest.
      timeoutMs = wait <= 0 ? 0 : static_cast<int>(wait / 1000);
    }
    poll(fds, n, timeoutMs);
    if (fds[0].revents) {
      char drain[64];
      while (read(m_wake[0], drain, sizeof(drain)) > 0) {
      }
      std::vector<std::function<void()>> actions;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The queue is swapped out and the lock dropped before the actions run, since many of them
        // lock m_mutex themselves, for example through Close.
        actions.swap(m_actions);
      }
      for (auto& action : actions) action();
    }
    if (fds[1].revents) OnDiscovery(m_discovery);
    if (fds[7].revents) OnDiscovery(m_replySocket);
    if (fds[2].revents) OnRouter();
    if (fds[3].revents) Accept(m_primaryListen, m_command);
    if (fds[4].revents) Accept(m_secondaryListen, m_data);
    // This event may belong to a connection just replaced by Accept. The new socket is
    // non-blocking, so a read with nothing there yields EAGAIN and ReadStream leaves it open.
    if (fds[5].revents) ReadStream(m_command, Channel::kCommand);
    if (fds[6].revents) ReadStream(m_data, Channel::kData);
    StreamTick();
  }
}

// Resets the whole record: unread bytes, sequence counter and the ready flag go with the
// descriptor. Losing the command connection also ends the session, so its subscriptions are
// dropped and waiters woken; losing the data connection does not. It locks m_mutex, so a caller
// must not hold it.
void Simulator::Close(Connection& connection) {
  if (connection.fd >= 0) close(connection.fd);
  connection = Connection{};
  if (&connection == &m_command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = false;
    m_subscriptions.clear();
    m_changed.notify_all();
  }
}

void Simulator::Accept(int listener, Connection& connection) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // One client at a time: a new connection replaces the old one. For the command connection this
  // also clears the session's subscriptions.
  Close(connection);
  const int on = 1;
  // Sends small frames at once instead of letting TCP collect them.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  connection.fd = fd;
}

// Writes from the server thread, repeating after partial sends. When the peer's window is full it
// waits up to a second for room and then gives up on the rest. Without a connection it does
// nothing, so the Send calls need no check of their own.
void Simulator::SendBytes(Connection& connection, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (connection.fd >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end the
    // process.
    const ssize_t n = send(connection.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{connection.fd, POLLOUT, 0};
      if (poll(&writable, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

void Simulator::SendFrame(Connection& connection, std::uint16_t classId,
                          std::vector<std::uint8_t> body, std::uint16_t reference) {
  // Each connection numbers its own frames. The number advances even when no client is there to
  // receive the frame.
  Frame frame{classId, NextSequence(&connection.sequence), reference, std::move(body)};
  SendBytes(connection, EncodeFrame(frame));
}

void Simulator::SendDatagram(int fd, const std::string& address, std::uint16_t port,
                             std::uint16_t classId, std::vector<std::uint8_t> body,
                             std::uint16_t reference) {
  const auto bytes =
      EncodeFrame(Frame{classId, NextSequence(&m_udpSequence), reference, std::move(body)});
  const sockaddr_in to = Address(address, port);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

// Called before the frame is handled, so a successful WaitFor tells that the frame arrived, not
// that it has been answered.
void Simulator::Record(Channel channel, const Frame& frame, const std::string& sender) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.push_back(Received{channel, frame, sender});
  m_changed.notify_all();
}

void Simulator::ReadStream(Connection& connection, Channel channel) {
  std::uint8_t buffer[65536];
  const ssize_t n = recv(connection.fd, buffer, sizeof(buffer), 0);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Close(connection);
    return;
  }
  connection.in.insert(connection.in.end(), buffer, buffer + n);
  std::size_t offset = 0;
  for (;;) {
    std::size_t used = 0;
    bool bad = false;
    auto frame = DecodeFrame(connection.in.data() + offset, connection.in.size() - offset, &used,
                             &bad);
    if (bad) {
      Close(connection);
      return;
    }
    if (!frame) break;
    offset += used;
    Record(channel, *frame, std::string());
    if (channel == Channel::kCommand) {
      OnCommandFrame(*frame);
    } else {
      OnDataFrame(*frame);
    }
    // The handler may have closed the connection, which emptied connection.in; going on would use
    // an offset into a buffer that is gone.
    if (connection.fd < 0) return;
  }
  // Drops the handled frames and keeps the start of an incomplete one for the next read.
  connection.in.erase(connection.in.begin(), connection.in.begin() + offset);
}

std::string Simulator::RefusalIdentity() const {
  std::string text = "<ClientIdentity><InstanceIdentifier>7</InstanceIdentifier>"
                     "<ApplicationCode>21000</ApplicationCode><ApplicationVersion>" +
                     m_config.holderVersion + "</ApplicationVersion><ApplicationDisplayName>" +
                     m_config.holderName + "</ApplicationDisplayName><OrbisTCPProtocolVersion>" +
                     m_config.protocolVersion + "</OrbisTCPProtocolVersion>";
  // kNoStatus leaves the element out altogether, so a refusal without a status can be played too.
  if (m_config.refusalStatus != kNoStatus) {
    text += "<Status>" + std::to_string(m_config.refusalStatus) + "</Status>";
  }
  return text + "</ClientIdentity>";
}

void Simulator::OnCommandFrame(const Frame& frame) {
  if (!m_command.ready) {
    // Until the manifest is accepted, any other frame ends the connection.
    if (frame.classId != kManifest) {
      Close(m_command);
      return;
    }
    BodyReader reader(frame.body);
    // Skips two numbers and a string to reach the identity, the fourth field.
    reader.U32();
    reader.U32();
    reader.String();
    const std::string identity = reader.String();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_manifestIdentity = identity;
    }
    if (!m_config.answerManifest) return;
    BodyWriter accept;
    // -1 stands for "do not refuse". An accepted client gets the token it must present on the data
    // connection. A refused one gets the error chain, the holder's identity and token 0; its
    // connection stays open and unready, so it may send another manifest.
    if (m_config.refusalStatus == -1) {
      accept.String("").String("").U16(m_config.token).String("");
      m_command.ready = true;
    } else {
      accept.String(ChainText(m_config.refusalChain)).String(RefusalIdentity()).U16(0).String("");
    }
    SendFrame(m_command, kAccept, accept.Take(), frame.sequence);
    return;
  }
  OnRequest(frame);
}

// The first frame must carry the token given out on the command connection, and that connection
// must still be ready. Anything else closes the data connection alone. Later frames are logged but
// not acted on.
void Simulator::OnDataFrame(const Frame& frame) {
  if (m_data.ready) return;
  BodyReader reader(frame.body);
  const std::uint16_t token = reader.U16();
  if (frame.classId != kToken || !reader.ok() || token != m_config.token || !m_command.ready) {
    Close(m_data);
    return;
  }
  m_data.ready = true;
  if (m_config.reportStates) SendFrame(m_command, kStateChange, BodyWriter().U16(2).Take());
  if (!m_config.hardwareOnConnect.empty()) {
    SendFrame(m_command, kSendSettings,
              BodyWriter().U16(0).String(Compress(m_config.settingsDocument)).Take());
    SendFrame(m_command, kHardwareConfigChanged,
              BodyWriter().String(m_config.hardwareOnConnect).Take());
  }
  // Set after the opening frames have been sent, so a caller that sees IsConnected knows they
  // precede whatever it sends next.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_connected = true;
  m_changed.notify_all();
}

// Normally a request gets an acknowledgement that refers to its sequence number, then a result
// that carries its request id. The armed faults change that order or leave parts out. Unknown
// classes get no answer and use up no fault.
void Simulator::OnRequest(const Frame& frame) {
  BodyReader reader(frame.body);
  const std::uint16_t requestId = reader.U16();
  auto acknowledge = [&] { SendFrame(m_command, kServerAcknowledgement, {}, frame.sequence); };
  switch (frame.classId) {
    case kClientDisconnect:
      Close(m_data);
      Close(m_command);
      return;
    case kGetSettings:
      // Of the armed faults only kNoResult concerns this request; others stay armed for a later
      // one. The settings go out ahead of the acknowledgement.
      if (m_requestFaultCount > 0 && m_requestFault == RequestFault::kNoResult) {
        --m_requestFaultCount;
      } else {
        SendFrame(m_command, kSendSettings,
                  BodyWriter().U16(requestId).String(Compress(m_config.settingsDocument)).Take());
      }
      acknowledge();
      return;
    case kSubscribe: {
      // A subscription starts with its group number instead of a request id, so the body is read
      // again from the beginning. It is acknowledged without a result.
      BodyReader subscription(frame.body);
      const std::uint32_t group = subscription.U32();
      const std::uint16_t on = subscription.U16();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (on) {
          m_subscriptions.insert(group);
        } else {
          m_subscriptions.erase(group);
        }
      }
      acknowledge();
      return;
    }
    case kSetSettings: {
      const auto plain = Decompress(reader.String());
      std::lock_guard<std::mutex> lock(m_mutex);
      // Kept before the fault handling below, so the settings are stored even if the request is
      // then refused or left unanswered. Data that does not unpack is kept as an empty string.
      m_keptSettings = plain ? *plain : std::string();
      break;
    }
    case kQueueStart:
    case kQueueTrigger:
    case kQueueStop:
    case kQueueResume:
      break;
    default:
      return;
  }
  const bool faulty = m_requestFaultCount > 0;
  // Counts requests, whatever the fault: armed with 2, the next two are spoiled and the third is
  // answered normally.
  if (faulty) --m_requestFaultCount;
  if (faulty && m_requestFault == RequestFault::kSilence) return;
  if (faulty && (m_requestFault == RequestFault::kDripAcknowledgement ||
                 m_requestFault == RequestFault::kCloseInAcknowledgement)) {
    const bool drip = m_requestFault == RequestFault::kDripAcknowledgement;
    // Dripping still ends in a success result. The other fault stops halfway through the
    // acknowledgement and closes both connections, so no result can follow.
    SendAcknowledgement(frame.sequence, drip, !drip);
    if (drip) SendFrame(m_command, kResultSuccess, BodyWriter().U16(requestId).Take());
    return;
  }
  if (faulty && m_requestFault == RequestFault::kNoResult) {
    acknowledge();
    return;
  }
  std::vector<std::uint8_t> result;
  std::uint16_t resultClass = kResultSuccess;
  if (faulty && (m_requestFault == RequestFault::kBusy || m_requestFault == RequestFault::kFailure)) {
    const int code = m_requestFault == RequestFault::kBusy ? m_busyCode : 158000;
    resultClass = kResultFailure;
    result = BodyWriter()
                 .U16(requestId)
                 .String(ChainText({{code, "The simulator refuses the request."}}))
                 .Take();
  } else {
    result = BodyWriter().U16(requestId).Take();
  }
  if (faulty && m_requestFault == RequestFault::kResultBeforeAck) {
    SendFrame(m_command, resultClass, std::move(result));
    acknowledge();
    return;
  }
  acknowledge();
  // The flood goes between the acknowledgement and the result, so the client has to get through it
  // while still waiting for its result. This thread serves nothing else until it ends.
  if (m_floodArmed) RunFlood();
  SendFrame(m_command, resultClass, std::move(result));
  // Start reports state 1 and stop state 2; trigger and resume report none, and neither does a
  // refused request.
  if (m_config.reportStates && resultClass == kResultSuccess &&
      (frame.classId == kQueueStart || frame.classId == kQueueStop)) {
    SendFrame(m_command, kStateChange,
              BodyWriter().U16(frame.classId == kQueueStart ? 1 : 2).Take());
  }
}

void Simulator::SendAcknowledgement(std::uint16_t reference, bool drip, bool closeHalfway) {
  Frame frame{kServerAcknowledgement, NextSequence(&m_command.sequence), reference, {}};
  const std::vector<std::uint8_t> bytes = EncodeFrame(frame);
  if (closeHalfway) {
    SendBytes(m_command, {bytes.begin(), bytes.begin() + bytes.size() / 2});
    Close(m_data);
    Close(m_command);
    return;
  }
  for (std::size_t i = 0; drip && i < bytes.size(); ++i) {
    SendBytes(m_command, {bytes[i]});
    // Spreads the bytes 30 ms apart, so the client has to assemble the frame from many reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

// Sends up to m_floodCount frames, for at most m_floodMs, and disarms itself first so that one
// arming gives one flood. Frames are built in batches to keep encoding from limiting the rate.
// With 2500 frames the batches hold 1024, 1024 and 452, and the next size of 0 ends the loop.
void Simulator::RunFlood() {
  m_floodArmed = false;
  Connection& connection = m_flood == Flood::kStateChanges ? m_command : m_data;
  const std::int64_t end = NowUs() + std::int64_t{m_floodMs} * 1000;
  constexpr std::uint64_t kBatch = 1024;
  // The frames first..first+count-1 of the flood, back to back.
  auto makeBatch = [&](std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t i = first; i < first + count; ++i) {
      Frame frame{m_flood == Flood::kStateChanges ? kStateChange : kCycle,
                  NextSequence(&connection.sequence), 0, {}};
      if (m_flood == Flood::kStateChanges) {
        // Alternates between states 1 and 2, so successive frames differ.
        frame.body = BodyWriter().U16(static_cast<std::uint16_t>(1 + i % 2)).Take();
      } else {
        // Either the same group in each frame or a new one per frame, counted up from 1000. The
        // cycles carry no items.
        const auto group = static_cast<std::uint32_t>(m_flood == Flood::kCycles ? 1 : 1000 + i);
        frame.body = BodyWriter().U32(group).U16(0).U32(0).Take();
      }
      const std::vector<std::uint8_t> frameBytes = EncodeFrame(frame);
      bytes.insert(bytes.end(), frameBytes.begin(), frameBytes.end());
    }
    return bytes;
  };
  std::uint64_t sent = 0;
  std::vector<std::uint8_t> batch;
  std::uint64_t builtFrames = 0;  // in the batch
  std::uint64_t batchFrames = 0;  // of the batch under way, counted once it is sent whole
  std::size_t offset = 0;  // of the batch's first byte not yet sent
  while (connection.fd >= 0 && NowUs() < end) {
    if (offset == batch.size()) {
      sent += batchFrames;
      // Cleared once counted; otherwise the last batch would be added again after the loop.
      batchFrames = 0;
      const std::uint64_t frames = std::min(kBatch, m_floodCount - sent);
      if (frames == 0) break;
      // A full batch of alike frames serves again (their sequences repeat: nobody checks).
      if (m_flood == Flood::kDistinctGroups || frames != builtFrames) {
        batch = makeBatch(sent, frames);
        builtFrames = frames;
      }
      batchFrames = frames;
      offset = 0;
    }
    const ssize_t n =
        send(connection.fd, batch.data() + offset, batch.size() - offset, MSG_NOSIGNAL);
    if (n > 0) {
      offset += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{connection.fd, POLLOUT, 0};
      // A short wait, so that the time limit is checked even if the client has stopped reading.
      poll(&writable, 1, 100);
    } else {
      break;
    }
  }
  // Counts a batch that was completed just as the time ran out. A batch sent in part is left out,
  // so the total covers whole batches.
  if (offset == batch.size()) sent += batchFrames;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_floodSent = sent;
  m_floodEnded = true;
  m_changed.notify_all();
}

// Version 0 gives text in place of the number, version 2 adds the remote address, and other
// versions give just their number.
std::string Simulator::EchoReplyText() const {
  switch (m_config.echoVersion) {
    case 0:
      return "<Reply><Version>unreadable</Version></Reply>";
    case 2:
      return "<Reply><Version>2</Version><IpAddressRemote>" + m_config.remoteAddress +
             "</IpAddressRemote></Reply>";
    default:
      return "<Reply><Version>" + std::to_string(m_config.echoVersion) + "</Version></Reply>";
  }
}

void Simulator::OnDiscovery(int fd) {
  std::uint8_t buffer[2048];
  sockaddr_in from{};
  socklen_t size = sizeof(from);
  const ssize_t n =
      recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (n <= 0) return;
  std::size_t used = 0;
  bool bad = false;
  auto frame = DecodeFrame(buffer, static_cast<std::size_t>(n), &used, &bad);
  if (!frame) return;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
  // The channel tells which address the client used: the discovery socket or the separate reply
  // socket.
  Record(fd == m_discovery ? Channel::kDiscovery : Channel::kReply, *frame, text);
  if (frame->classId != kEchoRequest) return;
  std::uint16_t reference = frame->sequence;
  if (m_staleEchoes > 0) {
    --m_staleEchoes;
    // A stale echo refers to the request before this one: request 7 is answered with reference 6,
    // which a client matching by sequence should not accept.
    reference = static_cast<std::uint16_t>(reference - 1);
  }
  // Answers from the reply socket, even if the request came in on the discovery socket, so the
  // reply can come from another address than the one asked.
  SendDatagram(m_replySocket, text, ntohs(from.sin_port), kEchoReply,
               BodyWriter().String(EchoReplyText()).Take(), reference);
}

void Simulator::OnRouter() {
  std::uint8_t buffer[65536];
  sockaddr_in from{};
  socklen_t size = sizeof(from);
  const ssize_t n =
      recvfrom(m_router, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (n <= 0) return;
  std::size_t used = 0;
  bool bad = false;
  auto frame = DecodeFrame(buffer, static_cast<std::size_t>(n), &used, &bad);
  if (!frame) return;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
  Record(Channel::kRouter, *frame, text);
  // The request has been logged by now, so a test can still see it arrive.
  if (m_routerSilent) return;
  const std::uint16_t port = ntohs(from.sin_port);
  // An unprompted notice, hence reference 0, sent ahead of the real answer. The client has to skip
  // it to find the reply to its request.
  if (!m_config.gateway.empty()) {
    SendDatagram(m_router, text, port, kRouterGateway, BodyWriter().String(m_config.gateway).Take(),
                 0);
  }
  // While an error chain is set it replaces the answer to any request, status queries included.
  if (!m_routerError.empty()) {
    SendDatagram(m_router, text, port, kRouterError,
                 BodyWriter().String(ChainText(m_routerError)).Take(), frame->sequence);
  } else if (frame->classId == kRouterGetNetworkStatus) {
    SendDatagram(m_router, text, port, kRouterNetworkStatus,
                 BodyWriter().U8(m_config.networkStatus).Take(), frame->sequence);
  } else {
    SendDatagram(m_router, text, port, kRouterAcknowledgement, {}, frame->sequence);
  }
}

void Simulator::StreamTick() {
  if (m_streamHz <= 0 || !m_data.ready) return;
  const std::int64_t now = NowUs();
  if (now < m_nextCycleUs) return;
  static const scene::Scene kScene = scene::Scene::Standard(scene::SceneObject::Kind::kSphere);
  const scene::Rigid pose = kScene.ScannerPose((now - m_streamStartUs) * 1e-6);
  CycleItem item;
  // The position, then the rotation column by column.
  item.values = {pose.translation[0],  pose.translation[1],  pose.translation[2],
                 pose.rotation[0][0], pose.rotation[1][0], pose.rotation[2][0],
                 pose.rotation[0][1], pose.rotation[1][1], pose.rotation[2][1],
                 pose.rotation[0][2], pose.rotation[1][2], pose.rotation[2][2]};
  // The low 32 bits of the microsecond clock, which wrap after about 71.6 minutes.
  item.timestamp = static_cast<std::uint32_t>(now);
  std::set<std::uint32_t> groups;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied so that the lock is not held while sending, which may wait for a slow client.
    groups = m_subscriptions;
  }
  for (std::uint32_t group : groups) {
    BodyWriter body;
    // 13 is 1 + 4 + 8: values, status and time stamp are present, laid out as in SendCycle. One
    // item of kind 3 follows.
    body.U32(group).U16(13).U32(1).U8(3);
    for (double value : item.values) body.F64(value);
    body.U32(item.status).U32(item.timestamp);
    SendFrame(m_data, kCycle, body.Take());
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts ticks, not frames: one tick with three subscribed groups sends three frames and adds
    // one. Without subscriptions it still adds one.
    ++m_cyclesSent;
  }
  m_nextCycleUs += static_cast<std::int64_t>(1e6 / m_streamHz);
  // Adding the period to the due time keeps the average rate. After a long delay the missed cycles
  // are dropped instead of sent in a burst: at 100 Hz and 25 ms late, the next is due now, not 15
  // ms ago.
  if (m_nextCycleUs < now) m_nextCycleUs = now;
}

void Simulator::SetEchoVersion(int version) {
  Post([this, version] { m_config.echoVersion = version; });
}

void Simulator::SetRefusal(int status) {
  Post([this, status] { m_config.refusalStatus = status; });
}

void Simulator::ArmRequestFault(RequestFault fault, int count, int busyCode) {
  Post([=, this] {
    m_requestFault = fault;
    m_requestFaultCount = count;
    m_busyCode = busyCode;
  });
}

void Simulator::ArmFlood(Flood flood, int durationMs, std::uint64_t count) {
  {
    // Reset here and not in the queued action, so FloodEnded cannot still report the previous
    // flood once this call returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_floodSent = 0;
    m_floodEnded = false;
  }
  Post([=, this] {
    m_floodArmed = true;
    m_flood = flood;
    m_floodMs = durationMs;
    m_floodCount = count;
  });
}

std::uint64_t Simulator::FloodSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_floodSent;
}

bool Simulator::FloodEnded() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_floodEnded;
}

void Simulator::ArmEchoFault(EchoFault, int count) {
  Post([this, count] { m_staleEchoes = count; });
}

void Simulator::SetRouterSilent(bool silent) {
  Post([this, silent] { m_routerSilent = silent; });
}

void Simulator::SetRouterError(std::vector<ChainEntry> chain) {
  Post([this, chain = std::move(chain)] { m_routerError = chain; });
}

void Simulator::SendStateChange(std::uint16_t state) {
  Post([this, state] { SendFrame(m_command, kStateChange, BodyWriter().U16(state).Take()); });
}

void Simulator::SendButtonEvent(std::uint32_t button) {
  Post([this, button] { SendFrame(m_command, kButtonEvent, BodyWriter().U32(button).Take()); });
}

void Simulator::SendHardwareConfigChanged(const std::string& archiveText) {
  Post([this, archiveText] {
    SendFrame(m_command, kHardwareConfigChanged, BodyWriter().String(archiveText).Take());
  });
}

void Simulator::SendError(const std::vector<ChainEntry>& chain) {
  Post([this, chain] {
    SendFrame(m_command, kServerError, BodyWriter().String(ChainText(chain)).Take());
  });
}

void Simulator::SendSpontaneousError(const std::vector<ChainEntry>& chain) {
  Post([this, chain] {
    SendFrame(m_command, kSpontaneousError, BodyWriter().String(ChainText(chain)).Take());
  });
}

void Simulator::SendSettings(const std::string& archiveText) {
  Post([this, archiveText] {
    SendFrame(m_command, kSendSettings, BodyWriter().U16(0).String(Compress(archiveText)).Take());
  });
}

void Simulator::SendPackedSettings(const std::string& packed) {
  // Sent as given, without Compress, so the client can be handed data that does not unpack.
  Post([this, packed] { SendFrame(m_command, kSendSettings, BodyWriter().U16(0).String(packed).Take()); });
}

void Simulator::SendDisconnect() {
  // Announces the disconnect but leaves the connections open; DropConnections closes them.
  Post([this] { SendFrame(m_command, kServerDisconnect, {}); });
}

void Simulator::SendCycle(std::uint32_t group, std::uint16_t flags,
                          const std::vector<CycleItem>& items) {
  Post([this, group, flags, items] {
    BodyWriter body;
    body.U32(group).U16(flags).U32(static_cast<std::uint32_t>(items.size()));
    for (const CycleItem& item : items) {
      body.U8(item.kind);
      // The flags choose the parts of each item: 1 its values, 4 its status, 8 its time stamp. The
      // layout of the values depends on the kind.
      if (flags & 1) {
        if (item.kind == 4) {
          body.Bytes(item.time, sizeof(item.time));
        } else if (item.kind == 5) {
          // Kind 5 needs at least two values; with fewer, at() throws on the server thread.
          body.F64(item.values.at(0)).F64(item.values.at(1));
          body.U16(item.minIntensity).U16(item.maxIntensity);
        } else {
          for (double value : item.values) body.F64(value);
        }
      }
      if (flags & 4) body.U32(item.status);
      if (flags & 8) body.U32(item.timestamp);
    }
    SendFrame(m_data, kCycle, body.Take());
  });
}

void Simulator::StreamCycles(double hz) {
  Post([this, hz] {
    m_streamHz = hz;
    // The first cycle is due at once, and the scanner's path starts again from time zero. A rate
    // of 0 or less stops the stream and leaves the count readable.
    m_streamStartUs = m_nextCycleUs = NowUs();
    if (hz <= 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cyclesSent = 0;
  });
}

void Simulator::SendShortFrame() {
  // Written out by hand and sent with SendBytes, so the connection's sequence counter does not
  // move.
  Post([this] { SendBytes(m_command, {4, 0, 0x0E, 0x06, 2, 0, 0, 0}); });
}

void Simulator::SendOversizeFrame() {
  Post([this] {
    // A header that claims 65535 bytes, more than the command connection's window.
    std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0x0E, 0x06, 2, 0, 0, 0};
    // 1000 bytes are sent in all, far fewer than the header claims, so the frame stays incomplete.
    bytes.resize(1000, 0);
    SendBytes(m_command, bytes);
  });
}

void Simulator::SendUnknownClass() {
  Post([this] { SendFrame(m_command, 9999, BodyWriter().U16(1).Take()); });
}

void Simulator::SendSplitStateChange(std::uint16_t state, int pauseMs) {
  Post([this, state, pauseMs] {
    const auto bytes = EncodeFrame(
        Frame{kStateChange, NextSequence(&m_command.sequence), 0, BodyWriter().U16(state).Take()});
    // Five bytes end inside the eight-byte header, so the client cannot even know the frame's
    // length until the pause is over. The pause holds up the whole server.
    SendBytes(m_command, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    SendBytes(m_command, std::vector<std::uint8_t>(bytes.begin() + 5, bytes.end()));
  });
}

void Simulator::DropConnections() {
  Post([this] {
    Close(m_data);
    Close(m_command);
  });
}

void Simulator::DropCommandConnection() {
  // The data connection stays open, but with the subscriptions cleared the stream has no group
  // left to send.
  Post([this] { Close(m_command); });
}

// Counts over the whole log, including frames that came before the call: waiting for 2 when one is
// already logged needs just one more. Returns false if the time runs out first.
bool Simulator::WaitFor(Channel channel, std::uint16_t classId, int timeoutMs,
                        std::size_t count) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    std::size_t seen = 0;
    for (const Received& received : m_log) {
      if (received.channel == channel && received.frame.classId == classId) ++seen;
    }
    return seen >= count;
  });
}

std::vector<Received> Simulator::Log() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

std::size_t Simulator::Count(Channel channel, std::uint16_t classId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t seen = 0;
  for (const Received& received : m_log) {
    if (received.channel == channel && received.frame.classId == classId) ++seen;
  }
  return seen;
}

std::string Simulator::KeptSettings() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_keptSettings;
}

std::string Simulator::ManifestIdentity() const {
  // The identity from the latest manifest, kept after a refusal or disconnect.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_manifestIdentity;
}

std::set<std::uint32_t> Simulator::Subscriptions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscriptions;
}

bool Simulator::IsConnected() const {
  // True from the accepted token until the command connection closes; losing the data connection
  // alone does not clear it.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connected;
}

std::uint64_t Simulator::CyclesSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cyclesSent;
}

}  // namespace ocmmsim
