// What the configuration dialog fixtures share: classes served from the test process, and the
// connection state the dialog's status bar shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/testing/driver.h"

namespace ctrls_test {

// Registers the class object of creator under clsid, its cookie added to cookies.
inline void ServeClass(const CLSID& clsid, platform::CreatorFunction creator, std::vector<DWORD>& cookies) {
  CComPtr<IUnknown> classObject;
  ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), creator, IID_IUnknown,
                                     reinterpret_cast<void**>(&classObject)),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  cookies.push_back(cookie);
}

inline std::string StatusText(HWND dialog) {
  char16_t text[128] = {};
  SendMessage(platform::ui::testing::Find(dialog, 0xE801), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return platform::Utf16ToUtf8(text);
}

}  // namespace ctrls_test
