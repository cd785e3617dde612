// The process list of /proc, process start times and the orderly end of a process.
#include "platform/service/processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

TEST(Processes, ListHoldsThisProcessWithItsProgramName) {
  const auto list = platform::ListProcesses();
  const auto self = std::find_if(list.begin(), list.end(),
                                 [](const platform::ProcessEntry& e) { return e.pid == getpid(); });
  ASSERT_NE(self, list.end());
  // The expected name is the test program's own file name, so renaming that program means changing
  // this text.
  EXPECT_EQ(self->name, "platform_service_test");
  // Cuts off the last path component with its slash: with "/out/platform_service_test", 26
  // characters, and a name of 21, the cut starts at index 4.
  EXPECT_EQ(self->executable.substr(self->executable.size() - self->name.size() - 1),
            "/" + self->name);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

// The first round's child dies of SIGTERM by default. The second ignores it, so EndProcess has to
// succeed by other means once the request has no effect.
TEST(Processes, EndProcessEndsAChildWhetherItHeedsTermOrNot) {
  for (bool ignoreTerm : {false, true}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (ignoreTerm) signal(SIGTERM, SIG_IGN);
      char byte = 1;
      // The byte is sent only after the signal setting is in place. Without this handshake SIGTERM
      // could arrive before SIG_IGN and the second round would repeat the first.
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      // Lasts 600 times 50 ms, 30 s, so the child goes away by itself if the parent fails early.
      // It leaves through _exit, which skips the exit handlers and stream buffers inherited from
      // the test program.
      for (int i = 0; i < 600; ++i) usleep(50 * 1000);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_NE(platform::ProcessStartTime(child), 0u);
    EXPECT_TRUE(platform::EndProcess(child, 300)) << ignoreTerm;
    // Checked before the test calls waitpid, so the child must read as gone without waiting for
    // that call.
    EXPECT_EQ(platform::ProcessStartTime(child), 0u);
    waitpid(child, nullptr, 0);
  }
}

// Zero doubles as the answer for no such process, so a live process must never yield it.
TEST(Processes, NoStartTimeForMissingProcesses) {
  EXPECT_EQ(platform::ProcessStartTime(0), 0u);
  EXPECT_EQ(platform::ProcessStartTime(-5), 0u);
  EXPECT_NE(platform::ProcessStartTime(getpid()), 0u);
}

// A quoted program runs to the closing quote, so its space survives, or to the end of the line
// when that quote is missing. An unquoted one ends at the first space, and an empty line gives an
// empty program.
TEST(Processes, CommandLineProgram) {
  struct Case {
    const char* line;
    const char* program;
  } cases[] = {{"\"/opt/a b/x\" -Service", "/opt/a b/x"},
               {"/usr/bin/x -y", "/usr/bin/x"},
               {"/usr/bin/x", "/usr/bin/x"},
               {"\"/unterminated", "/unterminated"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(platform::CommandLineProgram(c.line), c.program) << c.line;
}

}  // namespace
