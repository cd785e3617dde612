// The Windows Installer calls a custom action makes: records of string fields, and messages
// sent to the installation that runs the action. An installation session stands in for the
// installer: it keeps every message it receives, formatted through the record's template
// (field 0, in which "[n]" stands for field n), for the tests that host an action.
#pragma once

#include <string>
#include <vector>

#include "platform/types/wintypes.h"

using MSIHANDLE = ULONG;
using INSTALLMESSAGE = LONG;

constexpr INSTALLMESSAGE INSTALLMESSAGE_ERROR = 0x01000000;
constexpr INSTALLMESSAGE INSTALLMESSAGE_WARNING = 0x02000000;
constexpr INSTALLMESSAGE INSTALLMESSAGE_INFO = 0x04000000;

constexpr UINT ERROR_INSTALL_FAILURE = 1603;

// A record of fields 0 to `fields`; 0 when it cannot be made.
MSIHANDLE MsiCreateRecord(UINT fields);
// ERROR_INVALID_HANDLE for a handle that is no record, ERROR_INVALID_PARAMETER for a field
// beyond the record's.
UINT MsiRecordSetStringA(MSIHANDLE record, UINT field, LPCSTR value);
// IDOK when the installation took the message, -1 for a handle that is no installation or a
// record that is none.
int MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record);
UINT MsiCloseHandle(MSIHANDLE handle);

namespace platform {

struct InstallMessage {
  INSTALLMESSAGE type = 0;
  std::string text;  // the template with its fields in place
};

// A new installation session's handle (closed with MsiCloseHandle).
MSIHANDLE CreateInstallSession();
// The messages the session received, oldest first.
std::vector<InstallMessage> InstallSessionMessages(MSIHANDLE install);
// The handles open at this moment (sessions and records).
size_t OpenInstallerHandles();

}  // namespace platform
