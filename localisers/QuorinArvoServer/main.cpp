// The Arvo driver's server program: /RegServer and /UnregServer register its library as the
// local server of the Arvo driver class. The library is loaded into its clients' processes, so
// the program serves nothing itself.
#include <cstdio>

#include "platform/com/servercommand.h"
#include "platform/crash/exception.h"

extern "C" CAtlModule* QuorinArvoServerModule();
extern "C" LONG QuorinArvoServerCrashFilter(EXCEPTION_POINTERS* exception);

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(QuorinArvoServerCrashFilter);
  const auto result = platform::HandleServerCommandLine(argc, argv, *QuorinArvoServerModule());
  if (!result) {
    std::fprintf(stderr, "usage: %s /RegServer | /UnregServer\n", argc > 0 ? argv[0] : "server");
    return 2;
  }
  return FAILED(*result) ? 1 : 0;
}
