// Local-datagram sockets, without a socket on this platform.
#include "framework/k/ksocketlocaldgram.h"

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"

// Keeps the socket family's interface without moving data: opening stores the name, and transfers
// succeed at once whether or not a handle is held.
int KSocketLocalDGram::Open(const char* name) {
  m_name = name ? name : "";
  return 0;
}

void KSocketLocalDGram::Close() {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, 0, 0, 4500, 4502, this);
  }
  KSocket::Close();
}

int KSocketLocalDGram::Send(const void*, std::uint32_t, std::uint32_t* sent) {
  *sent = 0;
  return 0;
}

int KSocketLocalDGram::Receive(void*, std::uint32_t, std::uint32_t* received) {
  *received = 0;
  return 0;
}

// A null name is stored as an empty one by the base Open.
int KSocketLocalDGramConnected::Open(const char* name) {
  return KSocketLocalDGram::Open(name) == 0 ? 0 : KCascadeError(4600, this, __LINE__);
}

// The object takes over the handle: Close or the destructor closes it. Send and Receive do not use
// it.
int KSocketLocalDGramConnected::Attach(winsock::SOCKET handle) {
  m_handle = handle;
  return 0;
}

int KSocketLocalDGramConnected::Send(const void*, std::uint32_t count, std::uint32_t* sent) {
  *sent = count;
  return 0;
}

int KSocketLocalDGramConnected::Receive(void*, std::uint32_t, std::uint32_t* received) {
  *received = 0;
  return 0;
}
