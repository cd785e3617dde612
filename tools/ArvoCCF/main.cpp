// The copy utility's program: its library runs the dialog.
extern "C" int ArvoCCFMain(int argc, const char* const* argv);

int main(int argc, char** argv) { return ArvoCCFMain(argc, argv); }
