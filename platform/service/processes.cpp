/*
 * Reads facts about processes from /proc and ends processes by signal. The kernel reuses pids, so
 * ending a process rests on the pair of pid and start time: both waits and the forced kill compare
 * the start time again, and a different one means that the old process is gone. Listing and
 * command line parsing are independent of this, and no state is kept between calls.
 */
#include "platform/service/processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

std::string ReadLink(const std::string& path) {
  char buffer[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Fields after the command name of /proc/<pid>/stat (the name may hold spaces and parentheses).
bool ReadStat(int pid, char* state, std::uint64_t* startTime) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last parenthesis ends the name, even for a name like "a) b"; the fields after it hold
  // none.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Field 3 is the state; field 22 the start time.
  for (int index = 3; index <= 22 && (fields >> field); ++index) {
    if (index == 3) *state = field.empty() ? '?' : field[0];
    if (index == 22) {
      *startTime = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

// Polls every 10 ms and looks at the process before the clock, so a timeout of 0 still checks
// once. A zombie reads as start time 0 and so counts as ended.
bool WaitForEnd(int pid, std::uint64_t startTime, std::uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ProcessStartTime(pid) != startTime) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  DIR* proc = opendir("/proc");
  if (!proc) return list;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    ProcessEntry process;
    process.pid = static_cast<int>(pid);
    process.executable = ReadLink("/proc/" + std::to_string(pid) + "/exe");
    if (process.executable.empty()) continue;
    // The kernel adds this suffix of 10 characters once the program file is unlinked; it is cut
    // only at the very end of the path.
    const size_t deleted = process.executable.rfind(" (deleted)");
    if (deleted != std::string::npos && deleted + 10 == process.executable.size()) {
      process.executable.resize(deleted);
    }
    const size_t slash = process.executable.rfind('/');
    process.name = process.executable.substr(slash == std::string::npos ? 0 : slash + 1);
    list.push_back(std::move(process));
  }
  closedir(proc);
  std::sort(list.begin(), list.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return list;
}

std::uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  char state = '?';
  std::uint64_t startTime = 0;
  if (!ReadStat(pid, &state, &startTime) || state == 'Z' || state == 'X') return 0;
  return startTime;
}

bool EndProcess(int pid, std::uint32_t graceMs) {
  const std::uint64_t startTime = ProcessStartTime(pid);
  if (startTime == 0) return true;
  if (kill(pid, SIGTERM) != 0) return errno == ESRCH;
  if (WaitForEnd(pid, startTime, graceMs)) return true;
  // The start time is checked again so that SIGKILL does not hit a new process under the same pid.
  // ESRCH means it ended in between, which is success.
  if (ProcessStartTime(pid) == startTime && kill(pid, SIGKILL) != 0) return errno == ESRCH;
  return WaitForEnd(pid, startTime, graceMs);
}

std::string CommandLineProgram(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    const size_t close = commandLine.find('"', 1);
    // For "/a b" in quotes the closing quote is at 5, so 4 characters from index 1 are taken.
    return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace platform
