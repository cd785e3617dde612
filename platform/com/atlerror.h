// Raising error information the way servers do: AtlSetErrorInfo and AtlReportError make an
// error object (GUID = the interface, source = the ProgID of the class, description, help) the
// thread's error information and return the HRESULT to give back.
#pragma once

#include <string>

#include "platform/chars/tchar.h"
#include "platform/com/errorinfo.h"

// Source is the ProgID registered for clsid (none for CLSID_NULL or an unregistered class).
// When dwHelpID is non-zero and lpszHelpFile is null, the help file is the file of hInst (the
// program when hInst is null). Returns hRes, or DISP_E_EXCEPTION when hRes is 0.
HRESULT AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID,
                        LPCOLESTR lpszHelpFile, const IID& iid, HRESULT hRes, HINSTANCE hInst);

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                       HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID,
                       LPCOLESTR lpszHelpFile, const IID& iid = GUID_NULL, HRESULT hRes = 0);
// Narrow descriptions are UTF-8.
HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL,
                       HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, DWORD dwHelpID, LPCSTR lpszHelpFile,
                       const IID& iid = GUID_NULL, HRESULT hRes = 0);

namespace platform {

// The system's message text for hr as FormatMessage gives it (ending in CR LF), or an empty
// string when the system has none.
std::u16string HResultMessage(HRESULT hr);

}  // namespace platform
