// Byte order, address texts and name resolution.
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/winsock/internal.h"

namespace winsock {

using detail::Fail;
using detail::Succeed;

// Wraps the system's byte-order, address-text and resolver functions, translating families, flags,
// socket types and error codes between Winsock and POSIX. The three name functions check that the
// library was started before they ask the system anything. getaddrinfo rebuilds the system's list
// as nodes of its own, which freeaddrinfo releases one by one. gethostbyname and inet_ntoa instead
// return thread-local storage, which the next call on the same thread overwrites.
u_short htons(u_short value) { return ::htons(value); }
u_short ntohs(u_short value) { return ::ntohs(value); }
u_long htonl(u_long value) { return ::htonl(value); }
u_long ntohl(u_long value) { return ::ntohl(value); }

// The result is in network byte order. inet_aton also takes short forms, so "127.1" gives
// 127.0.0.1. Null and malformed text both give INADDR_NONE and leave the last error alone.
ULONG inet_addr(const char* text) {
  if (!text) return INADDR_NONE;
  ::in_addr address{};
  if (::inet_aton(text, &address) == 0) return INADDR_NONE;
  return address.s_addr;
}

char* inet_ntoa(in_addr address) {
  // Being thread-local, the text outlives the call, but two calls in one expression return the
  // same pointer and so show the same address.
  thread_local char text[INET_ADDRSTRLEN];
  ::in_addr native{address.s_addr};
  ::inet_ntop(posix::kAfInet, &native, text, sizeof(text));
  return text;
}

int inet_pton(int family, const char* text, void* address) {
  if (!text || !address) return Fail(WSAEFAULT);
  if (family != AF_INET && family != AF_INET6) return Fail(WSAEAFNOSUPPORT);
  int result = ::inet_pton(detail::ToPosixFamily(family), text, address);
  // Malformed text is no socket error: it gives 0 and clears the last error, so the caller must
  // test for 1.
  return result == 1 ? Succeed(1) : Succeed(0);
}

const char* inet_ntop(int family, const void* address, char* text, size_t size) {
  if (!address || !text) return Fail(WSAEFAULT), nullptr;
  if (family != AF_INET && family != AF_INET6) return Fail(WSAEAFNOSUPPORT), nullptr;
  // The size is capped before the cast because socklen_t may be narrower than size_t: with 32
  // bits, 4294967297 would otherwise arrive as 1.
  if (!::inet_ntop(detail::ToPosixFamily(family), address, text,
                   static_cast<socklen_t>(size > INT_MAX ? INT_MAX : size))) {
    return Fail(WSAEINVAL), nullptr;
  }
  return Succeed(text);
}

namespace {

int FromPosixEai(int error) {
  if (error == posix::kEaiAgain) return EAI_AGAIN;
  if (error == posix::kEaiBadFlags) return EAI_BADFLAGS;
  if (error == posix::kEaiFail) return EAI_FAIL;
  if (error == posix::kEaiFamily) return EAI_FAMILY;
  if (error == posix::kEaiMemory) return EAI_MEMORY;
  if (error == posix::kEaiService) return EAI_SERVICE;
  if (error == posix::kEaiSockType) return EAI_SOCKTYPE;
  // The resolver left the real reason in errno, so this translation must run before another call
  // can change it.
  if (error == posix::kEaiSystem) return WSAErrorFromErrno(errno);
  return EAI_NONAME;  // also no data for the name
}

// The result is built up from 0, so flags without a line here are dropped and never reach the
// system as some other bit.
int ToPosixAiFlags(int flags) {
  int result = 0;
  if (flags & AI_PASSIVE) result |= posix::kAiPassive;
  if (flags & AI_CANONNAME) result |= posix::kAiCanonName;
  if (flags & AI_NUMERICHOST) result |= posix::kAiNumericHost;
  if (flags & AI_NUMERICSERV) result |= posix::kAiNumericServ;
  if (flags & AI_ADDRCONFIG) result |= posix::kAiAddrConfig;
  return result;
}

// Other values pass unchanged, among them 0, with which a hint leaves the type open.
int ToPosixSockType(int type) {
  return type == SOCK_STREAM ? ::SOCK_STREAM : type == SOCK_DGRAM ? ::SOCK_DGRAM
                                           : type == SOCK_RAW ? ::SOCK_RAW : type;
}

int FromPosixSockType(int type) {
  return type == ::SOCK_STREAM ? SOCK_STREAM : type == ::SOCK_DGRAM ? SOCK_DGRAM
                                            : type == ::SOCK_RAW ? SOCK_RAW : type;
}

// One node of our own list: the record, its address and its canonical name in one block.
addrinfo* Copy(const ::addrinfo& native) {
  // Counts the terminator; 0 stands for no canonical name.
  size_t nameLength = native.ai_canonname ? std::strlen(native.ai_canonname) + 1 : 0;
  size_t size = sizeof(addrinfo) + sizeof(sockaddr_storage) + nameLength;
  auto* block = static_cast<char*>(::operator new(size, std::nothrow));
  if (!block) return nullptr;
  auto* node = reinterpret_cast<addrinfo*>(block);
  auto* address = reinterpret_cast<sockaddr*>(block + sizeof(addrinfo));
  // The zeroing also leaves ai_next null, which ends the list at this node, and ai_canonname null
  // when there is no name to copy.
  std::memset(block, 0, size);
  node->ai_flags = native.ai_flags;
  node->ai_family = detail::FromPosixFamily(native.ai_family);
  node->ai_socktype = FromPosixSockType(native.ai_socktype);
  node->ai_protocol = native.ai_protocol;
  ::sockaddr_storage storage{};
  std::memcpy(&storage, native.ai_addr, native.ai_addrlen);
  // Goes in as the room for the address and comes back as the size of the translated record.
  int length = sizeof(sockaddr_storage);
  detail::FromPosix(storage, native.ai_addrlen, address, &length);
  node->ai_addr = address;
  node->ai_addrlen = static_cast<size_t>(length);
  if (nameLength) {
    node->ai_canonname = block + sizeof(addrinfo) + sizeof(sockaddr_storage);
    std::memcpy(node->ai_canonname, native.ai_canonname, nameLength);
  }
  return node;
}

}  // namespace

// Failures are returned as the code itself, not as SOCKET_ERROR, and stored as the last error too.
// *result is cleared first, so it stays null on every later failure.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                addrinfo** result) {
  if (!result) return Fail(WSAEINVAL), WSAEINVAL;
  *result = nullptr;
  if (!detail::RequireStartup()) return WSANOTINITIALISED;
  ::addrinfo nativeHints{};
  if (hints) {
    int family = detail::ToPosixFamily(hints->ai_family);
    if (family < 0) return Fail(EAI_FAMILY), EAI_FAMILY;
    nativeHints.ai_flags = ToPosixAiFlags(hints->ai_flags);
    nativeHints.ai_family = family;
    nativeHints.ai_socktype = ToPosixSockType(hints->ai_socktype);
    nativeHints.ai_protocol = hints->ai_protocol;
  }
  ::addrinfo* list = nullptr;
  int error = ::getaddrinfo(node, service, hints ? &nativeHints : nullptr, &list);
  if (error) {
    int code = FromPosixEai(error);
    Fail(code);
    return code;
  }
  addrinfo* head = nullptr;
  // Points at the link to fill next, so nodes are appended in the system's order and the first
  // needs no special case.
  addrinfo** tail = &head;
  for (::addrinfo* p = list; p; p = p->ai_next) {
    // Other families are skipped; if nothing remains, the call ends in EAI_NONAME below.
    if (p->ai_family != posix::kAfInet && p->ai_family != posix::kAfInet6) continue;
    addrinfo* copy = Copy(*p);
    if (!copy) {
      ::freeaddrinfo(list);
      freeaddrinfo(head);
      Fail(EAI_MEMORY);
      return EAI_MEMORY;
    }
    *tail = copy;
    tail = &copy->ai_next;
  }
  ::freeaddrinfo(list);
  if (!head) return Fail(EAI_NONAME), EAI_NONAME;
  *result = head;
  return Succeed(0);
}

void freeaddrinfo(addrinfo* info) {
  while (info) {
    // The link lies inside the block being released, so it is read first. A null list is accepted.
    addrinfo* next = info->ai_next;
    ::operator delete(info);
    info = next;
  }
}

hostent* gethostbyname(const char* name) {
  if (!detail::RequireStartup()) return nullptr;
  struct Storage {
    hostent entry;
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> list;
    // h_aliases points at this null pointer, which makes it an empty null-terminated list.
    char* noAliases = nullptr;
  };
  thread_local Storage storage;
  char host[256];
  // A null or empty name asks for the local host.
  if (!name || !*name) {
    if (::gethostname(host, sizeof(host)) < 0) return detail::FailErrno(), nullptr;
    // A truncated host name may come back without its terminator.
    host[sizeof(host) - 1] = '\0';
    name = host;
  }
  ::addrinfo hints{};
  hints.ai_family = posix::kAfInet;
  // Fixing one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = ::SOCK_STREAM;
  hints.ai_flags = posix::kAiCanonName;
  ::addrinfo* list = nullptr;
  int error = ::getaddrinfo(name, nullptr, &hints, &list);
  if (error) return Fail(FromPosixEai(error)), nullptr;
  storage.name = list->ai_canonname ? list->ai_canonname : name;
  storage.addresses.clear();
  for (::addrinfo* p = list; p; p = p->ai_next) {
    const auto* in = reinterpret_cast<const ::sockaddr_in*>(p->ai_addr);
    bool seen = false;
    for (const in_addr& a : storage.addresses) seen = seen || a.s_addr == in->sin_addr.s_addr;
    if (!seen) storage.addresses.push_back(in_addr{in->sin_addr.s_addr});
  }
  ::freeaddrinfo(list);
  storage.list.clear();
  // Pointers are taken only once the vector is complete, since push_back may move its elements.
  for (in_addr& a : storage.addresses) storage.list.push_back(reinterpret_cast<char*>(&a));
  storage.list.push_back(nullptr);
  storage.entry.h_name = storage.name.data();
  storage.entry.h_aliases = &storage.noAliases;
  storage.entry.h_addrtype = AF_INET;
  storage.entry.h_length = sizeof(in_addr);
  storage.entry.h_addr_list = storage.list.data();
  return Succeed(&storage.entry);
}

int gethostname(char* name, int size) {
  if (!detail::RequireStartup()) return SOCKET_ERROR;
  if (!name || size <= 0) return Fail(WSAEFAULT);
  char host[256];
  if (::gethostname(host, sizeof(host)) < 0) return detail::FailErrno();
  host[sizeof(host) - 1] = '\0';
  // The terminator needs room as well: a 9-character name takes a size of 10. If it does not fit,
  // nothing is written.
  if (std::strlen(host) + 1 > static_cast<size_t>(size)) return Fail(WSAEFAULT);
  std::strcpy(name, host);
  return Succeed(0);
}

}  // namespace winsock
