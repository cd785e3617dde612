// Reading error chains in the driver's tests: the names of a chain's errors and their
// parameters.
#pragma once

#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"

namespace cimcoretest {

// The errors' names ("Class.Method:Error"), root cause first.
inline std::vector<std::string> Names(const MException& chain) {
  std::vector<std::string> names;
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    names.push_back(error ? testtext::Utf8(error->GetName()) : std::string("(null)"));
  }
  return names;
}

inline std::string Joined(const MException& chain) {
  std::string text;
  for (const std::string& name : Names(chain)) text += (text.empty() ? "" : " / ") + name;
  return text;
}

inline bool Holds(const MException& chain, const std::string& name) {
  for (const std::string& n : Names(chain)) {
    if (n == name) return true;
  }
  return false;
}

// The parameter of the first error named name; "(none)" when absent.
inline std::string Parameter(const MException& chain, const std::string& name,
                             const std::string& parameter) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    if (!error || testtext::Utf8(error->GetName()) != name) continue;
    for (const auto& [key, value] : error->GetParameters()) {
      if (testtext::Utf8(key) == parameter) return testtext::Utf8(value);
    }
  }
  return "(none)";
}

// The chain body raises, or an empty chain.
template <class Body>
MException Raised(Body body) {
  try {
    body();
  } catch (const MException& error) {
    return error;
  }
  return MException();
}

}  // namespace cimcoretest
