// The copy utility's program: its library runs the dialog.
//   ArvoCCF [/b:TEXT]
//   ArvoCCF --help
#include <cstdio>
#include <cstring>

// Defined in module.cpp; C linkage on both sides keeps the name the same for the linker.
extern "C" int ArvoCCFMain(int argc, const char* const* argv);

namespace {

constexpr char kUsage[] =
    "usage: ArvoCCF [/b:TEXT]\n"
    "Opens the window that copies every Arvo configuration and probe file of a source folder\n"
    "(Browse...) into the Arvo driver's folder of the common application data folder of the\n"
    "platform root (QUORIN_ROOT), on the X display DISPLAY names (without one the window is\n"
    "headless and nobody can close it). /b:TEXT labels its exit button TEXT. It ends when the\n"
    "window is closed.\n";

}  // namespace

int main(int argc, char** argv) {
  // A help switch counts at any position but must match exactly: "/b:Next --help" prints the usage
  // and opens no window.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // Passed on with the program's name still in front, since ArvoCCFMain also starts at index 1.
  return ArvoCCFMain(argc, argv);
}
