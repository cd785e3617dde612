// select over Winsock's fd_set, waiting in poll.
#include <chrono>
#include <climits>
#include <cstddef>

#include "platform/winsock/internal.h"

namespace winsock {

using detail::Fail;
using detail::FailErrno;
using detail::Succeed;

// Implements select by merging the three fd_sets into one list of entries, polling their
// descriptors and rewriting the sets with what is ready. Collect builds the list, Poll waits,
// SettleConnect turns the end of a pending connect into stored socket state, and Keep writes the
// results back. The entry list and the pollfd list run in parallel, so index i means the same
// socket in both. The caller's sets stay untouched until the wait has succeeded; on an error
// return they still hold what was asked.
int WSAFDIsSet(SOCKET s, fd_set* set) {
  if (!set) return 0;
  for (u_int i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}

namespace {

// Used in two roles: as a request, the flags say which sets named the socket; as a result, which
// of those sets it is ready in.
struct Entry {
  SOCKET socket;
  short events;
  bool read = false, write = false, except = false;
};

// At most the sockets of three full sets, on the stack: a select allocates nothing.
template <class T>
class Bounded {
 public:
  // Enough even if no socket is shared between the sets, because Collect reads at most FD_SETSIZE
  // from each; push_back relies on this and does no check.
  static constexpr std::size_t kCapacity = 3 * FD_SETSIZE;
  void push_back(const T& v) { m_items[m_size++] = v; }
  void clear() { m_size = 0; }
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  T* data() { return m_items; }
  T& back() { return m_items[m_size - 1]; }
  T& operator[](std::size_t i) { return m_items[i]; }
  T* begin() { return m_items; }
  T* end() { return m_items + m_size; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_size; }

 private:
  T m_items[kCapacity];
  std::size_t m_size = 0;
};
using Entries = Bounded<Entry>;

void Collect(Entries& entries, const fd_set* set, short events, bool Entry::*flag) {
  if (!set) return;
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
    SOCKET s = set->fd_array[i];
    Entry* found = nullptr;
    for (Entry& e : entries) {
      if (e.socket == s) found = &e;
    }
    // A socket named in several sets gets one entry with the events combined, so it is polled
    // once.
    if (!found) {
      entries.push_back(Entry{s, 0});
      found = &entries.back();
    }
    found->events = static_cast<short>(found->events | events);
    found->*flag = true;
  }
}

// Milliseconds for poll: rounded up, so that a short time-out is not a busy poll of 0.
long long TimeoutMs(const timeval* timeout) {
  if (!timeout) return -1;
  if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return -2;
  return static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
}

int Poll(Bounded<::pollfd>& fds, long long timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A fixed deadline keeps signals from stretching the wait: after EINTR just the remainder is
  // polled.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    long long left = timeoutMs;
    if (timeoutMs >= 0) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
    }
    // Capped because poll takes an int; a larger value could turn negative, which poll reads as
    // endless.
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(left > INT_MAX ? INT_MAX : left));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Whether a socket whose connect was under way has finished; a failure is kept for SO_ERROR.
// Returns true when it failed.
bool SettleConnect(int fd, short revents) {
  detail::SocketState state = detail::StateOf(fd);
  // Readable data alone does not settle a connect. POLLERR and POLLHUP arrive even for sockets
  // that asked for POLLPRI alone, so the except set can hear of a failure.
  if (!state.connecting || !(revents & (POLLOUT | POLLERR | POLLHUP))) return false;
  int error = 0;
  socklen_t size = sizeof(error);
  ::getsockopt(fd, posix::kSolSocket, posix::kSoError, &error, &size);
  state.connecting = false;
  // Reading SO_ERROR clears it in the kernel, so the value is stored here for a later getsockopt.
  state.pendingError = error;
  detail::UpdateState(fd, state);
  return error != 0;
}

void Keep(fd_set* set, const Entries& entries, bool Entry::*ready) {
  if (!set) return;
  set->fd_count = 0;
  for (const Entry& e : entries) {
    // A flag is set just for sockets this set had asked about, so rewriting in place cannot
    // outgrow the original list.
    if (e.*ready) set->fd_array[set->fd_count++] = e.socket;
  }
}

}  // namespace

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
  if (!detail::RequireStartup()) return SOCKET_ERROR;
  long long timeoutMs = TimeoutMs(timeout);
  if (timeoutMs == -2) return Fail(WSAEINVAL);
  Entries entries;
  Collect(entries, readfds, POLLIN, &Entry::read);
  Collect(entries, writefds, POLLOUT, &Entry::write);
  Collect(entries, exceptfds, POLLPRI, &Entry::except);
  if (entries.empty()) return Fail(WSAEINVAL);
  Bounded<::pollfd> fds;
  for (const Entry& e : entries) {
    int fd = detail::Descriptor(e.socket);
    // Descriptor has already recorded the error.
    if (fd < 0) return SOCKET_ERROR;
    fds.push_back(::pollfd{fd, e.events, 0});
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int count = 0;
  Entries ready;
  for (;;) {
    if (Poll(fds, timeoutMs) < 0) return FailErrno();
    count = 0;
    ready.clear();
    bool quietFailure = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      short revents = fds[i].revents;
      if (revents & POLLNVAL) return Fail(WSAENOTSOCK);
      Entry r{entries[i].socket, 0};
      if (fds[i].fd >= 0 && SettleConnect(fds[i].fd, revents)) {
        r.except = entries[i].except;
        // Only the except set hears of a failed connect; the other sets wait on without it.
        if (!r.except) {
          // poll skips negative descriptors. The extra -1 makes this work for descriptor 0 too: 0
          // becomes -1 and 5 becomes -6.
          fds[i].fd = -fds[i].fd - 1;
          quietFailure = true;
        }
      } else if (fds[i].fd >= 0) {
        bool broken = (revents & (POLLERR | POLLHUP)) != 0;
        // A hang-up or error counts as readable, because a receive would then return at once with
        // 0 or the error.
        r.read = entries[i].read && ((revents & POLLIN) || broken);
        r.write = entries[i].write && ((revents & POLLOUT) || (revents & POLLERR));
        r.except = entries[i].except && (revents & POLLPRI);
      }
      // Counts set memberships, not sockets: one that is both readable and writable adds 2.
      count += r.read + r.write + r.except;
      ready.push_back(r);
    }
    // Wait again only if nothing is ready and a failed connect was what woke poll; the muted
    // descriptor cannot wake it a second time.
    if (count > 0 || !quietFailure) break;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      timeoutMs = left.count();
    }
  }
  Keep(readfds, ready, &Entry::read);
  Keep(writefds, ready, &Entry::write);
  Keep(exceptfds, ready, &Entry::except);
  return Succeed(count);
}

}  // namespace winsock
