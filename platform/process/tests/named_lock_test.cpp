// Named process locks: exclusive between objects and between processes, and given back when
// the holder's process ends.
#include "platform/process/named_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A pipe through which a forked child reports one byte and is told when to go on.
class Child {
 public:
  // Runs body(reportFd, waitFd) in a forked process; the child exits with its result.
  template <class Body>
  explicit Child(Body body) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      _exit(body(up[1], down[0]));
    }
    close(up[1]);
    close(down[0]);
    from_ = up[0];
    to_ = down[1];
  }
  ~Child() {
    if (from_ >= 0) close(from_);
    if (to_ >= 0) close(to_);
    if (pid_ > 0) Wait();
  }

  bool started() const { return pid_ > 0; }
  // The byte the child reported, or -1 when it ended without one.
  int Read() {
    char c;
    return read(from_, &c, 1) == 1 ? c : -1;
  }
  void Go() {
    char c = 'g';
    ASSERT_EQ(write(to_, &c, 1), 1);
  }
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
  int to_ = -1;
};

void Report(int fd, char c) { (void)!write(fd, &c, 1); }
void AwaitGo(int fd) {
  char c;
  (void)!read(fd, &c, 1);
}

TEST(NamedProcessLock, TwoObjectsExcludeEachOther) {
  platform::NamedProcessLock first(u"Driver");
  platform::NamedProcessLock second(u"Driver");
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire()) << "taking it again keeps it";
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsHeld());
  second.Release();  // not the holder: changes nothing
  EXPECT_FALSE(platform::NamedProcessLock(u"Driver").TryAcquire());
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
}

TEST(NamedProcessLock, NamesAreSeparate) {
  platform::NamedProcessLock a(u"A");
  platform::NamedProcessLock b(u"B");
  EXPECT_TRUE(a.TryAcquire());
  EXPECT_TRUE(b.TryAcquire());
}

TEST(NamedProcessLock, DestructionReleases) {
  {
    platform::NamedProcessLock held(u"Scoped");
    ASSERT_TRUE(held.TryAcquire());
  }
  EXPECT_TRUE(platform::NamedProcessLock(u"Scoped").TryAcquire());
}

TEST(NamedProcessLock, NamesNeverLeaveTheLockFolder) {
  const std::string path = platform::NamedProcessLock::LockFilePath(u"../x/../../y");
  EXPECT_EQ(path.find("/../"), std::string::npos) << path;
  const std::u16string longName(400, u'n');
  const std::string longPath = platform::NamedProcessLock::LockFilePath(longName);
  const std::string file = longPath.substr(longPath.rfind('/') + 1);
  EXPECT_LE(file.size(), 255u);
  EXPECT_NE(longPath, platform::NamedProcessLock::LockFilePath(std::u16string(401, u'n')));
  platform::NamedProcessLock lock(longName);
  EXPECT_TRUE(lock.TryAcquire());
}

TEST(NamedProcessLock, LockFolderIsPrivate) {
  platform::NamedProcessLock lock(u"Private");
  ASSERT_TRUE(lock.TryAcquire());
  const std::string path = platform::NamedProcessLock::LockFilePath(u"Private");
  struct stat folder {};
  ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(NamedProcessLock, ExclusiveBetweenProcessesUntilUnlocked) {
  platform::NamedProcessLock mine(u"Shared");
  ASSERT_TRUE(mine.TryAcquire());
  Child child([](int report, int wait) {
    platform::NamedProcessLock theirs(u"Shared");
    Report(report, theirs.TryAcquire() ? 'y' : 'n');
    AwaitGo(wait);
    Report(report, theirs.TryAcquire() ? 'y' : 'n');
    return 0;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Read(), 'n');
  mine.Release();
  child.Go();
  EXPECT_EQ(child.Read(), 'y');
  EXPECT_EQ(child.Wait(), 0);
}

TEST(NamedProcessLock, ReleasedWhenTheHolderDies) {
  Child child([](int report, int wait) {
    platform::NamedProcessLock theirs(u"Abandoned");
    Report(report, theirs.TryAcquire() ? 'y' : 'n');
    AwaitGo(wait);
    _exit(7);  // dies holding the lock: no destructor runs
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Read(), 'y');
  platform::NamedProcessLock mine(u"Abandoned");
  EXPECT_FALSE(mine.TryAcquire());
  child.Go();
  EXPECT_EQ(child.Wait(), 7);
  EXPECT_TRUE(mine.TryAcquire());
}

}  // namespace
