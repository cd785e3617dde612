// The message vocabulary of the optical-CMM driver module: the registered errors' string numbers
// (the module's string table gives their texts), the server's error codes that have a message
// of their own, and the default message.
#pragma once

inline constexpr int kOcmmDefaultErrorId = 10000;
// The class of the errors built from the server's error chain; the operation is the server's
// code in decimal, the name empty, the server's text the parameter "Z540ErrorCodeText".
inline constexpr TCHAR kServerErrorClass[] = _T("Z540ErrorCode");

// Registers the module's errors with the process's resource error formatter, once.
void RegisterOcmmErrors();
