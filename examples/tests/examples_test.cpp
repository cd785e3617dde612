// The example clients as a user runs them: the deliverables registered with quorin-regsvr on a
// fresh platform root, the example started against the simulators program, and the points it
// prints judged against the scene's true object.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/scene/scene_accuracy.h"

extern char** environ;

namespace {

struct Ran {
  int status = -1;
  std::string output;
};

Ran RunProgram(const std::string& command) {
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

void RegisterDeliverables() {
  const Ran ran = RunProgram(std::string(QUORIN_REGSVR) + " " + QUORIN_API_LIBRARY + " " +
                             QUORIN_CTRLS_LIBRARY + " " + QUORIN_ARVO_SERVER + " " +
                             QUORIN_SCANNER_SERVICE + " " + QUORIN_SCANNER_DRIVER + " 2>&1");
  ASSERT_EQ(ran.status, 0) << ran.output;
}

// The "  x y z" lines of the output.
std::vector<scene::Vec3> PrintedPoints(const std::string& output) {
  std::vector<scene::Vec3> points;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    scene::Vec3 p;
    if (line.rfind("  ", 0) == 0 && std::sscanf(line.c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3) {
      points.push_back(p);
    }
  }
  return points;
}

TEST(Examples, TheHandheldScanPrintsPointsOnTheScenesTrueSphere) {
  RegisterDeliverables();
  const Ran ran = RunProgram(std::string(QUORIN_HANDHELD_EXAMPLE) + " " + QUORIN_SIMULATORS);
  ASSERT_EQ(ran.status, 0) << ran.output.substr(0, 4000);
  const std::vector<scene::Vec3> points = PrintedPoints(ran.output);
  ASSERT_GT(points.size(), 1000u);
  const scene::Accuracy accuracy =
      scene::JudgeScan(scene::Scene::Named("sphere")->object(), points);
  EXPECT_TRUE(accuracy.Within()) << accuracy.Text();
}

}  // namespace

namespace {

// The tactile example after the hand-held one on the same platform root, as a user tries them:
// one trigger cycle a press, numbered by the arm's frames in the order taken.
TEST(Examples, TheTactileProbeAfterTheHandheldScanTakesOneCycleAPress) {
  RegisterDeliverables();
  const Ran scanned = RunProgram(std::string(QUORIN_HANDHELD_EXAMPLE) + " " + QUORIN_SIMULATORS);
  ASSERT_EQ(scanned.status, 0) << scanned.output.substr(0, 4000);
  const Ran ran =
      RunProgram(std::string(QUORIN_TACTILE_EXAMPLE) + " " + QUORIN_SIMULATORS + " --touches 4");
  ASSERT_EQ(ran.status, 0) << ran.output;
  std::istringstream lines(ran.output);
  std::vector<unsigned long> numbers;
  for (std::string line; std::getline(lines, line);) {
    int press = 0;
    unsigned long number = 0;
    double radius = 0, x, y, z;
    if (std::sscanf(line.c_str(), "press %d: cycle %lu, tip %lf %lf %lf, radius %lf", &press,
                    &number, &x, &y, &z, &radius) == 6) {
      numbers.push_back(number);
      EXPECT_EQ(radius, 3.0) << line;
    }
  }
  ASSERT_EQ(numbers.size(), 4u) << ran.output;
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
}

}  // namespace

namespace {

// The children of a process, by their ids.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// The hand-held example whose simulators' process is killed in the middle of its patch, as a
// machine that loses its devices does: the example reports the loss, disconnects, releases the
// API and exits with its failure status, within the time of its waits; no crash at exit.
TEST(Examples, TheHandheldScanWhoseSimulatorsAreKilledInItsPatchReportsItAndExitsCleanly) {
  RegisterDeliverables();
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string seconds = "8";
  char* argv[] = {const_cast<char*>(QUORIN_HANDHELD_EXAMPLE), const_cast<char*>(QUORIN_SIMULATORS),
                  const_cast<char*>("--seconds"), const_cast<char*>(seconds.c_str()), nullptr};
  pid_t example = -1;
  ASSERT_EQ(posix_spawn(&example, QUORIN_HANDHELD_EXAMPLE, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  FILE* lines = fdopen(output[0], "r");
  ASSERT_TRUE(lines);
  std::string text;
  char line[4096];
  while (std::fgets(line, sizeof line, lines) && std::string(line).rfind("cycle ", 0) != 0) {
    text += line;
  }
  const std::vector<pid_t> simulators = Children(example);
  ASSERT_EQ(simulators.size(), 1u) << text;
  ASSERT_EQ(kill(simulators[0], SIGKILL), 0);
  const auto killed = std::chrono::steady_clock::now();
  while (std::fgets(line, sizeof line, lines)) text += line;
  std::fclose(lines);
  int status = 0;
  ASSERT_EQ(waitpid(example, &status, 0), example);
  const auto took = std::chrono::steady_clock::now() - killed;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                 << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find("handheld-scan: "), std::string::npos);
  EXPECT_LT(took, std::chrono::seconds(15)) << "the loss within its bound, Disconnect within its";
}

}  // namespace
