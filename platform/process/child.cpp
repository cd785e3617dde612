/*
 * Starts a program through SpawnProgram and then handles it by a process descriptor, which becomes
 * readable when the program ends. Start opens the descriptor while the child is still unreaped, so
 * its number cannot have been reused. Wait is the one method that reaps the child and sets
 * m_reaped, and the others test that flag before they touch the descriptor. The class has no lock,
 * so calls on one object must not overlap.
 */
#include "platform/process/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process/spawn.h"

namespace platform {
namespace {

int OpenDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool SendSignal(int descriptor, int signal) {
  return syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0) == 0;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& path,
                                                  const std::vector<std::string>& arguments,
                                                  int* error) {
  pid_t pid = 0;
  const int result = SpawnProgram(path, arguments, &pid);
  if (result != 0) {
    if (error) *error = result;
    return nullptr;
  }
  const int descriptor = OpenDescriptor(pid);
  if (descriptor < 0) {
    // Saved first, since kill and waitpid may overwrite errno. Without a descriptor the child
    // cannot be watched, so it is ended and reaped here.
    const int failure = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (error) *error = failure;
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, descriptor));
}

ChildProcess::~ChildProcess() {
  if (!m_reaped) {
    // Wait(0) reaps a program that has ended already. For one still running, a detached thread
    // takes the number by value, as this object is about to go.
    if (Wait(0) != WaitResult::kExited) {
      const pid_t pid = m_pid;
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
  }
  close(m_descriptor);
}

bool ChildProcess::IsRunning() const {
  if (m_reaped) return false;
  pollfd ready{m_descriptor, POLLIN, 0};
  // Zero means no event yet, so the program runs. This only looks: the ended child stays unreaped
  // until Wait.
  return poll(&ready, 1, 0) == 0;
}

bool ChildProcess::RequestQuit() { return !m_reaped && SendSignal(m_descriptor, SIGTERM); }

ChildProcess::WaitResult ChildProcess::Wait(int timeoutMs) {
  if (m_reaped) return WaitResult::kExited;
  pollfd ready{m_descriptor, POLLIN, 0};
  int polled = 0;
  do {
    polled = poll(&ready, 1, timeoutMs);
  } while (polled < 0 && errno == EINTR);
  if (polled == 0) return WaitResult::kTimeout;
  if (polled < 0) return WaitResult::kFailed;
  siginfo_t info{};
  // poll only reports the end; waitid collects the child, which can be done once.
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_descriptor), &info, WEXITED) !=
      0) {
    return WaitResult::kFailed;
  }
  m_reaped = true;
  return WaitResult::kExited;
}

bool ChildProcess::Terminate() {
  if (m_reaped) return true;
  if (!SendSignal(m_descriptor, SIGKILL)) return Wait(0) == WaitResult::kExited;
  // A negative timeout makes poll wait without limit.
  return Wait(-1) == WaitResult::kExited;
}

}  // namespace platform
