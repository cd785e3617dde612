// Winsock error numbers: the last error, their names and the translation of errno values.
#include "platform/winsock/internal.h"
#include "platform/time/last_error.h"

namespace winsock {

// Stores Winsock errors in the same place as GetLastError and SetLastError, so a code set through
// one pair is read by the other. WSAErrorFromErrno turns errno values into Winsock numbers, and
// the Fail helpers store such a number and hand back SOCKET_ERROR in one step. A failing system
// call thus travels from errno through the translation into the last error.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

// Gives the constant's spelling, not a message for users. The strings are literals, so the caller
// neither frees them nor loses them to a later call. A number without a case, 0 included, gives
// null, which must be checked before printing.
const char* WSAErrorName(int error) {
  switch (error) {
    case WSA_NOT_ENOUGH_MEMORY: return "WSA_NOT_ENOUGH_MEMORY";
    case WSA_INVALID_PARAMETER: return "WSA_INVALID_PARAMETER";
    case WSAEINTR: return "WSAEINTR";
    case WSAEBADF: return "WSAEBADF";
    case WSAEACCES: return "WSAEACCES";
    case WSAEFAULT: return "WSAEFAULT";
    case WSAEINVAL: return "WSAEINVAL";
    case WSAEMFILE: return "WSAEMFILE";
    case WSAEWOULDBLOCK: return "WSAEWOULDBLOCK";
    case WSAEINPROGRESS: return "WSAEINPROGRESS";
    case WSAEALREADY: return "WSAEALREADY";
    case WSAENOTSOCK: return "WSAENOTSOCK";
    case WSAEDESTADDRREQ: return "WSAEDESTADDRREQ";
    case WSAEMSGSIZE: return "WSAEMSGSIZE";
    case WSAEPROTOTYPE: return "WSAEPROTOTYPE";
    case WSAENOPROTOOPT: return "WSAENOPROTOOPT";
    case WSAEPROTONOSUPPORT: return "WSAEPROTONOSUPPORT";
    case WSAESOCKTNOSUPPORT: return "WSAESOCKTNOSUPPORT";
    case WSAEOPNOTSUPP: return "WSAEOPNOTSUPP";
    case WSAEPFNOSUPPORT: return "WSAEPFNOSUPPORT";
    case WSAEAFNOSUPPORT: return "WSAEAFNOSUPPORT";
    case WSAEADDRINUSE: return "WSAEADDRINUSE";
    case WSAEADDRNOTAVAIL: return "WSAEADDRNOTAVAIL";
    case WSAENETDOWN: return "WSAENETDOWN";
    case WSAENETUNREACH: return "WSAENETUNREACH";
    case WSAENETRESET: return "WSAENETRESET";
    case WSAECONNABORTED: return "WSAECONNABORTED";
    case WSAECONNRESET: return "WSAECONNRESET";
    case WSAENOBUFS: return "WSAENOBUFS";
    case WSAEISCONN: return "WSAEISCONN";
    case WSAENOTCONN: return "WSAENOTCONN";
    case WSAESHUTDOWN: return "WSAESHUTDOWN";
    case WSAETOOMANYREFS: return "WSAETOOMANYREFS";
    case WSAETIMEDOUT: return "WSAETIMEDOUT";
    case WSAECONNREFUSED: return "WSAECONNREFUSED";
    case WSAELOOP: return "WSAELOOP";
    case WSAENAMETOOLONG: return "WSAENAMETOOLONG";
    case WSAEHOSTDOWN: return "WSAEHOSTDOWN";
    case WSAEHOSTUNREACH: return "WSAEHOSTUNREACH";
    case WSAENOTEMPTY: return "WSAENOTEMPTY";
    case WSAEPROCLIM: return "WSAEPROCLIM";
    case WSAEUSERS: return "WSAEUSERS";
    case WSAEDQUOT: return "WSAEDQUOT";
    case WSAESTALE: return "WSAESTALE";
    case WSAEREMOTE: return "WSAEREMOTE";
    case WSASYSNOTREADY: return "WSASYSNOTREADY";
    case WSAVERNOTSUPPORTED: return "WSAVERNOTSUPPORTED";
    case WSANOTINITIALISED: return "WSANOTINITIALISED";
    case WSAEDISCON: return "WSAEDISCON";
    case WSAENOMORE: return "WSAENOMORE";
    case WSAECANCELLED: return "WSAECANCELLED";
    case WSAEINVALIDPROCTABLE: return "WSAEINVALIDPROCTABLE";
    case WSAEINVALIDPROVIDER: return "WSAEINVALIDPROVIDER";
    case WSAEPROVIDERFAILEDINIT: return "WSAEPROVIDERFAILEDINIT";
    case WSASYSCALLFAILURE: return "WSASYSCALLFAILURE";
    case WSASERVICE_NOT_FOUND: return "WSASERVICE_NOT_FOUND";
    case WSATYPE_NOT_FOUND: return "WSATYPE_NOT_FOUND";
    case WSA_E_NO_MORE: return "WSA_E_NO_MORE";
    case WSA_E_CANCELLED: return "WSA_E_CANCELLED";
    case WSAEREFUSED: return "WSAEREFUSED";
    case WSAHOST_NOT_FOUND: return "WSAHOST_NOT_FOUND";
    case WSATRY_AGAIN: return "WSATRY_AGAIN";
    case WSANO_RECOVERY: return "WSANO_RECOVERY";
    case WSANO_DATA: return "WSANO_DATA";
    default: return nullptr;
  }
}

// Several errno values share one Winsock number, so the translation cannot be reversed. It only
// computes: the last error changes when the caller passes the result on to Fail.
int WSAErrorFromErrno(int error) {
  switch (error) {
    // getsockopt relies on this for SO_ERROR, where 0 tells the caller that no error is pending.
    case 0: return 0;
    case EINTR: return WSAEINTR;
    // Callers pass descriptors as sockets, so a bad one is reported as not being a socket, the
    // same as ENOTSOCK below, and not as WSAEBADF.
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    // The limit of the process and that of the whole system are not told apart.
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN; a case of its own would be a duplicate
    // label and would not compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    // POSIX reports a non-blocking connect that has just begun this way. Winsock programs expect
    // WSAEWOULDBLOCK at that point and then wait for the socket, so the similarly named
    // WSAEINPROGRESS would look like a failure to them.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // EPIPE comes from writing to a connection that no longer takes data; it is reported like a
    // reset by the peer.
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    // Lack of memory in the system counts as lack of buffer space.
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    case ECANCELED: return WSAECANCELLED;
    // An errno value without a case still gives a nonzero error, so a failure cannot turn into
    // success here.
    default: return WSAEINVAL;
  }
}

namespace detail {

// The return value lets int functions write `return Fail(code);`. Functions of another type use
// the comma operator, as in `return Fail(code), nullptr;`.
int Fail(int wsaError) {
  WSASetLastError(wsaError);
  return SOCKET_ERROR;
}

// Call it directly after the failed system call, because errno may be overwritten by the next one.
int FailErrno() { return Fail(WSAErrorFromErrno(errno)); }

}  // namespace detail
}  // namespace winsock
