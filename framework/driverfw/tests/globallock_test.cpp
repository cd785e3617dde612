// cGlobalLock: exclusive between objects and between processes (a forked one), given back when
// its holder dies.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/cgloballock.h"

namespace {

using testtext::Utf8;

// Runs body in a forked child, which reports one byte per step through a pipe and waits for
// the parent's go between steps.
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
    close(m_from);
    close(m_to);
    Wait();
  }
  int Read() {
    char c;
    return read(m_from, &c, 1) == 1 ? c : -1;
  }
  void Go() {
    char c = 'g';
    EXPECT_EQ(write(m_to, &c, 1), 1);
  }
  int Wait() {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_from = -1;
  int m_to = -1;
};

void Report(int fd, bool value) {
  char c = value ? 'y' : 'n';
  (void)!write(fd, &c, 1);
}

void AwaitGo(int fd) {
  char c;
  (void)!read(fd, &c, 1);
}

TEST(GlobalLock, StateNameIsCutTo259Characters) {
  EXPECT_EQ(Utf8(cGlobalLock::StateName(_T("MCimcoreDriver"))),
            "__cGlobalLock_state_MCimcoreDriver");
  const std::string longName(300, 'x');
  EXPECT_EQ(cGlobalLock::StateName(testtext::T(longName)).GetLength(), 259);
}

TEST(GlobalLock, OneHolderAtATime) {
  cGlobalLock first(_T("MCimcoreDriver"));
  cGlobalLock second(_T("MCimcoreDriver"));
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(first.Lock());
  EXPECT_TRUE(first.Lock()) << "locking twice keeps it";
  EXPECT_FALSE(second.Lock());
  second.Unlock();  // not the holder: the lock stays taken
  EXPECT_FALSE(cGlobalLock(_T("MCimcoreDriver")).Lock());
  first.Unlock();
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(second.Lock());
  EXPECT_TRUE(cGlobalLock(_T("CCoMArvoDriver")).Lock()) << "another name is another lock";
}

TEST(GlobalLock, ExclusiveBetweenProcesses) {
  cGlobalLock mine(_T("CCoMArvoDriver"));
  ASSERT_TRUE(mine.Lock());
  Child child([](int report, int wait) {
    cGlobalLock theirs(_T("CCoMArvoDriver"));
    Report(report, theirs.Lock());
    AwaitGo(wait);
    Report(report, theirs.Lock());
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Read(), 'n');
  mine.Unlock();
  child.Go();
  EXPECT_EQ(child.Read(), 'y');
  EXPECT_EQ(child.Wait(), 0);
}

TEST(GlobalLock, GivenBackWhenTheHolderDies) {
  Child child([](int report, int wait) {
    cGlobalLock theirs(_T("MOcmmDriver"));
    Report(report, theirs.Lock());
    AwaitGo(wait);
    _exit(3);  // dies holding the lock, without Unlock or destructor
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Read(), 'y');
  cGlobalLock mine(_T("MOcmmDriver"));
  EXPECT_FALSE(mine.Lock());
  child.Go();
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_TRUE(mine.Lock());
}

}  // namespace
