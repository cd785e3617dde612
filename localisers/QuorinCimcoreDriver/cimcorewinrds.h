// The WinRDS binding: the only code of the driver that touches the WinRDS library. It finds the
// library in the machine's WinRDS folder, writes the library's configuration for the user,
// loads the library by its absolute path (only a file that neither group nor others may
// write), checks its version against the command set, binds every function by name and wraps
// each call, so that a missing function (NotMapped) or a fault inside the library
// (UnhandledException) becomes an error of class "Cimcore.WinRds". One library per process.
//
// The folder: "<Program Files>\Cimcore\WinRDS\", or the InstallDirectory value of the
// machine-wide key SOFTWARE\Romer\WinRDS\2.2\General (HKEY_LOCAL_MACHINE), never a value of
// the user's key, which the user may write.
#pragma once

#include <cstdint>

#include "framework/core/mstring.h"
#include "localisers/QuorinCimcoreDriver/cimcorerecords.h"
#include "platform/ui/windef.h"

namespace Cimcore::WinRds {

inline constexpr TCHAR kClassName[] = _T("Cimcore.WinRds");

// Loads and binds the library for command set 3 (version 5.3.5 at least) or 7 (7.1.5);
// another value raises UnknownCommandSet ("commandSet").
void InitialiseWinRds(ULONG commandSet);
// Loads and binds the library, which must be at least major.minor.build. Errors of finding
// and loading it come under WinRdsNotFound, of binding under Cascade; a failure after the load
// frees the library again.
void Initialise(ULONG major, ULONG minor, ULONG build);
// WinRdsVersionTooLow ("found", "required") when the loaded library is older.
void RequireVersion(ULONG major, ULONG minor, ULONG build);
// The library's Language value for a locale name ("de-DE": "German", ...), under
// WinRdsLanguage on failure.
void SetLanguage(const TCHAR* locale);
// Frees the library and forgets every function.
void CloseWinRds();
bool IsLoaded();
// The library's text of its last failure.
MString GetErrorMessageText();
// The language the library is given for a locale.
const TCHAR* LanguageForLocale(const TCHAR* locale);

// The wrappers: the library's functions, their results unchanged.
int SetCommunicationTimeout(double timeout);
void GetErrorMessage(char* buffer, int size);
int ResetArm(int a, int b, int c);
int InitializeAndConnect(int mode);
void Disconnect();
int IsConnectionEstablished();
std::int32_t WaitAndRecordOnProbeFunctionEx(RecordRequest* request);
int GetVersionEx(VersionExRecord* record);
int SpecialFunctionsDialog(HWND parent);
int EditProfileSettings(HWND parent, int mode);
int PointProbeCalibration(HWND parent);
int ValidateCurrentProbe();
int GetProbeNumber();
int GetProbeData(ProbeRecord* record);
void SetProbeAutoDetect(int on);
void SetProbeNumber(int number);
int GetArmSerialNumber(char* buffer, int size);
int GetArmDetails(ArmDetailsRecord* record);
int Scan(int mode, ScanCallback callback, void* user);

}  // namespace Cimcore::WinRds
