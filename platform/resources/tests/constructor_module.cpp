// A shared object whose constructor ends the process: loading it as data must never run it.
#include <cstdlib>

__attribute__((constructor)) static void EndProcess() { std::abort(); }
