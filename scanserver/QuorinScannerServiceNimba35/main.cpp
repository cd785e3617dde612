// The scanner service program: its library's entry takes the command line (-RegServer,
// -UnregServer, -Service) or runs the service.
extern "C" int QuorinScannerServiceMain(int argc, const char* const* argv);

int main(int argc, char** argv) { return QuorinScannerServiceMain(argc, argv); }
