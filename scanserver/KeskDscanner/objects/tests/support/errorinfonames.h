// The calling thread's COM error information chain (its description, an exception chain
// document) and the names of its errors, innermost first; empty without error information.
// Reading the error information clears it.
#pragma once

#include <string>
#include <vector>

#include "framework/core/exceptionchain.h"
#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"
#include "platform/oleaut/ccombstr.h"

namespace objtest {

inline MException ErrorInfoChain() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK) return {};
  CComBSTR description;
  info->GetDescription(&description);
  std::string text;
  for (char16_t c : description.View()) text.push_back(static_cast<char>(c));
  MException chain;
  if (!ReadExceptionChain(MString(text.c_str()), chain)) return MException(MError(MString(_T("<unreadable>"))));
  return chain;
}

inline std::vector<std::string> ErrorNames(const MException& chain) {
  std::vector<std::string> names;
  for (int i = 0; i < chain.GetCount(); ++i) {
    names.push_back(static_cast<const char*>(chain.GetError(i)->GetName()));
  }
  return names;
}

inline std::vector<std::string> ErrorInfoNames() { return ErrorNames(ErrorInfoChain()); }

}  // namespace objtest
