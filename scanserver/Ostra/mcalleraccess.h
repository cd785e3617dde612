// MCallerAccess: the scan runtime's access rule for the calls that change the scanner
// service's files or settings or stop its services. Admitted are the system account and the
// members of the administrators group, named by the value kAdministratorGroupValue of the
// scanner service key's Configuration sub-key (kDefaultAdministratorGroup without it); every
// such call, admitted or refused, is logged with its caller in the Application event log
// under the service's name.
#pragma once

#include <string>

#include "platform/chars/tchar.h"

inline constexpr const TCHAR* kAdministratorGroupValue = _T("Administrators Group");
inline constexpr const TCHAR* kDefaultAdministratorGroup = _T("quorin-admin");
inline constexpr const char16_t* kOstraEventSource = u"QuorinOstraNimba35";

class MCallerAccess {
 public:
  // True when the current caller may perform the action (a text such as
  // "SetConfigurationFile(3)"); logs "<action> by <caller>" or "<action> refused for <caller>".
  static bool Admit(const std::string& action);
};
