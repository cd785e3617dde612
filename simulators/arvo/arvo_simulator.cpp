// The simulator's links and its serving thread.
#include "simulators/arvo/arvo_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace arvosim {
namespace {

// Serves the arm model on a pseudo-terminal and a loopback TCP socket from one thread. Each pass
// of Run polls the links, passes received bytes through OnBytes to the model, writes queued raw
// bytes and then sends the stream frames that are due. Replies and stream frames both go through
// Send, where a queued or seeded fault may alter or replace them. Other threads hand over faults
// and raw bytes under m_lock, while the client socket belongs to the serving thread until Stop has
// joined it.
constexpr int kPollMs = 2;  // the longest the thread waits before it looks at the clock again
const std::string kNoPath;

}  // namespace

ArvoSimulator::ArvoSimulator(ArmDescription arm, std::shared_ptr<const ArmPath> path,
                             SimulatorOptions options)
    : m_model(std::move(arm), std::move(path)), m_options(options),
      m_epoch(std::chrono::steady_clock::now()) {}

ArvoSimulator::~ArvoSimulator() { Stop(); }

double ArvoSimulator::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_epoch).count();
}

const std::string& ArvoSimulator::ptyPath() const { return m_pty ? m_pty->slavePath() : kNoPath; }

// On failure, whatever was opened stays open until Stop, which the destructor also calls.
bool ArvoSimulator::Start(std::string* reason) {
  if (m_options.pty) {
    m_pty = std::make_unique<platform::serial::PseudoTerminal>();
    if (!m_pty->ok()) {
      *reason = "no pseudo-terminal";
      return false;
    }
    ::fcntl(m_pty->master(), F_SETFL, ::fcntl(m_pty->master(), F_GETFL) | O_NONBLOCK);
  }
  if (m_options.tcp) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_options.tcpPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      *reason = "cannot listen on 127.0.0.1";
      return false;
    }
    // With port 0 the system picks the port at bind, and getsockname has written it back into
    // address.
    m_tcpPort = ntohs(address.sin_port);
  }
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wake >= 0) {
    // Runs on the triggering thread under the model's lock, so the write must not block. Without
    // an event counter the server still works, but a triggered frame may wait for poll to time
    // out.
    m_model.SetTriggerListener([fd = m_wake] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
    });
  }
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void ArvoSimulator::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  // The order matters: the thread is joined before its descriptors close, and the listener is
  // replaced before m_wake closes, so no trigger can write to a closed descriptor number. The -1
  // values let Stop run again without effect.
  m_model.SetTriggerListener(nullptr);
  if (m_client >= 0) ::close(m_client);
  if (m_listener >= 0) ::close(m_listener);
  if (m_wake >= 0) ::close(m_wake);
  m_client = m_listener = m_wake = -1;
}

void ArvoSimulator::Run() {
  while (!m_stop) {
    pollfd fds[4];
    int n = 0;
    if (m_wake >= 0) fds[n++] = {m_wake, POLLIN, 0};
    int master = m_pty ? m_pty->master() : -1;
    if (master >= 0) fds[n++] = {master, POLLIN, 0};
    if (m_listener >= 0) fds[n++] = {m_listener, POLLIN, 0};
    if (m_client >= 0) fds[n++] = {m_client, POLLIN, 0};
    ::poll(fds, static_cast<nfds_t>(n), kPollMs);
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == m_wake) {
        // Reading resets the counter; otherwise poll would return at once in every pass. The
        // triggered frame itself leaves at the end of this pass.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof(count));
        continue;
      }
      if (fds[i].fd == m_listener) {
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
          if (m_client >= 0) ::close(m_client);  // one driver at a time: the newest
          m_client = client;
        }
        continue;
      }
      std::uint8_t buffer[512];
      // End of file or an error other than EAGAIN closes only the TCP client; a failed read on the
      // pseudo-terminal leaves it open.
      ssize_t got = ::read(fds[i].fd, buffer, sizeof(buffer));
      if (got > 0) {
        OnBytes(buffer, static_cast<size_t>(got));
      } else if (fds[i].fd == m_client && (got == 0 || errno != EAGAIN)) {
        ::close(m_client);
        m_client = -1;
      }
    }
    {
      // Swapping keeps the lock short, because Write may wait on a slow link. m_writing is empty
      // here, so m_raw starts afresh. These bytes bypass Send and therefore get no framing, no
      // fault and no place in the frame count.
      std::lock_guard guard(m_lock);
      m_writing.swap(m_raw);
    }
    for (const Bytes& bytes : m_writing) Write(bytes);
    m_writing.clear();
    for (const Bytes& frame : m_model.DueFrames(Now())) Send(frame);
  }
}

void ArvoSimulator::OnBytes(const std::uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::optional<Bytes> command;
    {
      // The lock must end before Send, whose NextFault takes the same mutex and would deadlock.
      // The command is logged before it is handled, so commands without a reply appear in the log
      // too.
      std::lock_guard guard(m_lock);
      command = m_reader.Feed(bytes[i]);
      if (command) m_received.push_back(*command);
    }
    if (!command) continue;
    if (std::optional<Bytes> reply = m_model.Handle(*command, Now())) Send(*reply);
  }
}

bool ArvoSimulator::NextFault(Fault* fault) {
  std::lock_guard guard(m_lock);
  // Every frame counts, also those hit by queued faults, and InjectSeeded does not reset the
  // count. With n = 3 set after four frames, the next seeded fault falls on frame 6.
  ++m_frameNumber;
  if (!m_faults.empty()) {
    *fault = m_faults.front();
    m_faults.pop_front();
    return true;
  }
  if (m_everyN && m_frameNumber % m_everyN == 0) {
    // The arithmetic wraps at 32 bits and the upper half picks the fault. Seed 0 becomes
    // 1013904223; shifted by 16 that is 15470, and modulo 9 it is 8, kAckFrame.
    m_seed = m_seed * 1664525u + 1013904223u;  // a fixed sequence for a given seed
    // kDropLink is left out: a seeded run keeps its link.
    *fault = static_cast<Fault>((m_seed >> 16) % static_cast<unsigned>(Fault::kDropLink));
    return true;
  }
  return false;
}

void ArvoSimulator::Send(const Bytes& payload) {
  Fault fault;
  if (!NextFault(&fault)) {
    EncodeFrame(payload, m_wire);
    Write(m_wire);
  } else {
    switch (fault) {
      case Fault::kBadChecksum: Write(EncodeFrame(payload, true)); break;
      case Fault::kStrayBytes:
        Write(Bytes{0x55, 0xAA, 0x03});
        Write(EncodeFrame(payload));
        break;
      case Fault::kSplitFrame: {
        Bytes wire = EncodeFrame(payload);
        Write(Bytes(wire.begin(), wire.begin() + static_cast<long>(wire.size() / 2)));
        // The sleep holds up the whole serving thread, so nothing from it can come between the two
        // halves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Write(Bytes(wire.begin() + static_cast<long>(wire.size() / 2), wire.end()));
        break;
      }
      case Fault::kPartialFrame: {
        Bytes wire = EncodeFrame(payload);
        Write(Bytes(wire.begin(), wire.begin() + static_cast<long>(wire.size() / 2)));
        break;
      }
      case Fault::kSilence: break;
      case Fault::kCounterJump:
        // This payload is already built and goes out unchanged; the jump can only show in frames
        // the model builds later.
        m_model.JumpCounter(100);
        Write(EncodeFrame(payload));
        break;
      case Fault::kWrongLength: {
        Bytes longer = payload;
        // The zero is added before framing, so the checksum matches and only the length is wrong.
        longer.push_back(0);
        Write(EncodeFrame(longer));
        break;
      }
      case Fault::kNak: Write(EncodeFrame(Bytes{0x15})); break;
      case Fault::kAckFrame:
        Write(EncodeFrame(Bytes{0x06, 0x00}));
        Write(EncodeFrame(payload));
        break;
      case Fault::kDropLink: DropLink(); return;
    }
  }
  // Silent and partial frames count as sent too; only a dropped link returns before this.
  ++m_framesSent;
}

void ArvoSimulator::Write(const Bytes& wire) {
  auto put = [&wire](int fd) {
    size_t done = 0;
    for (int tries = 0; done < wire.size() && tries < 1000; ++tries) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The pseudo-terminal is no socket,
      // so send fails there with ENOTSOCK and write takes over. Partial writes continue where they
      // stopped. A full link is waited for in steps of 10 ms, about 10 s over 1000 tries, after
      // which the rest is given up.
      ssize_t n = ::send(fd, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = ::write(fd, wire.data() + done, wire.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      else {
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, 10);
      }
    }
  };
  if (m_pty && m_pty->master() >= 0) put(m_pty->master());
  if (m_client >= 0) put(m_client);
}

void ArvoSimulator::SendRaw(const Bytes& bytes) {
  std::lock_guard guard(m_lock);
  m_raw.push_back(bytes);
}

void ArvoSimulator::DropLink() {
  // The listener stays open, so a driver can connect over TCP again.
  if (m_client >= 0) {
    ::close(m_client);
    m_client = -1;
  }
  if (m_pty) m_pty->CloseMaster();
}

void ArvoSimulator::Inject(Fault fault) {
  std::lock_guard guard(m_lock);
  m_faults.push_back(fault);
}

void ArvoSimulator::InjectSeeded(std::uint32_t seed, unsigned everyN) {
  std::lock_guard guard(m_lock);
  m_seed = seed;
  m_everyN = everyN;
}

std::vector<Bytes> ArvoSimulator::Received() const {
  std::lock_guard guard(m_lock);
  return m_received;
}

std::size_t ArvoSimulator::badCommandFrames() const {
  std::lock_guard guard(m_lock);
  return m_reader.badFrames();
}

}  // namespace arvosim
