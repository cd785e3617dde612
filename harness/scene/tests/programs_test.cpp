// The demonstration and the simulators as programs, as a person meets them: --help prints the
// usage and runs nothing, wrong command lines are refused with a message and exit 2, and the
// demonstration checks its folder before it scans.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Ran {
  int status = -1;
  std::string output;
};

Ran RunProgram(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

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
    if (c.status != 1) {
      EXPECT_EQ(ran.output.find("registering the deliverables"), std::string::npos)
          << c.command << ": nothing runs";
    }
  }
}

}  // namespace
