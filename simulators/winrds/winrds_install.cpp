// Installing the WinRDS stand-in for a test.
#include "simulators/winrds/winrds_install.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/files/shell_folders.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/resources/module_name.h"

namespace winrds {
namespace {

constexpr char16_t kUserKey[] = u"SOFTWARE\\Romer\\WinRDS\\General";
// Unlike the user's key, the machine-wide one has a version component in its path, so the two
// cannot share one constant. The value name below is the same under both.
constexpr char16_t kMachineKey[] = u"SOFTWARE\\Romer\\WinRDS\\2.2\\General";
constexpr char16_t kInstallDirectory[] = u"InstallDirectory";

// The switch has no default, so a compiler can warn when a new Build value is not handled.
// Whatever is not matched by a case that returns gets the whole library.
const char* BuildFile(Build build) {
  switch (build) {
    case Build::kWithoutScan: return WINRDS_LIBRARY_NOSCAN;
    case Build::kWithoutSerialNumber: return WINRDS_LIBRARY_NOSERIAL;
    case Build::kWhole: break;
  }
  return WINRDS_LIBRARY;
}

// The constant false lets a caller report and return in one statement. A null reason is allowed
// and drops the text.
bool Failed(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// The key is created when it does not exist, even if the folder is empty and the value is only to
// be removed.
bool SetFolderValue(HKEY root, const char16_t* key, const std::u16string& folder) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG result;
  if (folder.empty()) {
    result = RegDeleteValueW(opened, kInstallDirectory);
    // A value that is already absent counts as removed, so clearing the folder twice succeeds both
    // times.
    if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  } else {
    // The registry takes the size in bytes with the terminator included: a folder of 3 characters
    // is stored as (3 + 1) * 2 = 8 bytes.
    result = RegSetValueExW(opened, kInstallDirectory, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  }
  RegCloseKey(opened);
  return result == ERROR_SUCCESS;
}

// The SIM_ function `name` of module, into `slot`; false when it is missing.
template <class F>
bool Bind(HMODULE module, const char* name, F*& slot) {
  // F is deduced from the slot and the cast accepts any address, so only the name is verified
  // here, not the signature. The slot is null after a failed lookup.
  slot = reinterpret_cast<F*>(GetProcAddress(module, name));
  return slot != nullptr;
}

}  // namespace

std::u16string DefaultFolder() {
  char16_t programFiles[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles) !=
      S_OK) {
    // An empty result means that the folder could not be determined; callers get no other sign of
    // it.
    return {};
  }
  return std::u16string(programFiles) + u"\\Cimcore\\WinRDS\\";
}

std::string InstalledFile(const std::u16string& folder) {
  std::u16string path = folder;
  // A separator is added only where one is needed, so "C:\X" and "C:\X\" name the same file. An
  // empty folder stays empty and leaves just the file name. Install and Sim::Load both build their
  // path here, which keeps them on one file.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return platform::LinuxModuleName(platform::MapPath(path + u"WinRDS.DLL"));
}

bool Install(Build build, const std::u16string& folder, std::string* reason) {
  namespace fs = std::filesystem;
  const std::string file = InstalledFile(folder);
  const fs::path target(file);
  std::error_code error;
  // The folders the installer makes: readable by all, writable by the owner only.
  std::vector<fs::path> made;
  // The missing folders must be noted before create_directories runs, since afterwards new and old
  // ones look alike. The walk goes upwards and stops at the first existing one: if only /a exists,
  // a target in /a/b/c records /a/b/c and then /a/b.
  for (fs::path dir = target.parent_path(); !dir.empty() && !fs::exists(dir, error);
       dir = dir.parent_path()) {
    made.push_back(dir);
  }
  fs::create_directories(target.parent_path(), error);
  if (error) return Failed(reason, "cannot create " + target.parent_path().string());
  // create_directories is subject to the process's umask, so the mode is set explicitly. Folders
  // that existed before are not in the list and keep their modes.
  for (const fs::path& dir : made) ::chmod(dir.c_str(), 0755);
  fs::copy_file(BuildFile(build), target, fs::copy_options::overwrite_existing, error);
  if (error) return Failed(reason, "cannot copy the library to " + file + ": " + error.message());
  // The copy takes over the permissions of the built library, which may differ from what an
  // installed file should have.
  if (::chmod(file.c_str(), 0755) != 0) return Failed(reason, "cannot set the mode of " + file);
  HKEY user = nullptr;
  // Only the key is made; no install directory is written. If the key exists it is just opened, so
  // a value set earlier by SetUserFolder survives a new installation.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &user, nullptr) != ERROR_SUCCESS) {
    return Failed(reason, "cannot create the user's WinRDS key");
  }
  RegCloseKey(user);
  return true;
}

bool Install(Build build, std::string* reason) { return Install(build, DefaultFolder(), reason); }

bool SetMachineFolder(const std::u16string& folder) {
  return SetFolderValue(HKEY_LOCAL_MACHINE, kMachineKey, folder);
}

bool SetUserFolder(const std::u16string& folder) {
  return SetFolderValue(HKEY_CURRENT_USER, kUserKey, folder);
}

std::unique_ptr<Sim> Sim::Load(const std::u16string& folder, std::string* reason) {
  const std::string file = InstalledFile(folder);
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<Sim> sim(new Sim());
  sim->module = LoadLibraryA(file.c_str());
  if (!sim->module) {
    Failed(reason, "cannot load " + file);
    return nullptr;
  }
  HMODULE m = sim->module;
  // The chain stops at the first name that is not found, so the pointers are usable only if the
  // whole expression is true. A new SIM_ function needs a pointer in Sim, an export and an entry
  // here.
  const bool bound =
      Bind(m, "SIM_Reset", sim->Reset) && Bind(m, "SIM_SetVersion", sim->SetVersion) &&
      Bind(m, "SIM_SetVersionEx", sim->SetVersionEx) &&
      Bind(m, "SIM_SetSerialNumber", sim->SetSerialNumber) &&
      Bind(m, "SIM_SetArmDetails", sim->SetArmDetails) && Bind(m, "SIM_SetProbe", sim->SetProbe) &&
      Bind(m, "SIM_SetMountedProbe", sim->SetMountedProbe) && Bind(m, "SIM_Fail", sim->Fail) &&
      Bind(m, "SIM_Fault", sim->Fault) &&
      Bind(m, "SIM_QueueRecording", sim->QueueRecording) &&
      Bind(m, "SIM_SetDialogResult", sim->SetDialogResult) &&
      Bind(m, "SIM_HoldDialogs", sim->HoldDialogs) &&
      Bind(m, "SIM_OpenDialogs", sim->OpenDialogs) &&
      Bind(m, "SIM_SkipCounter", sim->SkipCounter) &&
      Bind(m, "SIM_SetTriggeredStatus", sim->SetTriggeredStatus) &&
      Bind(m, "SIM_ScanError", sim->ScanError) &&
      Bind(m, "SIM_SetUntriggeredRate", sim->SetUntriggeredRate) &&
      Bind(m, "SIM_SetTimestampOrigin", sim->SetTimestampOrigin) &&
      Bind(m, "SIM_HoldPosition", sim->HoldPosition) && Bind(m, "SIM_PlayScene", sim->PlayScene) &&
      Bind(m, "SIM_PlayTactile", sim->PlayTactile) && Bind(m, "SIM_Now", sim->Now) &&
      Bind(m, "SIM_SetButton", sim->SetButton) && Bind(m, "SIM_Trigger", sim->Trigger) &&
      Bind(m, "SIM_TriggerAt", sim->TriggerAt) &&
      Bind(m, "SIM_Calls", sim->Calls) && Bind(m, "SIM_DialogParent", sim->DialogParent) &&
      Bind(m, "SIM_Connected", sim->Connected) &&
      Bind(m, "SIM_SingleUsbCall", sim->SingleUsbCall) && Bind(m, "SIM_Language", sim->Language) &&
      Bind(m, "SIM_ProbeNumber", sim->ProbeNumber) && Bind(m, "SIM_Autodetect", sim->Autodetect) &&
      Bind(m, "SIM_CommunicationTimeout", sim->CommunicationTimeout) &&
      Bind(m, "SIM_ScanMode", sim->ScanMode);
  if (!bound) {
    Failed(reason, "the library at " + file + " lacks a SIM_ function");
    // Dropping sim runs its destructor, which releases the library just loaded.
    return nullptr;
  }
  return sim;
}

std::unique_ptr<Sim> Sim::Load(std::string* reason) { return Load(DefaultFolder(), reason); }

Sim::~Sim() {
  // module is null when loading failed. The function pointers must not be called after this point,
  // as the library may be unmapped.
  if (module) FreeLibrary(module);
}

}  // namespace winrds
