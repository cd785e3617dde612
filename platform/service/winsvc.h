// The service control manager, as far as this system's services use it: a stand-in whose
// database lives in the platform root.
//
// A service's configuration is the registry key HKLM\System\CurrentControlSet\Services\<name>
// (Type, Start, ErrorControl, ImagePath, DisplayName, Description, DependOnService,
// ObjectName, DeleteFlag), as on Windows. Its run-time status is the file
// <root>/Services/<name>.status (0600 in a 0700 folder): state, process id and start time of
// the service process, accepted controls and exit codes. A status whose process has ended reads
// as stopped, so a crashed service never looks running.
//
// StartService runs the ImagePath program (a quoted path and plain arguments; no shell) as a
// process of its own, detached from the caller, with QUORIN_SERVICE_NAME set to the service
// name. In that process StartServiceCtrlDispatcher runs ServiceMain on a new thread and turns
// SIGTERM into the stop control; in any other process it fails with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, as when a program is started from a console. The
// stop control is delivered as SIGTERM to the recorded process. Access rights are not
// emulated: the database belongs to the user who owns the platform root.
#pragma once

#include "platform/types/winerror.h"
#include "platform/types/wintypes.h"

using SC_HANDLE = struct ServiceHandleObject*;
using SERVICE_STATUS_HANDLE = struct ServiceStatusObject*;

constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_DELETE_ACCESS = 0x10000;  // DELETE

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;

constexpr DWORD SERVICE_ACCEPT_STOP = 1;
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

struct SERVICE_DESCRIPTIONW {
  LPWSTR lpDescription;
};

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, LPWSTR* argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

struct SERVICE_TABLE_ENTRYW {
  LPWSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// Machine and database names must be null (the local machine's active database).
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access);
// Null with ERROR_SERVICE_DOES_NOT_EXIST when there is no such service.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access);
// ERROR_SERVICE_EXISTS when the name is taken; dependencies is a list of NUL-terminated names
// ending in an empty one. Load-order group, tag and password are not kept.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId,
                         LPCWSTR dependencies, LPCWSTR serviceStartName, LPCWSTR password);
BOOL CloseServiceHandle(SC_HANDLE handle);
// Removes the service now when it is stopped, else marks it: it goes when it stops, and until
// then every other operation fails with ERROR_SERVICE_MARKED_FOR_DELETE.
BOOL DeleteService(SC_HANDLE service);
// Only SERVICE_CONFIG_DESCRIPTION.
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// Changes the fields that are not SERVICE_NO_CHANGE (or null); the rest is not kept.
BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId,
                          LPCWSTR dependencies, LPCWSTR serviceStartName, LPCWSTR password,
                          LPCWSTR displayName);
// Arguments are not passed on. ERROR_SERVICE_ALREADY_RUNNING, ERROR_SERVICE_DISABLED,
// ERROR_PATH_NOT_FOUND for a program that cannot be run.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
// Only SERVICE_CONTROL_STOP. ERROR_SERVICE_NOT_ACTIVE when it is not running,
// ERROR_INVALID_SERVICE_CONTROL when it does not accept stop; status gets the current status.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);

// Runs the first entry's service when this process was started for it (see above).
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status);

#include <string>
#include <vector>

namespace platform {

// The programs (ImagePath without arguments) of the services installed in the database.
std::vector<std::string> InstalledServicePrograms();

}  // namespace platform
