// The hardware configuration dialog from a program of your own, as a measurement application
// opens it, through the API's GUI factory:
//   configure-profile SIMULATORS [--profile NAME] [--folder localiser|scanner|qualification]
//                     [-- SIMULATOR-OPTION...]
// Starts SIMULATORS (the program scene-simulators, given the options after "--": the arm on
// 127.0.0.1 with the files and the profiles "scan" and "touch" of a client's machine), loads the
// stored profile NAME (default "scan"), shows the dialog on the X display (DISPLAY) with the
// folder chosen first (default scanner) and, once the person has closed it, saves the profile
// again: what OK or Apply assigned to it is kept in the profile store.
//
// Before it runs, register the deliverables on the platform root (QUORIN_ROOT), as an
// installer does:
//   quorin-regsvr --all
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "examples/example_support.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using namespace examples;

constexpr char kProgram[] = "configure-profile";
constexpr char kUsage[] =
    "usage: configure-profile SIMULATORS [--profile NAME] [--folder localiser|scanner|qualification]\n"
    "                         [-- SIMULATOR-OPTION...]\n";

struct Options {
  std::string profile = "scan";
  ProfileConfigurationFolder folder = ScannerFolder;
  std::vector<const char*> simulator;  // the program and its options
};

bool FolderNamed(const std::string& name, ProfileConfigurationFolder* folder) {
  if (name == "localiser") *folder = LocaliserFolder;
  else if (name == "scanner") *folder = ScannerFolder;
  else if (name == "qualification") *folder = QualificationFolder;
  else return false;
  return true;
}

bool Parse(int argc, char** argv, Options* options) {
  if (argc < 2 || argv[1][0] == '-') return false;
  options->simulator.push_back(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      options->simulator.insert(options->simulator.end(), argv + i + 1, argv + argc);
      return true;
    }
    if (i + 1 >= argc) return false;
    if (a == "--profile") {
      options->profile = argv[++i];
    } else if (a != "--folder" || !FolderNamed(argv[++i], &options->folder)) {
      return false;
    }
  }
  return true;
}

int Configure(Simulators& simulators, const Options& options) {
  std::string reason;
  CComPtr<IQuorinApi> api = InitialisedApi(simulators.persistence(), &reason);
  if (!api) return Fail(kProgram, reason);
  const std::u16string name = platform::Utf8ToUtf16(options.profile);
  CComPtr<IProfile> profile = StoredProfile(api, name.c_str(), &reason);
  CComPtr<IGuiFactory> factory;
  CComPtr<IQuorinApiError> error;
  int status = 0;
  if (!profile) {
    status = Fail(kProgram, reason);
  } else if (api->GetGuiFactory(&factory, &error) != S_OK) {
    status = Fail(kProgram, "GetGuiFactory: " + Text(error));
  } else if (const HRESULT hr = factory->ShowProfileConfigurationDialog(profile, 0, options.folder); hr != S_OK) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
    status = Fail(kProgram, std::string("the hardware configuration dialog failed (") + code +
                                "): its message box and the controls' log say why");
  } else {
    CComPtr<IProfileStore> store;
    api->GetProfileStore(&store, nullptr);
    if (store->SaveProfile(CComBSTR(name.c_str()), profile, &error) != S_OK) {
      status = Fail(kProgram, "SaveProfile: " + Text(error));
    } else {
      std::printf("closed; profile %s saved\n", options.profile.c_str());
    }
  }
  factory.Release();
  profile.Release();
  DisconnectAndRelease(api);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "--help")) {
    std::printf("%s", kUsage);
    return 0;
  }
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    return Fail(kProgram, "no display: set DISPLAY to the X server the dialog is to open on");
  }
  signal(SIGPIPE, SIG_IGN);
  Simulators simulators;
  if (!simulators.Start(options.simulator)) {
    simulators.Stop();
    return Fail(kProgram, std::string("the simulators do not start: ") + options.simulator[0]);
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD cookie = 0;
  const int status = ServeLifetick(&cookie) ? Configure(simulators, options)
                                            : Fail(kProgram, "no lifetick responder");
  StopServingLifetick(cookie);
  CoUninitialize();
  simulators.Stop();
  return status;
}
