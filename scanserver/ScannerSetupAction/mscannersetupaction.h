// MScannerSetupAction: the installer's custom action that finishes the scanner service's
// installation. Commit writes the installation folder (the folder of the action's own library)
// into the scanner service configuration file "configuration\ScannerService.cfg" beside it,
// wherever the file holds kInstallPathToken; Install only logs. Every log line goes to the
// installation as an information message.
#pragma once

#include <string>

#include "platform/msi/msi.h"
#include "platform/types/wintypes.h"

inline constexpr const char* kInstallPathToken = "_M_INSTALL_PATH_M_";
inline constexpr UINT kActionSucceeded = 0;

class MScannerSetupAction {
 public:
  // Logs "Install executed"; 0.
  static UINT Install(MSIHANDLE install);
  // 0 when the file was rewritten; 1603, logged, when the module's path does not fit 260
  // characters or the file cannot be read or written (a file that cannot be read is left as
  // it is, and a failed write leaves the file as it was).
  static UINT Commit(MSIHANDLE install, HMODULE module);

  // The text with every token replaced by the folder, the search resuming behind each folder.
  static std::string ReplaceInstallPath(const std::string& text, const std::string& folder);
  // Formats at most 999 characters and sends them as one information message.
  static void Log(MSIHANDLE install, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
};
