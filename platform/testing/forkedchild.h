// Forked children for tests that need a second process: a body run in a child whose exit code
// is its result, and a child that reports bytes through a pipe and waits for the parent's go.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace forkedchild {

// Runs body in a child process; the child's exit code (-1 if it could not start or died).
inline int ExitCodeOf(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Writes one byte to the parent (from the child).
inline void Report(int fd, char c) { (void)!write(fd, &c, 1); }

// Blocks until the parent says go (in the child).
inline void AwaitGo(int fd) {
  char c;
  (void)!read(fd, &c, 1);
}

// Runs body(reportFd, waitFd) in a forked child, which exits with body's result; the child
// reports bytes through reportFd (Report) and waits on waitFd for the parent's Go (AwaitGo).
// The destructor closes both pipes and reaps the child.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(up[0]);
      close(down[1]);
      _exit(body(up[1], down[0]));
    }
    close(up[1]);
    close(down[0]);
    m_from = up[0];
    m_to = down[1];
  }
  ~Child() {
    if (m_from >= 0) close(m_from);
    if (m_to >= 0) close(m_to);
    if (m_pid > 0) Wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return m_pid > 0; }
  // The byte the child reported, or -1 when it ended without one.
  int Read() {
    char c;
    return read(m_from, &c, 1) == 1 ? c : -1;
  }
  // Lets the child go on past its AwaitGo.
  void Go() {
    char c = 'g';
    EXPECT_EQ(write(m_to, &c, 1), 1);
  }
  // The child's exit code once it has ended (-1 when it died or was already reaped).
  int Wait() {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_from = -1;
  int m_to = -1;
};

}  // namespace forkedchild
