// Purpose: the crash guard hands any exception leaving its call to the crash handler as a C++
// exception record with registers, lets it propagate unchanged, and passes results through.
#include "framework/core/crashguard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Notes what each call delivers, so tests can check how often the guard called and with what. Set
// fail to make the handler itself throw.
class RecordingCrashHandler : public ICrashHandler {
 public:
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override {
    // A missing exception or record is noted as 0, so the call still counts but cannot pass for
    // EXCEPTION_CPP.
    codes.push_back(exception && exception->ExceptionRecord
                        ? exception->ExceptionRecord->ExceptionCode
                        : 0u);
    withRegisters = exception && exception->ContextRecord && exception->ContextRecord->Registers;
    // Thrown after the code is noted, so the call is counted even when the handler fails.
    if (fail) throw std::logic_error("the handler fails");
  }
  std::vector<DWORD> codes;
  bool withRegisters = false;
  bool fail = false;
};

TEST(CrashGuard, AnExceptionOfAnyTypeReachesTheHandlerAndPropagatesOn) {
  RecordingCrashHandler handler;
  EXPECT_THROW(CrashGuarded(&handler, []() -> int { throw std::runtime_error("fault"); }),
               std::runtime_error);
  // Throws a plain int from a call without a result, so neither std::exception nor a return value
  // is required.
  EXPECT_THROW(CrashGuarded(&handler, [] { throw 7; }), int);
  EXPECT_EQ(handler.codes, (std::vector<DWORD>{EXCEPTION_CPP, EXCEPTION_CPP}));
  EXPECT_TRUE(handler.withRegisters);
}

TEST(CrashGuard, AFailingHandlerLeavesTheGuardedExceptionAndNoneReachesANullHandler) {
  RecordingCrashHandler handler;
  handler.fail = true;
  EXPECT_THROW(CrashGuarded(&handler, [] { throw std::runtime_error("fault"); }),
               std::runtime_error);
  // Proves that the handler did run; its logic_error must not replace the runtime_error that the
  // caller sees.
  EXPECT_EQ(handler.codes.size(), 1u);
  EXPECT_THROW(CrashGuarded(nullptr, [] { throw std::runtime_error("fault"); }),
               std::runtime_error);
}

TEST(CrashGuard, AResultPassesThroughWithoutTheHandler) {
  RecordingCrashHandler handler;
  EXPECT_EQ(CrashGuarded(&handler, [] { return 42; }), 42);
  EXPECT_TRUE(handler.codes.empty());
}

}  // namespace
