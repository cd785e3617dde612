// The FARO driver's error names and their string-table numbers, registered once when the module
// starts: a chain whose root or a wrapping error has a registration shows that text, any other
// the default text 20001.
#pragma once

#include "platform/chars/tchar.h"

inline constexpr const TCHAR* kFaroDriverClass = _T("CCoMFaroDriver");
inline constexpr const TCHAR* kFaroClientClass = _T("MFaroCP");
inline constexpr int kFaroDefaultErrorId = 20001;

void RegisterFaroErrors();
