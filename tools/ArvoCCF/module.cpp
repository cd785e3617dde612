// The copy utility's library entry: the program's arguments joined as Windows passes a command
// line, then the application runs.
#include "platform/chars/utf.h"
#include "tools/ArvoCCF/ccopycalfilesapp.h"

extern "C" __attribute__((visibility("default"))) int ArvoCCFMain(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  CCopyCalFilesApp app{CString(platform::Utf8ToUtf16(line))};
  app.InitInstance();
  return app.ExitInstance();
}
