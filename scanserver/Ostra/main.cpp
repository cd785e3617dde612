// The scan runtime's server program: /RegServer and /UnregServer register its library as the
// local server of the file transfer class. The library is loaded into its clients' processes,
// so the program serves nothing itself.
#include <cstdio>

#include "platform/com/servercommand.h"

extern "C" CAtlModule* QuorinOstraModule();

int main(int argc, char** argv) {
  const auto result = platform::HandleServerCommandLine(argc, argv, *QuorinOstraModule());
  if (!result) {
    std::fprintf(stderr, "usage: %s /RegServer | /UnregServer\n", argc > 0 ? argv[0] : "server");
    return 2;
  }
  return FAILED(*result) ? 1 : 0;
}
