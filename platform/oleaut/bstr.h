// BSTR: a UTF-16 string preceded by a 4-byte byte length and followed by a NUL code unit. The
// pointer addresses the first character. A null BSTR reads as the empty string but is distinct
// from an allocated empty one. Allocation failure gives null (or FALSE for the ReAlloc forms).
#pragma once

#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

BSTR SysAllocString(const OLECHAR* psz);
// A null source leaves the len characters zeroed.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT len);
// len bytes of psz (zeroed when psz is null) followed by a NUL OLECHAR.
BSTR SysAllocStringByteLen(const char* psz, UINT len);
// The source may point into *pbstr. On failure *pbstr is unchanged and FALSE is returned.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
