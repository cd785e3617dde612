// The scan runtime's server program: its library's entry takes the command line (-RegServer,
// -UnregServer, -Service) or runs the service.
extern "C" int QuorinOstraMain(int argc, const char* const* argv);

int main(int argc, char** argv) { return QuorinOstraMain(argc, argv); }
