// GUID text forms and generation. The text form is the registry form,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": Data1, Data2, Data3, then the eight Data4 bytes in
// order, upper-case when written, either case when read.
#pragma once

#include <string>
#include <string_view>

#include "platform/chars/tchar.h"
#include "platform/types/hresult.h"
#include "platform/types/wintypes.h"

namespace platform {

inline constexpr int kGuidTextLength = 38;  // without the NUL

// The text form as a string of C (char or char16_t): GuidToString(g), GuidToString<TCHAR>(g).
template <class C = char>
std::basic_string<C> GuidToString(const GUID& guid);
extern template std::string GuidToString<char>(const GUID&);
extern template std::u16string GuidToString<char16_t>(const GUID&);

// Accepts exactly the braced form (38 characters, hexadecimal digits of either case) and nothing
// else: no missing braces, signs, spaces, short groups or trailing text. `guid` is set only on
// success.
bool GuidFromString(std::string_view text, GUID& guid);
bool GuidFromString(std::u16string_view text, GUID& guid);

}  // namespace platform

// Writes the text form and its NUL; returns 39, or 0 (nothing written) when cch_max is smaller.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cch_max);

// E_INVALIDARG for a null argument or text that is not exactly the braced form.
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

// A random (version 4, RFC 4122 variant) GUID from the kernel's generator; E_POINTER for null.
HRESULT CoCreateGuid(GUID* guid);
