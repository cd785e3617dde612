// The COM error information the sensor device object leaves behind when an operation fails:
// its description is always an exception chain document, so that the scanner service and the
// configuration controls can show the whole chain. Error names are "<class>.<method>:<step>"
// ("CCoKeskD.GetRowDelay:CmdGetRowDelay"). The source of the information is the ProgID of
// CoKeskD, its interface the one whose method failed; no help. None of these fails towards its
// caller: a chain that cannot be written leaves an empty description.
#pragma once

#include "framework/core/mexception.h"
#include "platform/types/hresult.h"
#include "platform/types/wintypes.h"

// The one-error document of name, with HRESULT hr.
void SetErrorInfoFromErrorName(HRESULT hr, const TCHAR* name, const IID& iid);
// The document of the failed COM call (an "MErrorCom.MErrorCom:" error with the parameters
// "hresult", hr in lower-case hexadecimal followed by h, and "message", its system text) and
// then name; the information's HRESULT is E_FAIL whatever hr is.
void SetErrorInfoFromComError(HRESULT hr, const TCHAR* name, const IID& iid);
// The calling thread's controller error tree followed by name, with HRESULT E_FAIL; the tree
// is read, not changed.
void SetErrorInfoFromErrorTree(const TCHAR* name, const IID& iid);
// The same chain, returned or raised.
MException ErrorTreeChain(const TCHAR* name);
[[noreturn]] void ThrowErrorTree(const TCHAR* name);

// The hand-written documents, one line after the declaration, text and attributes escaped.
MString OneErrorDocument(const TCHAR* name);
MString ComErrorDocument(HRESULT hr, const TCHAR* name);
