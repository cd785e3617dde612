// Registry entries the dialog tests write: a class id's text, a value, and a page control entry
// whose page is the test page.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/QuorinCtrls/tests/testpage.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace ctrls_test {

inline std::u16string Text(const CLSID& clsid) {
  char16_t text[39] = {};
  StringFromGUID2(clsid, text, 39);
  return text;
}

inline void SetValue(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& data,
                     DWORD type = REG_SZ) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

inline void SetControl(const std::u16string& key, const std::u16string& caption, const std::u16string& icon) {
  SetValue(HKEY_LOCAL_MACHINE, key, u"Control1", caption + u'\0' + kPageProgId + u'\0' + icon + u'\0',
           REG_MULTI_SZ);
}

}  // namespace ctrls_test
