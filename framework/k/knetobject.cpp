// The network object's buffers and its socket side.
#include "framework/k/knetobject.h"

#include <cstring>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "framework/k/ksocket.h"

namespace {

// Moves bytes between a link's buffers and its socket, and reports failures to the calling
// thread's error tree. SendPart pushes a block out through the derived class's raw send; Fill
// appends received bytes at m_write, and SkipFrame consumes a frame at m_read and makes room for
// later reads. The caller supplies the running watch, so repeated waits and calls on one watch
// share a single time limit.
constexpr int kSocketWouldBlock = KSocket::kWouldBlock;

void RegisterNames() {
  // The initialiser runs once per process, when the first network object is built, so the logger
  // has to exist by then for the names to be registered.
  static const bool registered = [] {
    if (KLogger* logger = KLogger::GetInstance()) {
      logger->RegisterName(2000, "KNetObject");
      logger->RegisterName(4000, "Z540_SOCKETERRORBASE");
      logger->RegisterName(2100, "KNetObjectEthernet");
      logger->RegisterName(2101, "Send()");
      logger->RegisterName(2102, "Receive()");
      logger->RegisterName(2103, "WaitForIncomingData()");
      logger->RegisterName(2200, "KNetObjectEthernetTCP");
      logger->RegisterName(2201, "AcceptConnectionToOpenServerSocket()");
      logger->RegisterName(2202, "Send_interfaceFunction()");
      logger->RegisterName(2203, "Receive_interfaceFunction()");
      logger->RegisterName(2300, "KNetObjectEthernetUDP");
      logger->RegisterName(2301, "Send_interfaceFunction()");
      logger->RegisterName(2302, "Receive_interfaceFunction()");
    }
    return true;
  }();
  (void)registered;
}

}  // namespace

KNetObject::KNetObject(std::uint32_t sendSize, std::uint32_t receiveSize,
                       std::uint32_t receiveWindows, const char* peerName, int peerPort,
                       bool nonBlocking, bool minimumLatency, long waitSeconds,
                       long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                       std::uint32_t sendTimeoutMs)
    : m_sendBuffer(new std::uint8_t[sendSize]),
      m_receiveBuffer(new std::uint8_t[std::uint64_t{receiveWindows} * receiveSize]),
      m_sendSize(sendSize),
      m_receiveBufferSize(receiveWindows * receiveSize),
      m_receiveSize(receiveSize),
      m_peerName(peerName ? peerName : "Undefined"),
      m_peerPort(peerPort),
      m_nonBlocking(nonBlocking),
      m_minimumLatency(minimumLatency),
      m_receiveTimeoutMs(receiveTimeoutMs),
      m_sendTimeoutMs(sendTimeoutMs) {
  RegisterNames();
  // During construction this virtual call runs KNetObject's own version, even if a derived class
  // overrides it.
  SetWaitTimeout(waitSeconds, waitMicroseconds);
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kConstruction, 0, 0, 2000, 0, this);
  }
}

KNetObject::~KNetObject() {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kDestruction, 0, 0, 2000, 0, this);
  }
}

void KNetObject::SetWaitTimeout(long seconds, long microseconds) {
  m_waitSeconds = seconds;
  m_waitMicroseconds = microseconds;
  // One second and 2500000 microseconds become 3 seconds and 500000 microseconds.
  while (m_waitMicroseconds >= 1000000) {
    m_waitMicroseconds -= 1000000;
    ++m_waitSeconds;
  }
}

bool KNetObject::WaitReady(bool write, std::uint32_t timeoutMs) {
  KSocket* socket = Socket();
  if (!socket || socket->GetHandle() == winsock::INVALID_SOCKET) return false;
  bool failed = false;
  // 2500 ms are passed as 2 seconds and 500000 microseconds. The failed flag is not handed on, so
  // callers check the time left after a false result.
  return socket->Wait(write, static_cast<long>(timeoutMs / 1000),
                      static_cast<long>(timeoutMs % 1000) * 1000, &failed);
}

bool KNetObject::IsClosed() const {
  KSocket* socket = Socket();
  return !socket || socket->IsDisconnected();
}

std::uint16_t KNetObject::NextSequence() {
  ++m_sequence;
  if (m_sequence == 0) m_sequence = 1;
  return m_sequence;
}

std::uint32_t KNetObject::Remaining(std::uint32_t limitMs, const KStopwatch& watch) {
  std::uint32_t elapsed = watch.ElapsedMs();
  // The comparison keeps the unsigned difference from wrapping: a limit of 500 with 600 elapsed
  // gives 0.
  return elapsed >= limitMs ? 0 : limitMs - elapsed;
}

int KNetObject::SendPart(const std::uint8_t* bytes, std::uint32_t count, KStopwatch& watch) {
  std::uint32_t done = 0;
  while (done < count) {
    std::uint32_t sent = 0;
    int result = Send_interfaceFunction(bytes + done, count - done, &sent);
    // A success that took no bytes would repeat the loop without progress, so it ends as an error.
    if (result == 0 && sent == 0) return K_ROOT_ERROR(2104, this);
    if (result == 0) {
      done += sent;
    } else if (result == kSocketWouldBlock && m_nonBlocking) {
      std::uint32_t left = Remaining(m_sendTimeoutMs, watch);
      // A wait that ends early is not fatal while time is left; the loop simply tries the send
      // again.
      if (left == 0 || (!WaitReady(true, left) && Remaining(m_sendTimeoutMs, watch) == 0)) {
        CloseSocket();
        return K_ROOT_ERROR(2118, this);
      }
    } else {
      // Once part of the block is out, a new frame would land in the middle of the old one, so the
      // connection is given up. With nothing sent the socket stays open.
      if (done > 0) CloseSocket();
      return K_CASCADE_ERROR(2103, this);
    }
  }
  return 0;
}

int KNetObject::Fill(std::uint32_t want, KStopwatch& watch, bool* nothingPending) {
  *nothingPending = false;
  std::uint32_t buffered = m_write - m_read;
  if (!m_nonBlocking) {
    bool available = false;
    if (WaitForIncomingData(&available) != 0) return K_CASCADE_ERROR(2105, this);
    if (!available) return K_ROOT_ERROR(2000, this);
  }
  std::uint32_t received = 0;
  // The caller must keep m_write + want within m_receiveBufferSize.
  int result = Receive_interfaceFunction(m_receiveBuffer.get() + m_write, want, &received);
  if (result == kSocketWouldBlock && m_nonBlocking) {
    if (buffered == 0) {
      *nothingPending = true;
      return 0;
    }
    std::uint32_t left = Remaining(m_receiveTimeoutMs, watch);
    if (left == 0 || (!WaitReady(false, left) && Remaining(m_receiveTimeoutMs, watch) == 0)) {
      CloseSocket();
      return K_ROOT_ERROR(2115, this);
    }
    // Nothing was read yet, so m_write is unchanged and the caller has to call again, with the
    // same watch to keep the time limit.
    return 0;
  }
  if (result != 0) {
    CloseSocket();
    return K_CASCADE_ERROR(2105, this);
  }
  if (received == 0) {
    CloseSocket();
    return K_ROOT_ERROR(2111, this);
  }
  // Fewer than want bytes may have arrived, so the caller must check what is buffered before
  // decoding.
  m_write += received;
  return 0;
}

void KNetObject::SkipFrame(std::uint32_t length) {
  // The length must not exceed the unread bytes, or m_read would pass m_write and Compact would no
  // longer see the buffer as empty.
  m_read += length;
  Compact();
}

void KNetObject::Compact() {
  if (m_read == m_write) {
    m_read = m_write = 0;
  } else if (std::uint64_t{m_write} + m_receiveSize > m_receiveBufferSize) {
    // With a window of 100 and a buffer of 200, m_read 80 and m_write 120 leave too little room,
    // so 40 bytes move to the front and m_write becomes 40. The regions can overlap, hence
    // memmove. Pointers into the buffer taken before this no longer point at the same bytes.
    std::memmove(m_receiveBuffer.get(), m_receiveBuffer.get() + m_read, m_write - m_read);
    m_write -= m_read;
    m_read = 0;
  }
}
