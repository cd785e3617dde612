// Event selection: one watcher thread polls every selected socket and signals its event.
#include <sys/eventfd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/winsock/internal.h"

namespace winsock {
namespace {

// Links sockets to event objects through a single background thread. WSAEventSelect makes the
// socket non-blocking and records a selection; the thread polls the armed ones, signals the event
// of a ready socket and disarms it until ReenableSelection arms it again. Each change writes to an
// eventfd, so that a waiting poll returns and the set is rebuilt. The generation number tells a
// selection from an earlier one on the same descriptor.
struct Selection {
  HANDLE event;
  long events;
  bool armed;
  std::uint64_t generation;
};

class Watcher {
 public:
  // The first call starts the thread. The object is never destroyed, because the detached thread
  // still uses its members while the process shuts down.
  static Watcher& Instance() {
    static auto* watcher = new Watcher;  // polls until the process ends
    return *watcher;
  }

  // A cleared selection keeps its entry (no events, not armed), so that a socket selected
  // and cleared in turn allocates nothing.
  void Select(int fd, HANDLE event, long events) {
    std::lock_guard lock(m_lock);
    Selection& s = m_selections[fd];
    // The old entry is taken out of the count before the new one goes in, so selecting the same
    // socket twice goes from 1 to 0 and back to 1.
    if (s.events != 0) --m_selected;
    s = events == 0 ? Selection{nullptr, 0, false, ++m_generation}
                    : Selection{event, events, true, ++m_generation};
    if (events != 0) ++m_selected;
    m_count.store(m_selected, std::memory_order_relaxed);
    Wake();
  }

  void End(int fd) {
    // Without any selected socket, closing one costs no lock. A cleared entry may then stay in the
    // map.
    if (m_count.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(m_lock);
    auto it = m_selections.find(fd);
    if (it == m_selections.end()) return;
    if (it->second.events != 0) --m_selected;
    m_selections.erase(it);
    m_count.store(m_selected, std::memory_order_relaxed);
    Wake();
  }

  void Reenable(int fd) {
    if (m_count.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(m_lock);
    auto it = m_selections.find(fd);
    if (it == m_selections.end() || it->second.armed) return;
    it->second.armed = true;
    Wake();
  }

 private:
  // Non-blocking mode keeps both Wake and the draining read from stalling. The thread starts in
  // the body, when all members are initialised.
  Watcher() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::thread([this] { Run(); }).detach();
  }

  void Wake() {
    std::uint64_t one = 1;
    ssize_t written = ::write(m_wake, &one, sizeof(one));
    (void)written;  // a full counter already wakes the watcher
  }

  static short PollEvents(long events) {
    short mask = 0;
    // An orderly close shows up as readability, so FD_CLOSE waits for input too.
    if (events & (FD_READ | FD_ACCEPT | FD_CLOSE | FD_OOB)) mask |= POLLIN | POLLRDHUP;
    if (events & (FD_WRITE | FD_CONNECT)) mask |= POLLOUT;
    return mask;
  }

  void Run() {
    std::vector<::pollfd> fds;
    std::vector<std::uint64_t> generations;
    for (;;) {
      // Slot 0 is the wake descriptor. Its generation 0 is a filler that keeps both vectors at the
      // same index; real generations start at 1.
      fds.assign(1, ::pollfd{m_wake, POLLIN, 0});
      generations.assign(1, 0);
      {
        // The lock is released before poll, otherwise no selection could change while the thread
        // waits.
        std::lock_guard lock(m_lock);
        for (const auto& [fd, s] : m_selections) {
          if (!s.armed) continue;
          fds.push_back(::pollfd{fd, PollEvents(s.events), 0});
          generations.push_back(s.generation);
        }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        std::uint64_t count;
        // Resets the counter to 0; left unread, it would make every later poll return at once.
        ssize_t read = ::read(m_wake, &count, sizeof(count));
        (void)read;
      }
      std::lock_guard lock(m_lock);
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = m_selections.find(fds[i].fd);
        // The selection may have changed, or the descriptor been closed, while polling.
        if (it == m_selections.end() || it->second.generation != generations[i] ||
            !it->second.armed) {
          continue;
        }
        // poll reports a state, not a change: with data still unread, an armed entry would be
        // signalled over and over in a busy loop.
        it->second.armed = false;
        SetEvent(it->second.event);
      }
    }
  }

  std::mutex m_lock;
  std::unordered_map<int, Selection> m_selections;
  std::size_t m_selected = 0;           // the entries with events
  std::atomic<std::size_t> m_count{0};  // m_selected, read without the lock
  std::uint64_t m_generation = 0;
  int m_wake;
};

}  // namespace

namespace detail {

void EndSelection(int fd) { Watcher::Instance().End(fd); }
void ReenableSelection(int fd) { Watcher::Instance().Reenable(fd); }

}  // namespace detail

WSAEVENT WSACreateEvent() {
  // Manual reset and initially unsignalled: the event stays set until WSAResetEvent.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event) return detail::Fail(WSA_NOT_ENOUGH_MEMORY), WSA_INVALID_EVENT;
  return detail::Succeed(event);
}

BOOL WSACloseEvent(WSAEVENT event) {
  if (!CloseHandle(event)) return detail::Fail(WSA_INVALID_HANDLE), FALSE;
  return detail::Succeed(TRUE);
}

BOOL WSASetEvent(WSAEVENT event) {
  if (!SetEvent(event)) return detail::Fail(WSA_INVALID_HANDLE), FALSE;
  return detail::Succeed(TRUE);
}

BOOL WSAResetEvent(WSAEVENT event) {
  if (!ResetEvent(event)) return detail::Fail(WSA_INVALID_HANDLE), FALSE;
  return detail::Succeed(TRUE);
}

int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents) {
  int fd = detail::Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // The event is checked only when something is selected; clearing a selection ignores it.
  if (networkEvents != 0 && !platform::LookupHandle(event)) return detail::Fail(WSAEINVAL);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return detail::Fail(WSAENOTSOCK);
  // The mode is switched even when the selection is being cleared, and it is not switched back.
  if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return detail::FailErrno();
  }
  Watcher::Instance().Select(fd, event, networkEvents);
  return detail::Succeed(0);
}

}  // namespace winsock
