// The profiles of the API's profile store, read through the API:
//   quorin-profiles list [--folder FOLDER]
//   quorin-profiles show NAME [--folder FOLDER]
// FOLDER is the API's persistence folder (default ".", as the API's own default); the API and
// the controls library must be registered (quorin-regsvr).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "api/interfaces/quorinapi.h"
#include "platform/chars/utf.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"

namespace {

// Lists the profiles of a persistence folder, or prints one of them, through the API's COM
// interfaces. main settles the command line and checks the folder before COM is started; Run then
// creates the API object, gives it the folder as its persistence path, initialises it and asks for
// the profile store, in that order. Run prints the list itself and hands a single profile over to
// Show. Results go to standard output and errors to standard error; the exit status is 0 for
// success, 1 for a failed operation and 2 for a refused command line.
constexpr char kUsage[] =
    "usage: quorin-profiles list [--folder FOLDER]\n"
    "       quorin-profiles show NAME [--folder FOLDER]\n"
    "Lists the profiles of the API's profile store in FOLDER (the API's persistence folder,\n"
    "default \".\"), or shows one: its localiser and scanner classes and its settings\n"
    "documents. Register the API and the controls library first (quorin-regsvr).\n";

// A null BSTR becomes an empty string, so an out parameter that was left unset can be passed on as
// it is.
std::string Utf8(const BSTR text) {
  return text ? platform::Utf16ToUtf8(std::u16string(text)) : std::string();
}

// The error's message, then its internal details on a line of their own.
std::string Message(IQuorinApiError* error) {
  // error is null when the failing call set no error object; the caller's message still gets an
  // ending then.
  if (!error) return "no reason given";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  std::string text = Utf8(message);
  if (details.Length() > 0) text += "\n  details: " + Utf8(details);
  return text;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quorin-profiles: %s\n", text.c_str());
  return 1;
}

// The class's ProgID in the registry, or "(not registered)".
std::string ProgIdOf(const char16_t* clsid) {
  // size is in bytes, 512 for these 256 characters. A missing key, a value that is no REG_SZ
  // string and one too long for the buffer all end in the same "(not registered)".
  char16_t text[256] = {};
  DWORD size = sizeof(text);
  const std::u16string key = u"CLSID\\" + std::u16string(clsid) + u"\\ProgID";
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return "(not registered)";
  }
  return platform::Utf16ToUtf8(text);
}

int Show(IProfileStore* store, const std::string& name) {
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  // Anything but S_OK counts as a failure, S_FALSE too, so profile is used only after a full
  // success.
  if (store->LoadProfile(CComBSTR(platform::Utf8ToUtf16(name).c_str()), &profile, &error) != S_OK) {
    return Fail("cannot load the profile " + name + ": " + Message(error));
  }
  std::printf("profile %s\n", name.c_str());
  for (const auto& [object, label] : {std::pair{LocaliserClass, "localiser"},
                                       std::pair{ScannerClass, "scanner"}}) {
    GUID clsid{};
    profile->GetProfileObjectCLSID(object, &clsid, nullptr);
    // A GUID in braces takes 38 characters, and the terminator makes 39.
    char16_t text[39];
    StringFromGUID2(clsid, text, 39);
    std::printf("%s %s %s\n", label, platform::Utf16ToUtf8(text).c_str(), ProgIdOf(text).c_str());
  }
  const std::pair<ProfileSettingsType, const char*> documents[] = {
      {LocaliserConnectionSettings, "LocaliserConnectionSettings"},
      {LocaliserReadySettingsForScanning, "LocaliserReadySettingsForScanning"},
      {LocaliserReadySettingsForTactile, "LocaliserReadySettingsForTactile"},
      {LocaliserMeasurementSettingsForScanning, "LocaliserMeasurementSettingsForScanning"},
      {LocaliserMeasurementSettingsForTactile, "LocaliserMeasurementSettingsForTactile"},
      {ScannerConnectionSettings, "ScannerConnectionSettings"},
      {ScannerMeasurementSettings, "ScannerMeasurementSettings"},
  };
  for (const auto& [type, label] : documents) {
    // Made anew in each pass, so a document that is left unset prints as (empty) and not as the
    // one before it.
    CComBSTR text;
    profile->GetXmlInfo(type, &text, nullptr);
    const std::string document = Utf8(text);
    std::printf("[%s]\n%s\n", label, document.empty() ? "(empty)" : document.c_str());
  }
  return 0;
}

// The COM pointers are locals of this function, so they are gone when it returns, before main
// calls CoUninitialize.
int Run(const std::string& command, const std::string& name, const std::string& folder) {
  CLSID clsid{};
  CComPtr<IQuorinApi> api;
  if (CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                       reinterpret_cast<void**>(&api.p)) != S_OK) {
    return Fail("cannot create QuorinApi.QuorinApi: register the API and the controls library");
  }
  CComPtr<IQuorinApiSettings> settings;
  CComPtr<IQuorinApiError> error;
  api->CreateApiSettings(&settings);
  settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(folder).c_str()));
  if (api->InitialiseApi(settings, &error) != S_OK) return Fail("InitialiseApi: " + Message(error));
  CComPtr<IProfileStore> store;
  int status = 0;
  if (api->GetProfileStore(&store, &error) != S_OK) {
    status = Fail("no profile store: " + Message(error));
  } else if (command == "show") {
    status = Show(store, name);
  } else {
    CComBSTR list;
    if (store->GetProfileList(&list, &error) != S_OK) {
      status = Fail("cannot list the profiles: " + Message(error));
    } else if (list.Length() == 0) {
      // An empty store is no error: status stays 0.
      std::printf("no profile in %s\n", folder.c_str());
    } else {
      std::printf("%s\n", Utf8(list).c_str());
    }
  }
  // The store is given up before the API that handed it out is shut down; left to its destructor,
  // it would be released only after ReleaseApi.
  store.Release();
  api->ReleaseApi(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "", name, folder = ".";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int i = 2;
  // A word that starts with '-' is not taken as NAME: in "show --folder X" the name stays empty,
  // and the command is refused for the missing NAME.
  if (command == "show" && i < argc && argv[i][0] != '-') name = argv[i++];
  // Takes --folder in pairs, the last one winning, and leaves i at the first argument it cannot
  // use. For "list --folder" argc is 3 and i stays 2, so the i < argc test below reports the
  // missing FOLDER; for "list --bogus" the same test reports the unexpected argument.
  for (; i + 1 < argc && !std::strcmp(argv[i], "--folder"); i += 2) folder = argv[i + 1];
  std::string refusal;
  if (command.empty()) {
    refusal = "no command";
  } else if (command != "list" && command != "show") {
    refusal = "unknown command \"" + command + "\"";
  } else if (command == "show" && name.empty()) {
    refusal = "show needs a profile NAME";
  } else if (i < argc) {
    refusal = !std::strcmp(argv[i], "--folder") ? "--folder needs a FOLDER"
                                                : "unexpected argument \"" + std::string(argv[i]) + "\"";
  }
  if (!refusal.empty()) {
    std::fprintf(stderr, "quorin-profiles: %s\n%s", refusal.c_str(), kUsage);
    return 2;
  }
  if (!std::filesystem::is_directory(folder)) return Fail("no folder " + folder);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int status = Run(command, name, folder);
  CoUninitialize();
  return status;
}
