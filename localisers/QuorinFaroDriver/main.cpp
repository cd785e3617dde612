// The FARO driver's server program: /RegServer and /UnregServer register its library as the
// local server of the FARO driver class, /Service also installs the program as a service;
// without a switch it serves the class, as that service when it is installed as one.
#include "platform/crash/exception.h"

extern "C" LONG QuorinFaroDriverCrashFilter(EXCEPTION_POINTERS* exception);
extern "C" int QuorinFaroDriverMain(int argc, const char* const* argv);

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(QuorinFaroDriverCrashFilter);
  return QuorinFaroDriverMain(argc, argv);
}
