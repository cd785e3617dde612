// Starting a helper program without waiting for it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts the program at the absolute path with the arguments as its words (no shell), no
// inherited descriptors but the standard ones, and an environment of PATH and the platform
// root (QUORIN_ROOT) only. The program is reaped when it ends; nothing waits for it. False
// when the path is not absolute or the program cannot be started.
bool StartProgram(const std::string& path, const std::vector<std::string>& arguments);
// The start of StartProgram without the reaping: 0 with *pid set, or the system's error number
// (EINVAL for a path that is not absolute). The caller waits for the program.
int SpawnProgram(const std::string& path, const std::vector<std::string>& arguments, pid_t* pid);

// The folder of this process's executable, without a trailing separator.
std::string ExecutableFolder();

}  // namespace platform
