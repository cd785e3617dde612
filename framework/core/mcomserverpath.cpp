#include "framework/core/mcomserverpath.h"

#include <vector>

#include "framework/core/mguid.h"
#include "platform/registry/registry.h"

bool GetComServerPath(const CLSID& clsid, bool inProcess, MString& path) {
  const TCHAR* const defaultValue = nullptr;
  const MString key = MString(_T("CLSID\\")) + MGuid(clsid).ToString() +
                      (inProcess ? _T("\\InprocServer32") : _T("\\LocalServer32"));
  DWORD size = 0;
  if (RegGetValue(HKEY_CLASSES_ROOT, static_cast<const TCHAR*>(key), defaultValue, RRF_RT_REG_SZ,
                  nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  // The value may grow between the two calls; then it is asked for again.
  for (;;) {
    std::vector<TCHAR> buffer(size / sizeof(TCHAR) + 1);
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(TCHAR));
    const LONG result = RegGetValue(HKEY_CLASSES_ROOT, static_cast<const TCHAR*>(key),
                                    defaultValue, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    if (result == ERROR_SUCCESS) {
      path = MString(buffer.data());
      return true;
    }
    if (result != ERROR_MORE_DATA) return false;
    size = bytes;
  }
}
