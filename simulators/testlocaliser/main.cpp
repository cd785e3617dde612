// The test localiser's server program: /RegServer and /UnregServer register its library as the
// local server of the test localiser class. The library is loaded into its clients' processes,
// so the program serves nothing itself.
#include <cstdio>

#include "platform/com/servercommand.h"
#include "platform/crash/exception.h"

extern "C" CAtlModule* QuorinTestLocaliserModule();
extern "C" LONG QuorinTestLocaliserCrashFilter(EXCEPTION_POINTERS* exception);

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(QuorinTestLocaliserCrashFilter);
  const auto result = platform::HandleServerCommandLine(argc, argv, *QuorinTestLocaliserModule());
  if (!result) {
    std::fprintf(stderr, "usage: %s /RegServer | /UnregServer\n", argc > 0 ? argv[0] : "server");
    return 2;
  }
  return FAILED(*result) ? 1 : 0;
}
