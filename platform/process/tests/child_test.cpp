// Started programs held by their process descriptor: running until they end, a quit request that
// one obeys and another ignores, the termination, and programs that cannot be started.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process/child.h"
#include "platform/testing/testwait.h"

namespace {

using platform::ChildProcess;
using Result = ChildProcess::WaitResult;

// Whether the file exists within 20 s.
bool FileAppears(const std::string& path) {
  return testwait::Eventually([&] { return std::ifstream(path).is_open(); },
                              std::chrono::seconds(20), std::chrono::milliseconds(10));
}

// The program would sleep for 30 s and the wait lasts at most 20 s, so an exit within it comes
// from the signal. After Wait has reaped the child, RequestQuit returns false without sending
// anything.
TEST(ChildProcess, AProgramThatObeysTheQuitRequestEnds) {
  auto child = ChildProcess::Start("/bin/sleep", {"30"});
  ASSERT_TRUE(child);
  EXPECT_GT(child->GetId(), 0);
  EXPECT_TRUE(child->IsRunning());
  ASSERT_TRUE(child->RequestQuit());
  EXPECT_EQ(child->Wait(20000), Result::kExited);
  EXPECT_FALSE(child->IsRunning());
  EXPECT_FALSE(child->RequestQuit());
}

TEST(ChildProcess, AProgramThatIgnoresTheQuitRequestIsTerminated) {
  // The shell creates this file after its trap is set. Waiting for it keeps SIGTERM from arriving
  // while the default action would still end the shell.
  const std::string ready = std::string(std::getenv("QUORIN_ROOT")) + "/ready";
  auto child = ChildProcess::Start(
      "/bin/sh", {"-c", "trap '' TERM; : > \"$QUORIN_ROOT/ready\"; while :; do sleep 1; done"});
  ASSERT_TRUE(child);
  ASSERT_TRUE(FileAppears(ready));
  ASSERT_TRUE(child->RequestQuit());
  // The request was sent but is ignored, so the short wait has to run out with the program alive.
  EXPECT_EQ(child->Wait(300), Result::kTimeout);
  EXPECT_TRUE(child->IsRunning());
  EXPECT_TRUE(child->Terminate());
  EXPECT_FALSE(child->IsRunning());
  // Terminate has reaped the child already, so this answers from m_reaped without polling.
  EXPECT_EQ(child->Wait(0), Result::kExited);
}

TEST(ChildProcess, AProgramThatEndsByItselfIsNoticed) {
  auto child = ChildProcess::Start("/bin/true", {});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(20000), Result::kExited);
  EXPECT_FALSE(child->IsRunning());
  // Succeeds for a program already reaped, with no signal sent.
  EXPECT_TRUE(child->Terminate());
}

TEST(ChildProcess, ProgramsThatCannotStart) {
  int error = 0;
  // The relative path is refused before any spawn; the missing program below gets its error from
  // posix_spawn.
  EXPECT_FALSE(ChildProcess::Start("bin/true", {}, &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(ChildProcess::Start("/nonexistent/program", {}, &error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
