// The FARO arm server stand-in's registration program: /RegServer and /UnregServer register
// its library as the local server of FARO's three classes.
#include <cstdio>

#include "platform/com/servercommand.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

int main(int argc, char** argv) {
  const auto result = platform::HandleServerCommandLine(argc, argv, *FaroArmSimulatorModule());
  if (!result) {
    std::fprintf(stderr, "usage: %s /RegServer | /UnregServer\n", argc > 0 ? argv[0] : "server");
    return 2;
  }
  return FAILED(*result) ? 1 : 0;
}
