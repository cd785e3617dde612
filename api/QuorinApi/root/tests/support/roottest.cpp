#include "api/QuorinApi/root/tests/support/roottest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/core/merrorformatter.h"
#include "framework/core/tests/support/testtext.h"

namespace roottest {

MString MessageOf(const MException& chain) {
  static const bool installed = [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->SetDefaultMessage(1000);
    GetErrorFormatter()->AddFormatter(resource);
    return true;
  }();
  (void)installed;
  return GetErrorFormatter()->Format(chain, nullptr);
}

MString ErrorName(const MException& chain, int position) {
  if (position < 0) position = chain.GetCount() + position;
  const MError* error = chain.GetError(position);
  return error ? error->GetName() : MString();
}

MString Parameter(const MException& chain, const TCHAR* name) {
  for (int i = chain.GetCount() - 1; i >= 0; --i) {
    const MError* error = chain.GetError(i);
    if (!error) continue;
    const auto found = error->GetParameters().find(MString(name));
    if (found != error->GetParameters().end()) return found->second;
  }
  return MString();
}

MException Caught(const std::function<void()>& call) {
  try {
    call();
  } catch (const MException& chain) {
    return chain;
  }
  ADD_FAILURE() << "no MException was thrown";
  return MException();
}

std::string FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(std::getenv("QUORIN_ROOT")) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

std::string Text(BSTR text) { return text ? testtext::Utf8(MString::FromBSTR(text)) : "<null>"; }

}  // namespace roottest
