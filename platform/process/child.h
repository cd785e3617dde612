// A started program that its starter watches and stops: held by a process descriptor, so that a
// signal or a wait never reaches another process that took over its number.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  enum class WaitResult { kExited, kTimeout, kFailed };

  // Starts the program at the absolute path as StartProgram does (the arguments as its words,
  // no shell). Null when it cannot be started; *error (when given) then holds the system's
  // error number.
  static std::unique_ptr<ChildProcess> Start(const std::string& path,
                                             const std::vector<std::string>& arguments,
                                             int* error = nullptr);
  // A program still running is left to end by itself (and is reaped then).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t GetId() const { return m_pid; }
  // True until the program has ended.
  bool IsRunning() const;
  // Asks the program to quit (SIGTERM); false when the signal cannot be sent.
  bool RequestQuit();
  // Waits up to timeoutMs for the program's end.
  WaitResult Wait(int timeoutMs);
  // Ends the program (SIGKILL) and waits for it; false when it cannot be ended.
  bool Terminate();

 private:
  ChildProcess(pid_t pid, int descriptor) : m_pid(pid), m_descriptor(descriptor) {}

  pid_t m_pid;
  int m_descriptor;
  bool m_reaped = false;
};

}  // namespace platform
