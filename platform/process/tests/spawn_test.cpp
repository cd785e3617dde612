// Started programs: their arguments arrive as the words given, with no shell between, in an
// environment of PATH and the platform root only; relative paths are refused. And the caller
// of this process's objects is its own user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process/caller.h"
#include "platform/process/spawn.h"
#include "platform/testing/testwait.h"

namespace {

// The file's text once it exists, waiting up to 20 s.
std::string WaitForFile(const std::string& path) {
  std::string text = "<none>";
  testwait::Eventually(
      [&] {
        std::ifstream in(path);
        if (in) text.assign(std::istreambuf_iterator<char>(in), {});
        return in.is_open();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(10));
  return text;
}

TEST(StartProgram, ArgumentsArriveAsWordsInACleanEnvironment) {
  const std::string root = std::getenv("QUORIN_ROOT");
  setenv("QUORIN_SECRET", "kept out", 1);
  ASSERT_TRUE(platform::StartProgram(
      "/bin/sh", {"-c",
                  "printf '%s\\n' \"$@\" > \"$QUORIN_ROOT/words.tmp\"; "
                  "/usr/bin/env > \"$QUORIN_ROOT/env.txt\"; "
                  "/bin/mv \"$QUORIN_ROOT/words.tmp\" \"$QUORIN_ROOT/words.txt\"",
                  "program", "two words", ";rm -rf /", "$HOME"}));
  EXPECT_EQ(WaitForFile(root + "/words.txt"), "two words\n;rm -rf /\n$HOME\n");
  const std::string environment = WaitForFile(root + "/env.txt");
  EXPECT_NE(environment.find("PATH=/usr/bin:/bin\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("QUORIN_ROOT=" + root + "\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("QUORIN_SECRET"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("HOME="), std::string::npos) << environment;
}

TEST(StartProgram, OnlyAbsolutePathsOfProgramsThatExistStart) {
  EXPECT_FALSE(platform::StartProgram("sh", {"-c", "true"}));
  EXPECT_FALSE(platform::StartProgram("", {}));
  EXPECT_FALSE(platform::StartProgram("/nonexistent/Recyclo.exe", {}));
  EXPECT_FALSE(platform::ExecutableFolder().empty());
  EXPECT_EQ(platform::ExecutableFolder()[0], '/');
}

TEST(CurrentCaller, IsThisProcesssUser) {
  const platform::CallerIdentity caller = platform::CurrentCaller("no-such-group-here");
  EXPECT_EQ(caller.uid, geteuid());
  EXPECT_EQ(caller.administrator, geteuid() == 0);
  EXPECT_EQ(caller.Describe().rfind("uid " + std::to_string(geteuid()) + " (", 0), 0u);
}

}  // namespace
