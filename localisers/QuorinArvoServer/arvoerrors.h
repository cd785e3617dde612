// The Arvo driver's errors: the (class, method, error) triples it shows to the user, each with
// the string id of its message, and the mapping of arm-library codes to error names.
#pragma once

#include "platform/chars/tchar.h"

inline constexpr const TCHAR* kArvoDriverClass = _T("CCoMArvoDriver");
// Short for it in the tables and throws of the driver's files.
inline constexpr const TCHAR* D = kArvoDriverClass;
// The message of an error without a registered id: "An unspecified internal error occurred."
inline constexpr int kArvoDefaultErrorId = 20001;

// Registers every triple with the process's error formatter and sets the default message;
// once per process (later calls change nothing).
void RegisterArvoErrors();

// The error name of an arm-library status.
const TCHAR* ArvoLowLevelErrorName(int code);
// Raises (CCoMArvoDriver, Arvo_LowLevel, ArvoLowLevelErrorName(code)).
[[noreturn]] void Arvo_LowLevel(int code);
