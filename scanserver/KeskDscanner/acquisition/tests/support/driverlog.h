// The scanner driver's log in tests: every record level is written (Severity 3, set before the
// logger's first use by a global test environment) and the file can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/filers/mregistryfiler.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

namespace driverlog {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Logging\\Modules"));
    registry.SetRootKey(1);
    registry.WriteLong(_T("Severity"), 3);
  }
};

inline const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

inline std::string Text() {
  std::ifstream in(std::string(std::getenv("QUORIN_ROOT")) +
                       "/ProgramData/Quorin/Logs/QuorinKeskDscannerNimba.log",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int Count(const std::string& what) {
  const std::string text = Text();
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace driverlog
