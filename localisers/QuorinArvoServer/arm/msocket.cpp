// The arm link's TCP client socket.
#include "localisers/QuorinArvoServer/arm/msocket.h"

#include <chrono>

#include "framework/core/mexception.h"
#include "platform/chars/utf.h"

namespace arvo {

using namespace winsock;

namespace {

// Opens an IPv4 TCP connection with a bounded wait and moves bytes over it without blocking. The
// base class owns the socket handle and one start of the Winsock library; the derived class
// connects, sends and receives. Opening makes the socket non-blocking, and single attempts rely on
// that to report "nothing now" as 0. The two "exactly" methods repeat those attempts, waiting in
// select between them until the count or the time limit is reached. Socket failures become an
// exception chain holding the Winsock error first and the failing method's error after it.
struct Name {
  int number;
  const TCHAR* text;
};

constexpr Name kNames[] = {
    {10004, _T("EINTR")},           {10009, _T("EBADF")},           {10013, _T("EACCES")},
    {10014, _T("EFAULT")},          {10022, _T("EINVAL")},          {10024, _T("EMFILE")},
    {10035, _T("EWOULDBLOCK")},     {10036, _T("EINPROGRESS")},     {10037, _T("EALREADY")},
    {10038, _T("ENOTSOCK")},        {10039, _T("EDESTADDRREQ")},    {10040, _T("EMSGSIZE")},
    {10041, _T("EPROTOTYPE")},      {10042, _T("ENOPROTOOPT")},     {10043, _T("EPROTONOSUPPORT")},
    {10044, _T("ESOCKTNOSUPPORT")}, {10045, _T("EOPNOTSUPP")},      {10046, _T("EPFNOSUPPORT")},
    {10048, _T("EADDRINUSE")},      {10049, _T("EADDRNOTAVAIL")},   {10050, _T("ENETDOWN")},
    {10051, _T("ENETUNREACH")},     {10052, _T("ENETRESET")},       {10053, _T("ECONNABORTED")},
    {10054, _T("ECONNRESET")},      {10055, _T("ENOBUFS")},         {10056, _T("EISCONN")},
    {10057, _T("ENOTCONN")},        {10058, _T("ESHUTDOWN")},       {10059, _T("ETOOMANYREFS")},
    {10060, _T("ETIMEDOUT")},       {10061, _T("ECONNREFUSED")},    {10063, _T("ENAMETOOLONG")},
    {10064, _T("EHOSTDOWN")},       {10065, _T("EHOSTUNREACH")},    {10066, _T("ENOTEMPTY")},
    {10067, _T("EPROCLIM")},        {10068, _T("EUSERS")},          {10069, _T("EDQUOT")},
    {10070, _T("ESTALE")},          {10071, _T("EREMOTE")},         {10093, _T("WSANOTINITIALISED")},
    {10101, _T("EDISCON")},         {10102, _T("ENOMORE")},         {10103, _T("ECANCELLED")},
    {10104, _T("EINVALIDPROCTABLE")}, {10105, _T("EINVALIDPROVIDER")},
    {10106, _T("EPROVIDERFAILEDINIT")}, {10112, _T("EREFUSED")},
};

// Serves failures of WSAStartup, which returns its code directly, so the code is passed in instead
// of being fetched with WSAGetLastError.
[[noreturn]] void Throw(const TCHAR* className, const TCHAR* method, const TCHAR* error,
                        int code) {
  MError e(className, method, error);
  e.AddParameter(_T("errorCode"), static_cast<LONG>(code));
  throw MException(e);
}

using Clock = std::chrono::steady_clock;

// Waits for the socket to become readable or writable within ms; false on time-out.
bool WaitFor(SOCKET s, bool write, long long ms) {
  winsock::fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Splits the wait into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  winsock::timeval timeout{static_cast<LONG>(ms / 1000), static_cast<LONG>((ms % 1000) * 1000)};
  // A time-out gives 0 and a failed select gives SOCKET_ERROR; both come back as false. Winsock
  // ignores the first argument.
  return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &timeout) > 0;
}

}  // namespace

MSocket::MSocket() {
  WSADATA data{};
  int rc = WSAStartup(MAKEWORD(2, 2), &data);
  const TCHAR* error = nullptr;
  switch (rc) {
    case 0: break;
    case WSASYSNOTREADY: error = _T("WSASYSNOTREADY"); break;
    case WSAVERNOTSUPPORTED: error = _T("WSAVERNOTSUPPORTED"); break;
    case WSAEINPROGRESS: error = _T("WSAEINPROGRESS"); break;
    case WSAEPROCLIM: error = _T("WSAEPROCLIM"); break;
    case WSAEFAULT: error = _T("WSAEFAULT"); break;
    default: Throw(_T("MSocket"), _T("AcquireSocketLibrary"), _T("WSAStartupUnknownError"), rc);
  }
  if (error) ThrowError(_T("MSocket"), _T("AcquireSocketLibrary"), error);
  // WSAStartup can succeed with an older version than the one asked for and report it in wVersion.
  // The start then has to be undone here, because the destructor does not run for an object whose
  // constructor throws.
  if (data.wVersion != MAKEWORD(2, 2)) {
    WSACleanup();
    ThrowError(_T("MSocket"), _T("AcquireSocketLibrary"), _T("WrongVersion"));
  }
  m_library = true;
}

MSocket::~MSocket() {
  // The socket must be closed while the library is still started, so this comes before WSACleanup.
  Close();
  if (m_library) WSACleanup();
}

void MSocket::Close() {
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  // Resetting the handle makes a second Close harmless; error paths and the destructor may both
  // call it.
  m_socket = INVALID_SOCKET;
}

const TCHAR* MSocket::SocketErrorName(int number) {
  for (const Name& name : kNames) {
    if (name.number == number) return name.text;
  }
  return _T("SOMESOCKETERROR");
}

MError MSocket::SocketErrorToMError(int number) {
  MError error(_T("MSocket"), _T("SocketErrorToMError"), _T("SocketError"));
  error.AddParameter(_T("errorCode"), static_cast<LONG>(number));
  error.AddParameter(_T("text"), MString(SocketErrorName(number)));
  return error;
}

// Takes the socket error as a number fetched by the caller beforehand, since closing the socket
// could change what WSAGetLastError returns.
void MSocket::Raise(const TCHAR* className, const TCHAR* method, const TCHAR* error,
                    int socketError, bool close) {
  if (close) Close();
  MException chain(SocketErrorToMError(socketError));
  chain.Append(MError(className, method, error));
  throw chain;
}

void MSocket::SetBlockingMode(bool blocking) {
  // FIONBIO takes the opposite sense: a nonzero argument switches blocking off.
  winsock::u_long nonBlocking = blocking ? 0 : 1;
  if (ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0) {
    Raise(_T("MSocket"), _T("SetBlockingMode"), _T("FcntlFailed"), WSAGetLastError(), true);
  }
}

void MSocket::SetBigReceiveBuffer() {
  int size = 131070;
  if (setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                 sizeof(size)) != 0) {
    // The socket is left open here; when called while connecting, the catch block of
    // OpenClientSocket closes it.
    Raise(_T("MSocket"), _T("SetBigReceiveBuffer"), _T("SetSocketOptions"), WSAGetLastError(),
          false);
  }
}

bool MSocketTCP::OpenClientSocket(const TCHAR* address, USHORT port, LONG seconds,
                                  LONG microseconds) {
  // Checked outside the try block, so a second open raises an error but leaves the existing
  // connection untouched.
  if (IsOpen()) ThrowError(_T("MSocketTCP"), _T("OpenClientSocket"), _T("AlreadyOpen"));
  try {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::string text = platform::Utf16ToUtf8(address ? address : u"");
    // Only a numeric IPv4 address gives 1; host names are not looked up. The error is raised
    // before a socket exists.
    if (inet_pton(AF_INET, text.c_str(), &target.sin_addr) != 1) {
      Raise(_T("MSocketTCP"), _T("OpenClientSocket"), _T("Connect"), WSAEINVAL, true);
    }
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
      Raise(_T("MSocketTCP"), _T("OpenClientSocket"), _T("CreateSocket"), WSAGetLastError(), true);
    }
    // Must come before connect, which would otherwise block for the system's own time-out instead
    // of the caller's.
    SetBlockingMode(false);
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect: the attempt goes on and
    // select below waits for its outcome.
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      Raise(_T("MSocketTCP"), _T("OpenClientSocket"), _T("Connect"), WSAGetLastError(), true);
    }
    winsock::fd_set write;
    FD_ZERO(&write);
    FD_SET(m_socket, &write);
    // A refused connection shows in the except set at once, not after the time-out.
    winsock::fd_set failed;
    FD_ZERO(&failed);
    FD_SET(m_socket, &failed);
    winsock::timeval timeout{seconds, microseconds};
    int n = select(0, nullptr, &write, &failed, &timeout);
    if (n == SOCKET_ERROR) {
      Raise(_T("MSocketTCP"), _T("OpenClientSocket"), _T("Select"), WSAGetLastError(), true);
    }
    // A refused connection and an expired wait both return false, so the caller cannot tell them
    // apart; other failures throw.
    if (n == 0 || FD_ISSET(m_socket, &failed)) {
      Close();
      return false;
    }
    SetBigReceiveBuffer();
    return true;
  } catch (const MException& e) {
    // Covers errors raised without closing, such as that of the receive buffer; for the others the
    // socket is already closed.
    Close();
    ThrowCascadedError(e, _T("MSocketTCP"), _T("OpenClientSocket"), _T("ClosedOnError"));
  }
}

int MSocketTCP::Send(const BYTE* bytes, int length) {
  if (length < 0) ThrowError(_T("MSocketTCP"), _T("Send"), _T("NegativeBufferLength"));
  // May accept fewer bytes than asked; the caller has to send the rest, as SendExactly does.
  int n = send(m_socket, reinterpret_cast<const char*>(bytes), length, 0);
  if (n >= 0) return n;
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return 0;
  Raise(_T("MSocketTCP"), _T("Send"), _T("SendFailed"), error, true);
}

int MSocketTCP::Receive(BYTE* buffer, int length) {
  if (length < 0) ThrowError(_T("MSocketTCP"), _T("Receive"), _T("NegativeBufferLength"));
  int n = recv(m_socket, reinterpret_cast<char*>(buffer), length, 0);
  if (n > 0) return n;
  // recv returns 0 when the peer has closed, but also for a request of zero bytes, so the length
  // decides which case it is.
  if (n == 0 && length > 0) {
    Close();
    ThrowError(_T("MSocketTCP"), _T("Receive"), _T("ConnectionClosedByRemote"));
  }
  if (n == 0) return 0;
  int error = WSAGetLastError();
  // No data yet is not an error: the connection stays open and the caller may try again.
  if (error == WSAEWOULDBLOCK) return 0;
  Raise(_T("MSocketTCP"), _T("Receive"), _T("ReceiveFailed"), error, true);
}

// The first attempt comes before the clock is checked, so even a limit of 0 tries once. On false,
// the count tells how much went out.
bool MSocketTCP::SendExactly(const BYTE* bytes, int length, int* sent, DWORD limitMs) {
  *sent = 0;
  const auto start = Clock::now();
  for (;;) {
    *sent += Send(bytes + *sent, length - *sent);
    if (*sent >= length) return true;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (spent.count() > limitMs) return false;
    // The extra millisecond carries the wait past the limit: with a limit of 100 and 40 spent it
    // waits up to 61, and at 101 the check above ends the loop. Without it, the loop could spin on
    // zero waits at exactly 100.
    WaitFor(m_socket, true, limitMs - spent.count() + 1);
  }
}

// On false, the bytes counted so far have already left the socket; a caller that goes on must keep
// them or lose its place in the stream. A closed connection throws out of the loop.
bool MSocketTCP::ReceiveExactly(BYTE* buffer, int length, int* received, DWORD limitMs) {
  *received = 0;
  const auto start = Clock::now();
  for (;;) {
    *received += Receive(buffer + *received, length - *received);
    if (*received >= length) return true;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (spent.count() > limitMs) return false;
    WaitFor(m_socket, false, limitMs - spent.count() + 1);
  }
}

}  // namespace arvo
