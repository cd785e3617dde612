// Processes of this machine as /proc shows them, and their orderly end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  int pid = 0;
  std::string executable;  // the full path of its program ("" when it cannot be read)
  std::string name;        // the program's file name, with extension
};

// The processes whose program can be read (those of this user, or all for root), in pid order.
std::vector<ProcessEntry> ListProcesses();

// The kernel's start time of the process (clock ticks since boot), 0 when it does not exist or
// has ended (a zombie counts as ended). With the pid it names one process for good.
std::uint64_t ProcessStartTime(int pid);

// Asks the process to end (SIGTERM), waits up to graceMs, then kills it (SIGKILL) and waits up
// to as long again. True once it has ended; false when it could not be signalled or outlived
// both waits.
bool EndProcess(int pid, std::uint32_t graceMs);

// The program path of a command line: the quoted text when it opens with a double quote, else
// the text up to the first space.
std::string CommandLineProgram(const std::string& commandLine);

}  // namespace platform
