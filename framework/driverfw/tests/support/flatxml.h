// Tagged XML documents of the driver framework tests as one line of UTF-8 text.
#pragma once

#include <string>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/testtext.h"

namespace drivertest {

// The document without its line breaks.
inline std::string Flat(const MString& xml) {
  std::string text = testtext::Utf8(xml);
  std::erase(text, '\n');
  return text;
}

}  // namespace drivertest
