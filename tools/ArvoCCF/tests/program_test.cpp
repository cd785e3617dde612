// The copy utility's program as a person starts it from a shell.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(ArvoCcfProgram, HelpPrintsTheUsageAndExitsWithoutOpeningTheWindow) {
  // Bounded: a program that opens its window instead waits for a person until the time-out.
  FILE* pipe = popen("env -u DISPLAY timeout 30 '" QUORIN_ARVOCCF_PROGRAM "' --help 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(output.rfind("usage: ArvoCCF [/b:TEXT]\n", 0), 0u) << output;
}

}  // namespace
