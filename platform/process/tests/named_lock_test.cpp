// Named process locks: exclusive between objects and between processes, and given back when
// the holder's process ends.
#include "platform/process/named_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/testing/forkedchild.h"

namespace {

using forkedchild::AwaitGo;
using forkedchild::Child;
using forkedchild::Report;

// Each object opens the file for itself, and flock treats separate opens as rivals even in one
// process. The refused objects must also leave the first one's lock alone, both on Release and on
// destruction.
TEST(NamedProcessLock, TwoObjectsExcludeEachOther) {
  platform::NamedProcessLock first(u"Driver");
  platform::NamedProcessLock second(u"Driver");
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire()) << "taking it again keeps it";
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsHeld());
  second.Release();  // not the holder: changes nothing
  // A temporary that fails and is destroyed at once.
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
  // Succeeds only if the end of the scope gave the lock back.
  EXPECT_TRUE(platform::NamedProcessLock(u"Scoped").TryAcquire());
}

TEST(NamedProcessLock, NamesNeverLeaveTheLockFolder) {
  // Becomes "%2E.%2Fx%2F..%2F..%2Fy": the dots may stay because no separator is left around them.
  const std::string path = platform::NamedProcessLock::LockFilePath(u"../x/../../y");
  EXPECT_EQ(path.find("/../"), std::string::npos) << path;
  const std::u16string longName(400, u'n');
  const std::string longPath = platform::NamedProcessLock::LockFilePath(longName);
  const std::string file = longPath.substr(longPath.rfind('/') + 1);
  // 400 plain characters exceed the limit of 200, so the file name is 200 bytes plus ".lock", 205
  // in all.
  EXPECT_LE(file.size(), 255u);
  // Both names share the 183 bytes that are kept, so only the hash over the whole name tells them
  // apart.
  EXPECT_NE(longPath, platform::NamedProcessLock::LockFilePath(std::u16string(401, u'n')));
  platform::NamedProcessLock lock(longName);
  // Shows that the file system accepts the shortened name.
  EXPECT_TRUE(lock.TryAcquire());
}

TEST(NamedProcessLock, LockFolderIsPrivate) {
  platform::NamedProcessLock lock(u"Private");
  ASSERT_TRUE(lock.TryAcquire());
  const std::string path = platform::NamedProcessLock::LockFilePath(u"Private");
  struct stat folder {};
  ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &folder), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(NamedProcessLock, ExclusiveBetweenProcessesUntilUnlocked) {
  platform::NamedProcessLock mine(u"Shared");
  ASSERT_TRUE(mine.TryAcquire());
  Child child([](int report, int wait) {
    // The child needs an object of its own. The inherited one has held_ set, so its TryAcquire
    // would return true without asking the kernel.
    platform::NamedProcessLock theirs(u"Shared");
    Report(report, theirs.TryAcquire() ? 'y' : 'n');
    AwaitGo(wait);
    Report(report, theirs.TryAcquire() ? 'y' : 'n');
    return 0;
  });
  ASSERT_TRUE(child.Started());
  // Read before the release, so the child's first try is known to have met a held lock.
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
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Read(), 'y');
  // Made after the child has started, so the child has no copy of this descriptor.
  platform::NamedProcessLock mine(u"Abandoned");
  EXPECT_FALSE(mine.TryAcquire());
  child.Go();
  // Waiting for the exit first makes sure the kernel has closed the child's descriptors before the
  // last try.
  EXPECT_EQ(child.Wait(), 7);
  EXPECT_TRUE(mine.TryAcquire());
}

}  // namespace
