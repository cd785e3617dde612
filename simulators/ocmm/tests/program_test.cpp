// The simulator as the server program: it records its argument words, prints its ports, answers
// discovery, and obeys a quit request or, with --ignore-quit, lives on after it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "simulators/ocmm/sim_codec.h"

namespace ocmmsim {
namespace {

// A discoveryPort still at 0 means the ports line never came, so the tests assert on it before
// sending anything.
struct Program {
  pid_t pid = -1;
  std::uint16_t discoveryPort = 0;
};

// Starts the program with its stdout on a pipe and blocks until the ports line is read, so the
// caller needs no sleep before using the port. A failed fork leaves pid at -1, which the tests'
// ASSERT_GT catches.
Program Launch(const std::vector<std::string>& words, const std::string& record) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("QUORIN_OCMM_SIM_RECORD", record.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(OCMM_SIMULATOR_PROGRAM)};
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(OCMM_SIMULATOR_PROGRAM, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers that the child
    // copied from the test process.
    _exit(127);
  }
  // The parent must drop its own write end, or a child that dies before printing would leave
  // fscanf waiting instead of giving it end of file.
  close(out[1]);
  Program program{pid, 0};
  FILE* in = fdopen(out[0], "r");
  unsigned d = 0, p = 0, s = 0, r = 0;
  if (std::fscanf(in, "ports %u %u %u %u", &d, &p, &s, &r) == 4) {
    program.discoveryPort = static_cast<std::uint16_t>(d);
  }
  std::fclose(in);
  return program;
}

// Checks only that some datagram comes back within five seconds. The reply is neither read nor
// decoded.
bool Answers(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto bytes = EncodeFrame(Frame{1360, 5, 0, BodyWriter().String("").Take()});
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  pollfd readable{fd, POLLIN, 0};
  const bool answered = poll(&readable, 1, 5000) == 1;
  close(fd);
  return answered;
}

// The exit status within timeoutMs, or -1.
int WaitExit(pid_t pid, int timeoutMs) {
  // Counts the 5 ms sleeps, so 10000 allows 2000 polls. Death by a signal is reported as 128.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(5000);
  }
  return -1;
}

TEST(OcmmSimulatorProgram, RecordsItsWordsAndQuitsWhenAsked) {
  const std::string record = testing::TempDir() + "ocmm_sim_words.txt";
  const Program program = Launch({"-LANG=de-DE", "--echo-version", "2", "free word"}, record);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.discoveryPort, 0);
  // Launch waits for the ports line alone, so this read relies on the words being recorded before
  // that line is printed.
  std::ifstream words(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(words, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"-LANG=de-DE", "--echo-version", "2", "free word"}));
  EXPECT_TRUE(Answers(program.discoveryPort));
  kill(program.pid, SIGTERM);
  EXPECT_EQ(WaitExit(program.pid, 10000), 0);
}

TEST(OcmmSimulatorProgram, IgnoresAQuitRequestWhenToldTo) {
  const Program program = Launch({"--ignore-quit"}, testing::TempDir() + "ocmm_sim_words2.txt");
  ASSERT_GT(program.pid, 0);
  kill(program.pid, SIGTERM);
  // A reply to a request sent after the signal comes from a process that has handled it.
  EXPECT_TRUE(Answers(program.discoveryPort));
  // SIGKILL cannot be caught or ignored, so the wait both reaps the child and must see a signal
  // death, hence 128 and not an exit status.
  kill(program.pid, SIGKILL);
  EXPECT_EQ(WaitExit(program.pid, 10000), 128);
}

}  // namespace
}  // namespace ocmmsim
