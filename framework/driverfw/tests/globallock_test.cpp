// cGlobalLock: exclusive between objects and between processes (a forked one), given back when
// its holder dies.
#include <gtest/gtest.h>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/cgloballock.h"
#include "platform/testing/forkedchild.h"

namespace {

using testtext::Utf8;

using forkedchild::AwaitGo;
using forkedchild::Child;

// Sends a result to the parent as one character, which the parent compares with what Child::Read
// returns.
void Report(int fd, bool value) { forkedchild::Report(fd, value ? 'y' : 'n'); }

TEST(GlobalLock, StateNameIsCutTo259Characters) {
  EXPECT_EQ(Utf8(cGlobalLock::StateName(_T("MCimcoreDriver"))),
            "__cGlobalLock_state_MCimcoreDriver");
  const std::string longName(300, 'x');
  // The prefix has 20 characters, so a name of 300 would make 320; the cut leaves 239 characters
  // of the name.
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
  // A temporary third object, destroyed at the end of this line. Neither its failed Lock nor its
  // destructor may free the lock that first holds.
  EXPECT_FALSE(cGlobalLock(_T("MCimcoreDriver")).Lock());
  first.Unlock();
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(second.Lock());
  EXPECT_TRUE(cGlobalLock(_T("CCoMArvoDriver")).Lock()) << "another name is another lock";
}

TEST(GlobalLock, ExclusiveBetweenProcesses) {
  cGlobalLock mine(_T("CCoMArvoDriver"));
  ASSERT_TRUE(mine.Lock());
  // The child tries twice, once while the parent holds the lock and once after it has been told to
  // go on.
  Child child([](int report, int wait) {
    cGlobalLock theirs(_T("CCoMArvoDriver"));
    Report(report, theirs.Lock());
    AwaitGo(wait);
    Report(report, theirs.Lock());
    return 0;
  });
  ASSERT_TRUE(child.Started());
  // Waits for the first report, so the Unlock below cannot come before the child's first attempt.
  EXPECT_EQ(child.Read(), 'n');
  mine.Unlock();
  child.Go();
  EXPECT_EQ(child.Read(), 'y');
  EXPECT_EQ(child.Wait(), 0);
}

TEST(GlobalLock, GivenBackWhenTheHolderDies) {
  // The child is started before this process creates its own lock object, so it holds nothing
  // inherited from the parent.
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
  // The child must have ended before the next attempt. Exit code 3 shows that it left through
  // _exit, without running the destructor.
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_TRUE(mine.Lock());
}

}  // namespace
