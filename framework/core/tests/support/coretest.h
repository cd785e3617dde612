// Helpers of the core's tests: the test root, a file's bytes, error chains, the flow-log dump.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "framework/core/klogger.h"
#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/core/tests/support/testtext.h"

namespace coretest {

inline std::string Root() { return std::getenv("QUORIN_ROOT"); }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the chain, root cause first, joined by '|'; "<null>" for a null entry.
inline std::string Names(const MException& chain) {
  std::string names;
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (i > 0) names += "|";
    const MError* error = chain.GetError(i);
    names += error ? testtext::U8(error->GetName()) : "<null>";
  }
  return names;
}

// An error carrying the chain text of a remote module, as an error of a COM call does.
class CarryingError : public MError {
 public:
  CarryingError(const MString& name, const MString& chainText) : MError(name), m_text(chainText) {}
  CarryingError* Clone() const override { return new CarryingError(*this); }
  MString GetChainText() const override { return m_text; }

 private:
  MString m_text;
};

inline std::string DumpOf(const KLogger& core) {
  std::ostringstream text;
  core.Dump(text);
  return std::move(text).str();
}

}  // namespace coretest
