// The demonstration and the simulators as programs, as a person meets them: --help prints the
// usage and runs nothing, wrong command lines are refused with a message and exit 2, and the
// demonstration checks its folder before it scans and removes its temporary folder when it
// is interrupted.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Runs the built programs and the demonstration script as child processes and judges them from
// outside, by how they end, what they print and which files they leave. The two table tests go
// through RunProgram, which runs a shell command to its end and returns its exit status and merged
// output. The interruption test needs the child's process id and an environment of its own, so it
// spawns the demonstration directly and reads its pipe while it runs.
extern char** environ;

namespace {

// A status of -1 stands for a pipe that did not open or an end that was no normal exit, so it
// matches none of the expected statuses.
struct Ran {
  int status = -1;
  std::string output;
};

// The command goes through a shell, so it may begin with a variable assignment. Standard input is
// /dev/null: a program that waits for its input to close sees the end at once instead of blocking
// the test.
Ran RunProgram(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) ran.output.append(buffer, n);
  // The output is read to its end first, since a child facing a full pipe would block and never
  // finish. pclose returns a wait status, which has to be decoded before it can be compared with
  // an exit code.
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// The message is a fragment that may stand anywhere in the merged standard output and error.
struct Case {
  std::string command;
  int status;
  std::string message;
};

TEST(Programs, HelpRefusalsAndTheDemonstrationsFolderCheck) {
  const std::string demo = QUORIN_DEMO, arm = QUORIN_ARM_SIMULATOR,
                    controller = QUORIN_CONTROLLER_SIMULATOR, simulators = QUORIN_SIMULATORS;
  const Case cases[] = {
      {demo + " --help", 0, "usage: scene-demo FOLDER"},
      {demo + " out --help", 0, "usage: scene-demo FOLDER"},
      {demo, 2, "scene-demo: no output folder"},
      {demo + " out --rate abc", 2, "--rate takes a number from 5 to 200, not 'abc'"},
      {demo + " out --patches 2.5", 2, "--patches takes a whole number from 1 to 20"},
      {demo + " out --scene cube", 2, "unknown scene 'cube' (plane, sphere or step)"},
      {demo + " out other", 2, "one folder only: other"},
      {demo + " out --seconds", 2, "--seconds needs a value"},
      {demo + " out --frames 3", 2, "unknown option --frames"},
      {demo + " /proc/no-folder-here", 1, "demo: cannot write into /proc/no-folder-here"},
      {arm + " --help", 0, "press Ctrl-D (or close the pipe) to stop it"},
      {arm + " --bogus", 2, "usage: arvo-simulator"},
      {controller + " --help", 0, "press Ctrl-D (or close the pipe) to stop it"},
      {controller + " --bogus x", 2, "usage: scancontroller-simulator"},
      {simulators + " --help", 0, "Stop it by closing its standard input (Ctrl-D)"},
      {simulators + " --scene cube", 2, "unknown scene 'cube'"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunProgram(c.command);
    EXPECT_EQ(ran.status, c.status) << c.command << "\n" << ran.output;
    EXPECT_NE(ran.output.find(c.message), std::string::npos) << c.command << "\n" << ran.output;
    // Status 1 is the folder that cannot be written, which is not a command line refusal, so it is
    // exempt. For help and status 2, the registering line would mean that a run had begun.
    if (c.status != 1) {
      EXPECT_EQ(ran.output.find("registering the deliverables"), std::string::npos)
          << c.command << ": nothing runs";
    }
  }
}

// The demonstration's script checks its options before it installs or builds anything (its build
// tree is never made), and prints the program's own usage text.
TEST(Programs, TheDemonstrationScriptRefusesWrongOptionsBeforeAnyBuild) {
  // Only a name is composed here and nothing is created, so the tree's existence at the end would
  // show that the script made it. The process id keeps simultaneous test runs apart.
  const std::string tree = (std::filesystem::temp_directory_path() /
                            ("demo-tree-" + std::to_string(getpid()))).string();
  // The assignment in front of the command sets QUORIN_BUILD for that one run, and the quotes hold
  // a path with spaces together.
  const std::string script = "QUORIN_BUILD='" + tree + "' " QUORIN_SOURCE_DIR "/scripts/demo";
  const Case cases[] = {
      {script + " out --rate abc", 2, "demo: --rate takes a number from 5 to 200, not 'abc'"},
      {script + " out --rate 500", 2, "demo: --rate takes a number from 5 to 200, not '500'"},
      {script + " out --patches 2.5", 2, "--patches takes a whole number from 1 to 20, not '2.5'"},
      {script + " out --seconds 0.1", 2, "--seconds takes a number from 0.5 to 30, not '0.1'"},
      {script + " out --scene cube", 2, "unknown scene 'cube' (plane, sphere or step)"},
      {script + " out other", 2, "one folder only: other"},
      {script + " out --frames 3", 2, "unknown option --frames"},
      {script + " --help", 0, "(1 to 20, default 1) of S seconds of the arm's path (0.5 to 30,"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunProgram(c.command);
    EXPECT_EQ(ran.status, c.status) << c.command << "\n" << ran.output;
    EXPECT_NE(ran.output.find(c.message), std::string::npos) << c.command << "\n" << ran.output;
    EXPECT_NE(ran.output.find("usage: scripts/demo [FOLDER]"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("checking the packages"), std::string::npos) << ran.output;
  }
  EXPECT_FALSE(std::filesystem::exists(tree));
}

// An interrupted demonstration removes its temporary platform root.
TEST(Programs, AnInterruptedDemonstrationLeavesNoTemporaryFolder) {
  // mkdtemp overwrites the six X's in place, so the string must be writable, and the paths below
  // can be built only after the call.
  std::string scratch = (std::filesystem::temp_directory_path() / "demo-interrupt-XXXXXX").string();
  ASSERT_NE(mkdtemp(scratch.data()), nullptr);
  // The output folder lies beside this one, not in it, so the results do not count when it is
  // checked for emptiness.
  const std::string temporary = scratch + "/tmp";
  std::string output = scratch + "/out";
  std::filesystem::create_directories(temporary);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> environment;
  // An inherited TMPDIR is left out, because with two entries the child might find the old one
  // first.
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) environment.push_back(*e);
  }
  environment.push_back("TMPDIR=" + temporary);
  std::vector<char*> envp;
  // The pointers are taken only once the vector is complete: a later push_back could move the
  // strings and leave them dangling.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string demo = QUORIN_DEMO;
  char* argv[] = {demo.data(), output.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, demo.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or fgets would never see the end of the output if
  // the demonstration stopped before printing the awaited line.
  close(out[1]);
  // Interrupted once the road runs: its machine root is in use then.
  FILE* lines = fdopen(out[0], "r");
  char line[1024];
  bool running = false;
  while (!running && std::fgets(line, sizeof(line), lines)) {
    running = std::string(line).find("simulators run on 127.0.0.1") != std::string::npos;
  }
  EXPECT_TRUE(running);
  kill(pid, SIGINT);
  int status = 0;
  // The read end stays open until the child has ended; closed earlier, a late write could end the
  // child with SIGPIPE instead of SIGINT.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::fclose(lines);
  // The demonstration must die of the signal itself: catching it and exiting with a code such as
  // 130 would fail here.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // Its watcher removes the machine root once it has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The removal happens in another process, so waitpid does not cover it and the folder is polled,
  // for 20 seconds at the longest.
  while (!std::filesystem::is_empty(temporary) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the machine root is removed";
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing out of the test.
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
