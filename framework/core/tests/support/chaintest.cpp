/*
 * Looks into exception chains for the tests and captures the chain that a call throws. The lookups
 * go by index, with the root cause at 0 and the outermost error at the highest index, and they
 * allow for null entries. MessageOf installs the shared formatter's messages itself, so a test
 * needs no set-up before it.
 */
#include "framework/core/tests/support/chaintest.h"

#include <gtest/gtest.h>

#include "framework/core/merrorformatter.h"

namespace chaintest {

void InstallErrorMessages() {
  // The static initializer runs once per program, so repeated calls do not add the same resource
  // to the shared formatter again.
  static const bool installed = [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->SetDefaultMessage(1000);
    GetErrorFormatter()->AddFormatter(resource);
    return true;
  }();
  (void)installed;
}

MString MessageOf(const MException& chain) {
  InstallErrorMessages();
  return GetErrorFormatter()->Format(chain, nullptr);
}

MString ErrorName(const MException& chain, int position) {
  // Negative positions count from the end: with 3 errors, -1 becomes 2, the outermost.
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

bool Holds(const MException& chain, const TCHAR* name) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (ErrorName(chain, i) == name) return true;
  }
  return false;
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

}  // namespace chaintest
