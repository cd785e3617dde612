// Texts across COM calls: an MString as a BSTR owned by the caller (an empty BSTR for the
// empty string).
#pragma once

#include "framework/core/mstring.h"
#include "platform/oleaut/ccombstr.h"

inline CComBSTR ToBstr(const MString& text) {
  CComBSTR bstr;
  bstr.Attach(text.AllocSysString());
  return bstr;
}
