// The socket base: library start-up, error mapping, options and address helpers.
#include "framework/k/ksocket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"

namespace ws = winsock;

namespace {

// Wraps one Winsock handle and turns library failures into link codes. The constructor takes a
// reference on the socket library; the destructor closes the handle before giving it back. The
// option setters work on an open handle and report through Fail, which maps the Winsock error,
// closes the handle if asked and adds the operation's own code. That mapped error stays in
// m_lastError, where IsDisconnected looks for it. The static host and address helpers need no
// object: GetHostByName takes a library reference of its own, and the subnet tests build on
// ParseDottedQuad.
void RegisterSocketNames() {
  // Runs once per process, when the first KSocket is built; a logger that does not exist by then
  // gets no names later.
  static const bool registered = [] {
    if (KLogger* logger = KLogger::GetInstance()) {
      logger->RegisterName(4100, "KSocket");
      logger->RegisterName(4001, "SocketErrorToZ540Error() -- unknown ws::socket error");
      logger->RegisterName(4101, "SetBlockingMode()");
      logger->RegisterName(4102, "SetMinimumLatency()");
      logger->RegisterName(4103, "SetBigReceiveBuffer()");
      logger->RegisterName(4200, "KSocketTCP");
      logger->RegisterName(4201, "OpenServerSocketAndConnect()");
      logger->RegisterName(4202, "OpenClientSocket()");
      logger->RegisterName(4203, "OpenServerSocket()");
      logger->RegisterName(4300, "KSocketUDP");
      logger->RegisterName(4301, "Open()");
      logger->RegisterName(4500, "KSocketLocalDGram");
      logger->RegisterName(4501, "Open()");
      logger->RegisterName(4502, "Close()");
    }
    return true;
  }();
  (void)registered;
}

void RecordTimingPoint(int value, int methodId, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, value, 0, 4100, methodId, object);
  }
}

}  // namespace

KSocket::KSocket() {
  RegisterSocketNames();
  AcquireSocketLibrary();
}

KSocket::~KSocket() {
  // Closing comes first because closesocket still needs the library reference that is released
  // next.
  Close();
  ReleaseSocketLibrary();
}

// WSAStartup counts its calls, so each success here needs one ReleaseSocketLibrary. It returns its
// error directly; WSAGetLastError is not usable for a start-up that failed.
int KSocket::AcquireSocketLibrary() {
  ws::WSADATA data{};
  int result = ws::WSAStartup(ws::MAKEWORD(2, 2), &data);
  if (result != 0) {
    switch (result) {
      case ws::WSASYSNOTREADY: return K_ROOT_ERROR(4100, nullptr);
      case ws::WSAVERNOTSUPPORTED: return K_ROOT_ERROR(4101, nullptr);
      case ws::WSAEINPROGRESS: return K_ROOT_ERROR(4102, nullptr);
      case ws::WSAEPROCLIM: return K_ROOT_ERROR(4103, nullptr);
      case ws::WSAEFAULT: return K_ROOT_ERROR(4104, nullptr);
      default: return K_ROOT_ERROR(4105, nullptr);
    }
  }
  // WSAStartup can succeed with a lower version than the one asked for. That success was counted
  // too, so it is undone before 4106 is returned.
  if (data.wVersion != ws::MAKEWORD(2, 2)) {
    ws::WSACleanup();
    return K_ROOT_ERROR(4106, nullptr);
  }
  return 0;
}

void KSocket::ReleaseSocketLibrary() { ws::WSACleanup(); }

// Resetting the handle makes a second call do nothing, so the destructor can follow an explicit
// Close. m_lastError is left as it was.
void KSocket::Close() {
  if (m_handle != ws::INVALID_SOCKET) {
    ws::closesocket(m_handle);
    m_handle = ws::INVALID_SOCKET;
  }
}

int KSocket::UpdateLastError() {
  m_lastError = GetLastSocketError();
  return m_lastError;
}

int KSocket::GetLastSocketError() { return SocketErrorToZ540Error(ws::WSAGetLastError()); }

// Single numbers are picked out first, then four runs of consecutive Winsock numbers are shifted
// onto consecutive link codes. WSAECONNRESET, for example, is 10054 and WSAEADDRINUSE 10048, so
// the result is 4018 + 6 = 4024.
int KSocket::SocketErrorToZ540Error(int wsaError) {
  switch (wsaError) {
    case ws::WSAEINTR: return 4000;
    case ws::WSAEBADF: return 4001;
    case ws::WSAEACCES: return 4002;
    case ws::WSAEFAULT: return 4003;
    case ws::WSAEINVAL: return 4004;
    case ws::WSAEMFILE: return 4005;
    case ws::WSAEWOULDBLOCK: return kWouldBlock;
    case ws::WSANOTINITIALISED: return 4049;
    case ws::WSAEREFUSED: return 4047;
    default: break;
  }
  if (wsaError >= ws::WSAEINPROGRESS && wsaError <= ws::WSAEPFNOSUPPORT) {
    return 4006 + (wsaError - ws::WSAEINPROGRESS);
  }
  if (wsaError >= ws::WSAEADDRINUSE && wsaError <= ws::WSAECONNREFUSED) {
    return 4018 + (wsaError - ws::WSAEADDRINUSE);
  }
  if (wsaError >= ws::WSAENAMETOOLONG && wsaError <= ws::WSAEREMOTE) {
    return 4032 + (wsaError - ws::WSAENAMETOOLONG);
  }
  if (wsaError >= ws::WSAEDISCON && wsaError <= ws::WSAEPROVIDERFAILEDINIT) {
    return 4041 + (wsaError - ws::WSAEDISCON);
  }
  RecordTimingPoint(wsaError, 4001, nullptr);
  return 4048;
}

// Works on link codes, not Winsock numbers: 4024 is WSAECONNRESET and 4027 WSAENOTCONN after the
// mapping. kWouldBlock is not in the list, so a socket that is merely busy does not count as lost.
bool KSocket::IsConnectionLostError(int code) {
  switch (code) {
    case 4001: case 4008: case 4020: case 4021: case 4022: case 4023: case 4024: case 4027:
    case 4033: case 4034: case 4052:
      return true;
    default:
      return false;
  }
}

bool KSocket::IsDisconnected() const {
  return m_handle == ws::INVALID_SOCKET || IsConnectionLostError(m_lastError);
}

int KSocket::Fail(int ownCode, bool close) {
  // Read before Close, because closesocket can overwrite the library's last error.
  int error = UpdateLastError();
  if (close) Close();
  KRootError(error, this, __LINE__, 4000);
  return KCascadeError(ownCode, this, __LINE__);
}

int KSocket::Refuse(int ownCode) { return KRootError(ownCode, this, __LINE__); }

// Both values 0 make select return at once instead of waiting.
ws::timeval KSocket::Timeout(long seconds, long microseconds) {
  return ws::timeval{static_cast<LONG>(seconds), static_cast<LONG>(microseconds)};
}

// Puts the one handle into the read or the write set of select. When the time runs out n is 0, so
// the answer is false with *failed false; callers must check *failed to tell this from an error.
// The exception set is not watched, and Winsock ignores the first argument.
bool KSocket::Wait(bool write, long seconds, long microseconds, bool* failed) {
  ws::fd_set set;
  FD_ZERO(&set);
  FD_SET(m_handle, &set);
  ws::timeval timeout = Timeout(seconds, microseconds);
  int n = ws::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &timeout);
  *failed = n == ws::SOCKET_ERROR;
  return n > 0;
}

int KSocket::SetBlockingMode(bool blocking) {
  RecordTimingPoint(blocking ? 1 : 0, 4101, this);
  // FIONBIO has the opposite sense of the parameter: 1 turns non-blocking mode on. A failure
  // closes the handle.
  ws::u_long nonBlocking = blocking ? 0 : 1;
  if (ws::ioctlsocket(m_handle, ws::FIONBIO, &nonBlocking) != 0) return Fail(4120, true);
  return 0;
}

int KSocket::SetNonBlocking() {
  return SetBlockingMode(false) == 0 ? 0 : KCascadeError(4109, this, __LINE__);
}

int KSocket::SetBlocking() {
  return SetBlockingMode(true) == 0 ? 0 : KCascadeError(4121, this, __LINE__);
}

// TCP_NODELAY switches off Nagle's algorithm, so small frames are not held back to be merged. A
// failure closes the handle.
int KSocket::SetMinimumLatency() {
  RecordTimingPoint(1, 4102, this);
  int on = 1;
  if (ws::setsockopt(m_handle, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on), 4) != 0) {
    return Fail(4110, true);
  }
  return 0;
}

// Unlike the other option setters, a failure here leaves the handle open; a caller that gives up
// the socket has to close it.
int KSocket::SetBigReceiveBuffer() {
  RecordTimingPoint(131070, 4103, this);
  int size = 131070;
  if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_RCVBUF, reinterpret_cast<const char*>(&size), 4) != 0) {
    return Fail(4111, false);
  }
  return 0;
}

int KSocket::SetKeepAlive() {
  int on = 1;
  if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_KEEPALIVE, reinterpret_cast<const char*>(&on), 4) != 0) {
    return Fail(4119, true);
  }
  return 0;
}

int KSocket::SetLingerOptions(bool on, std::uint16_t seconds) {
  ws::linger value{static_cast<ws::u_short>(on ? 1 : 0), seconds};
  if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_LINGER, reinterpret_cast<const char*>(&value),
                 sizeof(value)) != 0) {
    return Fail(4124, true);
  }
  return 0;
}

// With linger off, closesocket returns at once and queued data is still sent in the background.
int KSocket::SetGracefulShutdown() {
  return SetLingerOptions(false, 0) == 0 ? 0 : KCascadeError(4122, this, __LINE__);
}

// With 0 seconds, closesocket drops unsent data and resets the connection; a longer time first
// lets the data go out for that long.
int KSocket::SetAbortiveShutdown(std::uint16_t seconds) {
  return SetLingerOptions(true, seconds) == 0 ? 0 : KCascadeError(4123, this, __LINE__);
}

int KSocket::GetHostByName(const char* name, ws::hostent** entry) {
  int started = AcquireSocketLibrary();
  if (started != 0) return KCascadeError(4112, nullptr, __LINE__);
  char host[257] = {};
  int result = 0;
  if (!name) {
    if (ws::gethostname(host, sizeof(host) - 1) != 0) result = ws::SOCKET_ERROR;
  } else {
    // A name longer than 255 characters is cut here.
    std::snprintf(host, 256, "%s", name);
  }
  if (result == 0) {
    *entry = ws::gethostbyname(host);
    if (!*entry) result = ws::SOCKET_ERROR;
  }
  if (result != 0) {
    // The error has to be read before ReleaseSocketLibrary, whose WSACleanup may replace it.
    KRootError(GetLastSocketError(), nullptr, __LINE__, 4000);
    KCascadeError(4112, nullptr, __LINE__);
  }
  ReleaseSocketLibrary();
  return result == 0 ? 0 : 4112;
}

int KSocket::GetLocalIpAddresses(std::vector<std::string>* addresses) {
  addresses->clear();
  ws::hostent* entry = nullptr;
  if (GetHostByName(nullptr, &entry) != 0) return KCascadeError(4112, nullptr, __LINE__);
  for (char** a = entry->h_addr_list; a && *a; ++a) {
    ws::in_addr address;
    std::memcpy(&address, *a, sizeof(address));
    // inet_ntoa reuses its buffer on the next call, so each text is copied into a string at once.
    addresses->push_back(ws::inet_ntoa(address));
  }
  return 0;
}

int KSocket::GetIpAddressOfInterface(const char* interfaceName, std::string* address) {
  address->clear();
  ws::hostent* entry = nullptr;
  if (GetHostByName(nullptr, &entry) != 0) return KCascadeError(4112, nullptr, __LINE__);
  // The comparison is case-sensitive, and a null name ends in 4117 like an unknown one.
  if (interfaceName && entry->h_name && std::strcmp(interfaceName, entry->h_name) == 0 &&
      entry->h_addr_list && entry->h_addr_list[0]) {
    ws::in_addr first;
    std::memcpy(&first, entry->h_addr_list[0], sizeof(first));
    *address = ws::inet_ntoa(first);
  }
  if (address->empty()) return K_ROOT_ERROR(4117, nullptr);
  return 0;
}

// strtoul stops at the dot, and without a further dot p moves to the end of the text, where the
// number read is 0. So "10.300" gives 10, 44, 0, 0, as 300 modulo 256 is 44. A fifth part is
// ignored.
void KSocket::ParseDottedQuad(const char* text, std::uint8_t bytes[4]) {
  const char* p = text ? text : "";
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(p, nullptr, 10) % 256);
    const char* dot = std::strchr(p, '.');
    p = dot ? dot + 1 : p + std::strlen(p);
  }
}

int KSocket::IsValidIpAddress(const char* text) {
  std::uint8_t b[4];
  ParseDottedQuad(text, b);
  char printed[16];
  std::snprintf(printed, sizeof(printed), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  if (!text || std::strcmp(printed, text) != 0) return K_ROOT_ERROR(4118, nullptr);
  return 0;
}

bool KSocket::IsInSameSubnet(const char* address, const char* mask, const char* other) {
  std::vector<std::string> candidates;
  if (address && std::strcmp(address, "127.0.0.1") == 0) {
    if (GetLocalIpAddresses(&candidates) != 0) return false;
  } else {
    candidates.push_back(address ? address : "");
  }
  std::uint8_t m[4], o[4];
  ParseDottedQuad(mask, m);
  ParseDottedQuad(other, o);
  for (const std::string& candidate : candidates) {
    std::uint8_t c[4];
    ParseDottedQuad(candidate.c_str(), c);
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && (c[i] & m[i]) == (o[i] & m[i]);
    if (same) return true;
  }
  return false;
}

// A mask of all ones makes every bit count, so the subnet test becomes a test for equal addresses.
bool KSocket::IsAcceptedServerAddress(const char* configured, const char* candidate) {
  return IsInSameSubnet(configured, "255.255.255.255", candidate);
}
