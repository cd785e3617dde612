// ProgID and CLSID look-ups in HKEY_CLASSES_ROOT.
#include <cstring>

#include "platform/com/classkeys.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"

namespace {

using platform::com_detail::ReadClassesText;

// A ProgID names one key directly below HKEY_CLASSES_ROOT: no separators, not empty.
bool IsProgIdForm(std::u16string_view text) {
  return !text.empty() && text.find(u'\\') == std::u16string_view::npos &&
         text.find(u'/') == std::u16string_view::npos;
}

// depth is the number of CurVer links that may still be followed. The caller passes 1, so
// "Vendor.Class" can lead on to "Vendor.Class.1", but a CurVer found there is ignored, which also
// ends any cycle.
HRESULT ResolveProgId(std::u16string_view progId, CLSID* clsid, int depth) {
  if (!IsProgIdForm(progId)) return CO_E_CLASSSTRING;
  std::u16string key(progId);
  // A CLSID subkey settles the result: if its text does not parse, the call fails without trying
  // CurVer.
  if (auto text = ReadClassesText(key + u"\\CLSID")) {
    return platform::GuidFromString(*text, *clsid) ? S_OK : CO_E_CLASSSTRING;
  }
  if (depth > 0) {
    if (auto current = ReadClassesText(key + u"\\CurVer")) {
      if (*current != progId) return ResolveProgId(*current, clsid, depth - 1);
    }
  }
  return CO_E_CLASSSTRING;
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  // Parsing goes into a local, so the caller gets either a complete CLSID or CLSID_NULL.
  CLSID found = CLSID_NULL;
  HRESULT hr = ResolveProgId(lpszProgID, &found, 1);
  *lpclsid = SUCCEEDED(hr) ? found : CLSID_NULL;
  return hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  auto text = ReadClassesText(platform::com_detail::ClassKeyPath(clsid) + u"\\ProgID");
  if (!text) return REGDB_E_CLASSNOTREG;
  // The size is in bytes and includes the terminator: 12 characters need 26 bytes.
  size_t bytes = (text->size() + 1) * sizeof(char16_t);
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text->c_str(), bytes);
  *lplpszProgID = copy;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = CLSID_NULL;
  if (!lpsz) return S_OK;
  std::u16string_view text(lpsz);
  // The opening brace alone selects the GUID form; a malformed GUID is not tried again as a
  // ProgID.
  if (!text.empty() && text.front() == u'{') {
    return platform::GuidFromString(text, *pclsid) ? S_OK : CO_E_CLASSSTRING;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}
