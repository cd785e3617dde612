// What the command-line tools say of a failure: the system's text for a Win32 code or an
// HRESULT, with the code itself.
#pragma once

#include <cstdio>
#include <string>

#include "platform/resources/message.h"

namespace tools {

inline std::string ReasonText(DWORD code) {
  char number[16];
  std::snprintf(number, sizeof(number), code <= 0xFFFF ? "%u" : "0x%08X", static_cast<unsigned>(code));
  const char* text = platform::SystemMessageText(code);
  return text ? std::string(text) + " (" + number + ")" : std::string("error ") + number;
}

}  // namespace tools
