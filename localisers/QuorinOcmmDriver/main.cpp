// The optical-CMM driver's server program: /RegServer and /UnregServer register its library as
// the local server of the driver class. The library is loaded into its clients' processes, so
// the program serves nothing itself.
#include <cstdio>

#include "platform/com/servercommand.h"
#include "platform/crash/exception.h"

extern "C" CAtlModule* QuorinOcmmDriverModule();
extern "C" LONG QuorinOcmmDriverCrashFilter(EXCEPTION_POINTERS* exception);

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(QuorinOcmmDriverCrashFilter);
  const auto result = platform::HandleServerCommandLine(argc, argv, *QuorinOcmmDriverModule());
  if (!result) {
    std::fprintf(stderr, "usage: %s /RegServer | /UnregServer\n", argc > 0 ? argv[0] : "server");
    return 2;
  }
  return FAILED(*result) ? 1 : 0;
}
