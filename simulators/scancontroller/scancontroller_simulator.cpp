// The scanner controller simulator's server.
#include "simulators/scancontroller/scancontroller_simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "simulators/scancontroller/sim_protocol.h"

namespace scansim {
namespace {

// Serves one control and one data client from a single thread, which polls the sockets, feeds
// received bytes to frame readers and writes out queued frames once they are due. Commands go to
// the model, whose answers are queued on the control connection, possibly altered by an injected
// fault; while the model is capturing, images are queued on the data connection. Public calls from
// other threads mostly set state under m_lock, which the thread picks up in its next round. Start
// must come before any traffic, and Stop joins the thread before it closes the sockets.
int Listen(std::uint16_t port, std::uint16_t* bound, std::string* reason) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  ::sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  // A failed socket call is caught by the first test, before the descriptor is used to bind. With
  // port 0 the system picks a port, and getsockname is what reveals it.
  if (fd < 0 || ::bind(fd, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<::sockaddr*>(&a), &length) != 0) {
    // The message is built before the close below, which could change errno.
    if (reason) *reason = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return fd;
}

Bytes AckBody() {
  Bytes b;
  PutU32(b, 0);
  PutU32(b, 0);
  return b;
}

}  // namespace

// Without a source the images are the test pattern.
ScanControllerSimulator::ScanControllerSimulator(SimulatorOptions options,
                                                 std::unique_ptr<ImageSource> source)
    : m_options(options),
      m_source(source ? std::move(source) : std::make_unique<TestPatternSource>()) {}

// The thread has to be joined before its std::thread member is destroyed, or the program would
// terminate.
ScanControllerSimulator::~ScanControllerSimulator() { Stop(); }

bool ScanControllerSimulator::Start(std::string* reason) {
  m_controlListener = Listen(m_options.controlPort, &m_controlPort, reason);
  if (m_controlListener < 0) return false;
  if (m_options.refuseDataPort) {
    // Binding and closing again yields a concrete port number to report, even when port 0 was
    // asked for.
    int probe = Listen(m_options.dataPort, &m_dataPort, reason);  // a port nothing listens on
    if (probe >= 0) ::close(probe);
  } else {
    m_dataListener = Listen(m_options.dataPort, &m_dataPort, reason);
    if (m_dataListener < 0) return false;
  }
  // Cleared before the thread starts: after an earlier Stop the flag is still set, and Run would
  // return at once.
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

// The join comes before the lock is taken, because the thread needs m_lock to finish its round.
// Only then are the descriptors closed, so none goes away while it is being polled. A second call
// finds no thread to join and descriptors of -1.
void ScanControllerSimulator::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_lock);
  Close(m_control);
  Close(m_data);
  for (int* fd : {&m_controlListener, &m_dataListener}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Rules are tried in the order they were injected, and each is used up by the first reply it
// matches.
void ScanControllerSimulator::Inject(FaultRule rule) {
  std::lock_guard lock(m_lock);
  m_faults.push_back(rule);
}

// Silence holds back images, lifetick requests and lifetick replies. Received frames are still
// logged, and raw bytes and frames already queued still go out.
void ScanControllerSimulator::SetDataSilent(bool silent) {
  std::lock_guard lock(m_lock);
  m_dataSilent = silent;
}

// A limit of 0 means no limit. The limit counts from the start of the capture, not from this call,
// and a rate of 0 or less sends images as fast as the queue empties.
void ScanControllerSimulator::SetImageRate(double imagesPerSecond, std::uint32_t limit) {
  std::lock_guard lock(m_lock);
  m_options.imagesPerSecond = imagesPerSecond;
  m_options.imageLimit = limit;
}

// The bytes go out as they are, without a frame header or a sequence number, so malformed input
// for a client can be produced here.
void ScanControllerSimulator::SendRawControl(Bytes bytes) {
  std::lock_guard lock(m_lock);
  m_rawControl.push_back(std::move(bytes));
}

void ScanControllerSimulator::SendRawData(Bytes bytes) {
  std::lock_guard lock(m_lock);
  m_rawData.push_back(std::move(bytes));
}

// Only a flag is set: the server thread uses the descriptors outside the lock, so it does the
// closing itself at the start of its next round.
void ScanControllerSimulator::DropConnections() {
  std::lock_guard lock(m_lock);
  m_drop = true;
}

std::vector<LoggedCommand> ScanControllerSimulator::Commands() const {
  std::lock_guard lock(m_lock);
  return m_commands;
}

std::vector<std::uint16_t> ScanControllerSimulator::DataReceived() const {
  std::lock_guard lock(m_lock);
  return m_dataLog;
}

// n is a total over the simulator's life, confirmations included, not a number of further
// commands. To wait for one more, take the current count and add 1. Returns false if the time runs
// out first.
bool ScanControllerSimulator::WaitForCommands(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(m_lock);
  return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_commands.size() >= n; });
}

// Counts raw items of both connections together, from the moment they are queued; their bytes may
// not have reached the socket yet.
bool ScanControllerSimulator::WaitForRawSent(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(m_lock);
  return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_rawSent >= n; });
}

bool ScanControllerSimulator::WaitForData(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(m_lock);
  return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_dataLog.size() >= n; });
}

// Skips 0 on overflow: 65535 is followed by 1. Close resets the counter to 1, so the first frame
// on an accepted connection carries 2.
std::uint16_t ScanControllerSimulator::NextSequence(Connection& connection) {
  connection.sequence = static_cast<std::uint16_t>(connection.sequence + 1);
  if (connection.sequence == 0) connection.sequence = 1;
  return connection.sequence;
}

// Uses up a sequence number with each call, so frames should be queued in the order they are
// built.
Bytes ScanControllerSimulator::FrameBytes(Connection& connection, std::uint16_t classId,
                                          std::uint16_t reference, const Bytes& body) {
  Bytes out;
  AppendFrame(out, classId, NextSequence(connection), reference, body.data(), body.size());
  return out;
}

void ScanControllerSimulator::Queue(Connection& connection, Bytes bytes, Clock::duration delay,
                                    bool closeAfter) {
  Pending pending;
  pending.bytes = std::move(bytes);
  pending.due = Clock::now() + delay;
  pending.closeAfter = closeAfter;
  Queue(connection, std::move(pending));
}

void ScanControllerSimulator::Queue(Connection& connection, Pending pending) {
  // Bytes for a closed connection are dropped rather than kept for the next client.
  if (!connection.open()) return;
  // Frames leave in order: none before an earlier delayed one.
  if (!connection.out.empty()) pending.due = std::max(pending.due, connection.out.back().due);
  // Due times in the queue therefore never decrease: if a frame is delayed by 500 ms and another
  // is queued 100 ms later without delay, the second waits the remaining 400 ms. Looking at the
  // front alone is enough to know when to write.
  connection.out.push_back(std::move(pending));
}

// Applies the first rule whose class is the command's, or 0 for any class; without one the reply
// goes out unchanged. The caller holds m_lock.
void ScanControllerSimulator::QueueWithFault(Connection& connection, std::uint16_t classId,
                                             std::uint16_t reference, const Bytes& body,
                                             std::uint16_t commandClass) {
  auto rule = std::find_if(m_faults.begin(), m_faults.end(), [&](const FaultRule& r) {
    return r.commandClass == 0 || r.commandClass == commandClass;
  });
  if (rule == m_faults.end()) {
    Queue(connection, FrameBytes(connection, classId, reference, body));
    return;
  }
  // Copied first, since erasing the rule ends its life in the list.
  FaultRule fault = *rule;
  m_faults.erase(rule);
  auto other = static_cast<std::uint16_t>(reference + 1000);
  auto ms = std::chrono::milliseconds(fault.value);
  switch (fault.kind) {
    case Fault::kDelay:
      Queue(connection, FrameBytes(connection, classId, reference, body), ms);
      break;
    case Fault::kDrop:
      // No frame is built, so the dropped reply leaves no gap in the sequence numbers.
      break;
    case Fault::kWrongReference:
      Queue(connection, FrameBytes(connection, classId, other, body));
      break;
    case Fault::kWrongClass:
      // The value 0 turns the reply into an acknowledgement with a zero body; any other value
      // becomes the class, and the body stays.
      if (fault.value == 0) {
        Queue(connection, FrameBytes(connection, id::kAck, reference, AckBody()));
      } else {
        Queue(connection,
              FrameBytes(connection, static_cast<std::uint16_t>(fault.value), reference, body));
      }
      break;
    case Fault::kSplit: {
      Bytes frame = FrameBytes(connection, classId, reference, body);
      std::size_t half = frame.size() / 2;
      Queue(connection, Bytes(frame.begin(), frame.begin() + half));
      // Only the second half is delayed, so the client has to keep the first half until the rest
      // arrives.
      Queue(connection, Bytes(frame.begin() + half, frame.end()), ms);
      break;
    }
    case Fault::kCoalesce: {
      Bytes both = FrameBytes(connection, id::kAck, other, AckBody());
      Bytes frame = FrameBytes(connection, classId, reference, body);
      both.insert(both.end(), frame.begin(), frame.end());
      // Both frames share one queue entry and so are offered to the socket in a single write, the
      // acknowledgement with the foreign reference first.
      Queue(connection, std::move(both));
      break;
    }
    case Fault::kBadLength: {
      Bytes frame = FrameBytes(connection, classId, reference, body);
      std::uint32_t length = static_cast<std::uint32_t>(frame.size() + fault.value);
      // Overwrites the length at the frame's start, high byte first, while the bytes sent stay the
      // same: a 20-byte frame with value 100 claims 120.
      for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
      Queue(connection, std::move(frame));
      break;
    }
    case Fault::kCloseMidFrame: {
      Bytes frame = FrameBytes(connection, classId, reference, body);
      frame.resize(frame.size() / 2);
      // The connection closes once the last byte of this half has been written, not before.
      Queue(connection, std::move(frame), {}, true);
      break;
    }
    case Fault::kStray:
      Queue(connection, FrameBytes(connection, classId, other, body));
      Queue(connection, FrameBytes(connection, classId, reference, body));
      break;
    case Fault::kStatus: {
      Bytes refused = body;
      auto status = static_cast<std::uint32_t>(fault.value);
      // The status replaces the first four bytes of the body, high byte first; a shorter body is
      // overwritten only as far as it reaches, and later bytes are kept.
      for (int i = 0; i < 4 && i < static_cast<int>(refused.size()); ++i) {
        refused[i] = static_cast<std::uint8_t>(status >> (24 - 8 * i));
      }
      Queue(connection, FrameBytes(connection, classId, reference, refused));
      break;
    }
  }
}

// Every reply refers to the command's sequence number. An exchange without confirmation is queued
// whole, and a fault rule touches only its first frame, which is a progress message if there is
// one. An exchange with confirmation bypasses the rules and replaces any exchange still waiting.
void ScanControllerSimulator::SendExchange(const Frame& command, Exchange exchange) {
  std::deque<Reply> frames(std::make_move_iterator(exchange.progress.begin()),
                           std::make_move_iterator(exchange.progress.end()));
  if (exchange.confirm) {
    m_awaiting = Awaiting{true, command.sequence, 0, std::move(frames), std::move(exchange.final)};
    SendNextOfAwaiting();
    return;
  }
  frames.push_back(std::move(exchange.final));
  bool first = true;
  for (const Reply& reply : frames) {
    if (first) {
      QueueWithFault(m_control, reply.classId, command.sequence, reply.body, command.classId);
    } else {
      Queue(m_control, FrameBytes(m_control, reply.classId, command.sequence, reply.body));
    }
    first = false;
  }
}

// Sends one message per call. Four progress messages thus take four confirmations before the final
// reply: the first message goes out with the command, and each confirmation releases the next
// step.
void ScanControllerSimulator::SendNextOfAwaiting() {
  if (m_awaiting.progress.empty()) {
    Queue(m_control, FrameBytes(m_control, m_awaiting.final.classId, m_awaiting.commandSequence,
                                m_awaiting.final.body));
    // From here on a late or repeated confirmation is ignored.
    m_awaiting.active = false;
    return;
  }
  Reply next = std::move(m_awaiting.progress.front());
  m_awaiting.progress.pop_front();
  Bytes frame = FrameBytes(m_control, next.classId, m_awaiting.commandSequence, next.body);
  // FrameBytes has just stored the number it used in the connection; it must be read before
  // another frame is built, because the confirmation has to refer to it.
  m_awaiting.progressSequence = m_control.sequence;
  Queue(m_control, std::move(frame));
}

// Runs with m_lock held by Read. The command is logged before it is handled, so a waiting test
// also sees confirmations that are then ignored.
void ScanControllerSimulator::OnCommand(const Frame& frame) {
  m_commands.push_back(LoggedCommand{frame.classId, frame.sequence, frame.reference, frame.body});
  m_logged.notify_all();
  if (frame.classId == id::kConfirmation) {
    BodyReader r(frame.body);
    std::uint16_t goOn = 0;
    // A confirmation that comes unasked, refers to another message or has too short a body gets no
    // answer, and the exchange keeps waiting.
    if (!m_awaiting.active || frame.reference != m_awaiting.progressSequence || !r.U16(&goOn)) {
      return;
    }
    // With the remaining progress messages gone, the call below sends the final reply straight
    // away.
    if (goOn == 0) m_awaiting.progress.clear();
    SendNextOfAwaiting();
    return;
  }
  SendExchange(frame, m_model.Handle(frame));
}

void ScanControllerSimulator::OnData(const Frame& frame) {
  m_dataLog.push_back(frame.classId);
  m_logged.notify_all();
  if (frame.classId == id::kLifetickRequest && !m_dataSilent) {
    Queue(m_data, FrameBytes(m_data, id::kLifetickReply, frame.sequence, {}));
  }
}

void ScanControllerSimulator::StreamImages(Clock::time_point now) {
  if (!m_data.open() || !m_model.Capturing() || m_dataSilent) {
    m_wasCapturing = m_model.Capturing();
    return;
  }
  double rate = m_options.imagesPerSecond;
  // A capture that has just begun restarts the count for the image limit and makes its first image
  // due at once.
  if (!m_wasCapturing) {
    m_wasCapturing = true;
    m_imagesThisCapture = 0;
    m_nextImage = now;
  }
  auto period = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1.0 / rate))
                         : Clock::duration::zero();
  // At most two frames wait in the queue, so a slow client lowers the image rate instead of making
  // memory grow. With no rate set, this bound is what ends the loop when there is no image limit.
  while ((m_options.imageLimit == 0 || m_imagesThisCapture < m_options.imageLimit) &&
         now >= m_nextImage && m_data.out.size() < 2) {
    FrameInfo info;
    info.imageNumber = m_model.TakeImageNumber();
    info.triggerNumber = SyncPulse();
    info.imageMarker = m_model.ImageMarker();
    // Microseconds since m_epoch in 32 bits, which wrap to 0 after about 71.6 minutes.
    info.timestamp = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - m_epoch).count());
    m_model.VideoWindow(&info.x1, &info.y1, &info.x2, &info.y2);
    info.laserPower = static_cast<std::uint16_t>(m_model.Setting(id::kSetLaserPower));
    info.integrationLines = static_cast<std::uint16_t>(m_model.Setting(id::kSetIntegrationLines));
    info.dlpcEnabled = m_model.Setting(id::kSetDlpcEnabled) != 0;
    // Blocks are reused once sent: streaming allocates nothing per image.
    Pending image;
    if (!m_spare.empty()) {
      image.bytes = std::move(m_spare.back());
      m_spare.pop_back();
    }
    m_source->Render(info, image.bytes);
    std::uint8_t* head = image.head.data();
    auto put = [&head](std::uint32_t value, int bytes) {
      for (int i = bytes - 1; i >= 0; --i) *head++ = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // The frame header is kept apart from the block, so the pixels need not be copied behind it.
    // The length covers the header, the four-byte block size and the block itself.
    put(static_cast<std::uint32_t>(kHeaderSize + 4 + image.bytes.size()), 4);
    put(id::kImage, 2);
    put(NextSequence(m_data), 2);
    put(0, 2);
    put(static_cast<std::uint32_t>(image.bytes.size()), 4);
    image.headSize = image.head.size();
    image.due = now;
    Queue(m_data, std::move(image));
    ++m_imagesThisCapture;
    ++m_imagesSent;
    // After a stall at most about one period is made up. At 100 images a second, an image sent 50
    // ms late would put the next one 40 ms in the past; it is moved to 10 ms ago instead, so no
    // long burst follows.
    m_nextImage = rate > 0 ? std::max(m_nextImage + period, now - period) : now;
  }
}

// The sync output: while triggering is on, every (skip count + 1)-th image pulses it and
// carries the pulse's number, counted from 1 since triggering was switched on; the other
// images carry 0. The lock is held.
std::uint32_t ScanControllerSimulator::SyncPulse() {
  const bool triggering = m_model.Setting(id::kSetTriggering) != 0;
  if (!triggering) {
    m_triggering = false;
    return 0;
  }
  // Switching triggering on starts a new count, so the first image after it gets pulse 1.
  if (!m_triggering) {
    m_triggering = true;
    m_pulses = 0;
    m_sinceLastPulse = 0;
  }
  const std::uint32_t skip = m_model.Setting(id::kSetTriggerSkipPulseCount);
  // Before the first pulse nothing is skipped. With a skip count of 2 the images carry 1, 0, 0, 2,
  // 0, 0, 3; this function must therefore be called exactly once per image.
  if (m_pulses > 0 && ++m_sinceLastPulse <= skip) return 0;
  m_sinceLastPulse = 0;
  return ++m_pulses;
}

// Called with m_lock held, also on a connection that is already closed. Queued frames, half-read
// input and the sequence count go with the connection, while the model and the logs outlive it.
void ScanControllerSimulator::Close(Connection& connection) {
  if (connection.fd >= 0) ::close(connection.fd);
  connection.fd = -1;
  connection.out.clear();
  connection.reader = FrameReader(1 << 21);
  connection.sequence = 1;
  // Otherwise a new client's confirmation could continue an exchange its predecessor began.
  if (&connection == &m_control) m_awaiting = Awaiting();
}

void ScanControllerSimulator::Accept(int listener, Connection& connection) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  // Small frames are sent at once instead of being held back to be merged with later ones.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  std::lock_guard lock(m_lock);
  // There is one client per port: a new connection ends the one before it.
  Close(connection);
  connection.fd = fd;
  if (&connection == &m_control) ++m_controlConnections;
  if (&connection == &m_data) m_nextLifetick = Clock::now() + std::chrono::milliseconds(m_options.lifetickRequestMs);
}

void ScanControllerSimulator::Read(Connection& connection, bool control) {
  std::uint8_t buffer[65536];
  ssize_t n = ::recv(connection.fd, buffer, sizeof(buffer), 0);
  std::lock_guard lock(m_lock);
  // 0 means the peer has closed its side; EAGAIN and EINTR only mean there is nothing to read this
  // time.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    Close(connection);
    return;
  }
  if (n < 0) return;
  connection.reader.Feed(buffer, static_cast<std::size_t>(n));
  // One read may hold several frames or part of one; an unfinished frame stays in the reader until
  // more bytes come.
  while (auto frame = connection.reader.Next()) {
    if (control) {
      OnCommand(*frame);
    } else {
      OnData(*frame);
    }
  }
  if (connection.reader.Broken()) Close(connection);  // no length can be trusted any more
}

void ScanControllerSimulator::Write(Connection& connection) {
  std::lock_guard lock(m_lock);
  Clock::time_point now = Clock::now();
  while (connection.open() && !connection.out.empty() && connection.out.front().due <= now) {
    Pending& p = connection.out.front();
    ::iovec parts[2];
    int count = 0;
    // The offset counts across header and bytes. With a 14-byte header and offset 20 the header is
    // left out and sending resumes 6 bytes into the block.
    if (p.offset < p.headSize) parts[count++] = {p.head.data() + p.offset, p.headSize - p.offset};
    const std::size_t into = p.offset > p.headSize ? p.offset - p.headSize : 0;
    parts[count++] = {p.bytes.data() + into, p.bytes.size() - into};
    ::msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    // MSG_NOSIGNAL makes a vanished client show up as an error here instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) Close(connection);
      return;
    }
    p.offset += static_cast<std::size_t>(n);
    // After a partial write the frame stays in front with its offset, and the next round goes on
    // from there.
    if (p.offset < p.headSize + p.bytes.size()) return;
    bool closeAfter = p.closeAfter;
    // Only large buffers are worth keeping, and at most four are held. This and the copy of
    // closeAfter come before pop_front, which destroys p.
    if (p.bytes.capacity() >= (1u << 16) && m_spare.size() < 4) m_spare.push_back(std::move(p.bytes));
    connection.out.pop_front();
    if (closeAfter) Close(connection);
  }
}

// Nothing interrupts the poll when another thread stops the simulator or leaves work for it, so
// the 20 ms cap bounds how late that is noticed.
auto ScanControllerSimulator::PollTimeout(Clock::time_point now) const -> Clock::duration {
  Clock::time_point wake = now + std::chrono::milliseconds(20);
  for (const Connection* c : {&m_control, &m_data}) {
    if (!c->out.empty()) wake = std::min(wake, c->out.front().due);
  }
  // The next image only when one could be queued: a full queue waits for the socket.
  bool another = m_options.imageLimit == 0 || m_imagesThisCapture < m_options.imageLimit;
  if (m_wasCapturing && another && m_data.out.size() < 2) wake = std::min(wake, m_nextImage);
  if (m_options.lifetickRequestMs && m_data.open()) wake = std::min(wake, m_nextLifetick);
  return std::max(wake - now, Clock::duration::zero());
}

// Each round prepares its work under m_lock, polls without it so that public calls are not held
// up, and then serves the sockets that are ready.
void ScanControllerSimulator::Run() {
  while (!m_stop) {
    Clock::time_point now = Clock::now();
    Clock::duration timeout{};
    ::pollfd fds[4];
    {
      std::lock_guard lock(m_lock);
      // Dropping comes before the raw bytes are queued, so bytes left along with a drop wait for
      // the next connection instead of being lost with the old one.
      if (m_drop) {
        Close(m_control);
        Close(m_data);
        m_drop = false;
      }
      // Raw bytes wait for their connection to be accepted.
      for (auto [raw, connection] : {std::pair{&m_rawControl, &m_control}, std::pair{&m_rawData, &m_data}}) {
        if (!connection->open()) continue;
        for (Bytes& bytes : *raw) Queue(*connection, std::move(bytes));
        m_rawSent += raw->size();
        if (!raw->empty()) m_logged.notify_all();
        raw->clear();
      }
      StreamImages(now);
      if (m_options.lifetickRequestMs && m_data.open() && !m_dataSilent && now >= m_nextLifetick) {
        Queue(m_data, FrameBytes(m_data, id::kLifetickRequest, 0, {}));
        m_nextLifetick = now + std::chrono::milliseconds(m_options.lifetickRequestMs);
      }
      timeout = PollTimeout(now);
      auto wants = [&](const Connection& c) {
        short events = POLLIN;
        // A socket is nearly always writable, so asking for POLLOUT while the front frame is still
        // delayed would make every poll return at once.
        if (!c.out.empty() && c.out.front().due <= now) events |= POLLOUT;
        return events;
      };
      // Poll ignores negative descriptors, so closed connections and an absent listener need no
      // special case.
      fds[0] = {m_controlListener, POLLIN, 0};
      fds[1] = {m_dataListener, POLLIN, 0};
      fds[2] = {m_control.fd, wants(m_control), 0};
      fds[3] = {m_data.fd, wants(m_data), 0};
    }
    // Rounded up, because waking a fraction too early would find nothing due and spin until the
    // time came.
    const auto micros = std::chrono::ceil<std::chrono::microseconds>(timeout).count();
    const ::timespec wait{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000 * 1000)};
    // A time-out or an interrupting signal just starts the next round, which queues whatever has
    // become due.
    if (::ppoll(fds, 4, &wait, nullptr) <= 0) continue;
    if (fds[0].revents & POLLIN) Accept(m_controlListener, m_control);
    if (fds[1].revents & POLLIN) Accept(m_dataListener, m_data);
    for (auto [index, connection] : {std::pair{2, &m_control}, std::pair{3, &m_data}}) {
      // Accept may have replaced the connection since the poll, and these events belong to the old
      // descriptor. The new one has a different number, since it was accepted before the old one
      // was closed.
      if (fds[index].fd < 0 || fds[index].fd != connection->fd) continue;
      if (fds[index].revents & POLLOUT) Write(*connection);
      // Write may have closed the connection, hence the second check. Hang-ups and errors also go
      // to Read, where recv reports them and the connection is closed.
      if (connection->fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
        Read(*connection, connection == &m_control);
      }
    }
  }
}

}  // namespace scansim
