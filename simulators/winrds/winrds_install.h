// Installing the WinRDS stand-in for a test as the arm's installer does, and the test's hold on
// it: the library copied as WinRDS.DLL into the machine's WinRDS folder (the default one under
// Program Files, or one that the machine-wide key names), and its SIM_ functions, bound from the
// same file the driver loads, so that they script the very arm the driver talks to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types/wintypes.h"
#include "simulators/winrds/winrds_records.h"

namespace winrds {

enum class Build { kWhole, kWithoutScan, kWithoutSerialNumber };

// The default folder, as the driver names it: "<Program Files>\Cimcore\WinRDS\".
std::u16string DefaultFolder();
// The Linux path of the library file in `folder` (a folder as Windows code writes it).
std::string InstalledFile(const std::u16string& folder);

// Copies the build into folder (created when missing) as WinRDS.DLL, the folders and the file
// mode 0755 (writable by the owner only), and creates the user's WinRDS key as the installer
// does. False with the reason.
bool Install(Build build, const std::u16string& folder, std::string* reason);
bool Install(Build build, std::string* reason);  // into DefaultFolder()
// The machine-wide install directory value (HKLM), or the user's (HKCU, which the driver must
// not follow); an empty folder removes the value.
bool SetMachineFolder(const std::u16string& folder);
bool SetUserFolder(const std::u16string& folder);

// The SIM_ functions of the installed library (see winrds_exports.cpp); the library stays loaded
// while the object lives.
struct Sim {
  static std::unique_ptr<Sim> Load(const std::u16string& folder, std::string* reason);
  static std::unique_ptr<Sim> Load(std::string* reason);  // from DefaultFolder()
  ~Sim();
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  void (*Reset)();
  void (*SetVersion)(unsigned major, unsigned minor, unsigned build);
  void (*SetVersionEx)(const unsigned* rxxc, const unsigned* xdat, const char* buildText, int beta);
  void (*SetSerialNumber)(const char* serial);
  void (*SetArmDetails)(const unsigned char* runCode, unsigned char usbFirmware);
  void (*SetProbe)(int number, const ProbeRecord* record);
  void (*SetMountedProbe)(int number);
  // function fails its next `times` calls (-1: all, 0: no more) with the error text message.
  void (*Fail)(const char* function, int times, const char* message);
  // The next call of function (RDS_GetArmDetails, RDS_GetProbeData, RDS_ValidateCurrentProbe or
  // RDS_GetProbeNumber) raises a segmentation fault on the caller's thread.
  void (*Fault)(const char* function);
  void (*QueueRecording)(int result, unsigned lastError, int atOrigin);
  void (*SetDialogResult)(const char* function, int result);
  void (*HoldDialogs)(int hold);  // while held, dialogs stay open
  void (*SkipCounter)(int skip);
  void (*SetTriggeredStatus)(int status);
  void (*ScanError)();
  void (*SetUntriggeredRate)(double hertz);
  void (*SetTimestampOrigin)(unsigned ticks);
  void (*HoldPosition)(const double* position, const double* angles);
  int (*PlayScene)(const char* name);
  int (*PlayTactile)(const char* name, int touches, int button);
  double (*Now)();
  void (*SetButton)(int button, int pressed);
  double (*Trigger)(unsigned number);
  double (*TriggerAt)(unsigned number, double time);  // the position at that time
  int (*Calls)(const char* function);
  std::uintptr_t (*DialogParent)(const char* function);
  int (*OpenDialogs)();
  int (*Connected)();
  int (*SingleUsbCall)(unsigned* value);
  int (*Language)(char* buffer, int size);
  int (*ProbeNumber)();
  int (*Autodetect)();
  double (*CommunicationTimeout)();
  int (*ScanMode)();

  HMODULE module = nullptr;

 private:
  Sim() = default;
};

}  // namespace winrds
