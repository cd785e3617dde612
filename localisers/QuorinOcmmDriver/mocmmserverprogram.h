// MOcmmServerProgram: the communication's control of the outside server program. It finds the
// installation under HKEY_LOCAL_MACHINE "SOFTWARE\Tarvik\Orbis" ("InstallPath", "Version",
// "BuildNumber"), starts the program with the static settings' parameters as its words (no
// shell; what is started is logged), watches it, and asks it to quit, ending it when it does
// not. A program it did not start is never stopped. Errors are raised under the class
// "MOcmmCommunication".
#pragma once

#include <memory>
#include <vector>

#include "framework/core/mstring.h"
#include "platform/process/child.h"

class MOcmmServerProgram {
 public:
  static constexpr int kQuitWaitMs = 5000;

  MOcmmServerProgram() = default;
  ~MOcmmServerProgram();
  MOcmmServerProgram(const MOcmmServerProgram&) = delete;
  MOcmmServerProgram& operator=(const MOcmmServerProgram&) = delete;

  // Reads the installation (raising (MOcmmCommunication, ConnectToHardware,
  // "OrBisNotInstalled") with "version" "v7.0", "OrBisVersionNumberMissing" or
  // "OrBisBuildNumberMissing"), keeps its build number and starts its program.
  void LookUpAndStart(const std::vector<MString>& words);
  // Starts the program unless one is held; raises (MOcmmCommunication, StartOrBis,
  // "CreateProcess") with "winErrorCode".
  void Start(const MString& path, const std::vector<MString>& words);
  // True while the program started here runs; one found gone (or that cannot be watched) is
  // let go, so that it can be started again.
  bool IsRunning();
  // Asks the held program to quit and waits up to 5000 ms, then ends it; raises
  // (MOcmmCommunication, StopOrBis, "TerminateProcess") only when it cannot be ended.
  void Stop();

  // The installation's "BuildNumber" (empty before a lookup).
  const MString& GetBuildNumber() const { return m_buildNumber; }

 private:
  std::unique_ptr<platform::ChildProcess> m_process;
  MString m_buildNumber;
};
