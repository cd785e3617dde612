// Hands arbitrary bytes to SetConfigurationFile as the stream of the type the first byte
// selects, in an installation of its own with all five files in place: a stream the file
// transfer refuses leaves every file as it was, and one it takes leaves files that
// GetConfigurationFile reads without fault (E_FAIL when a text has no wide form).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

std::string g_root;

struct Fixture {
  Fixture() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    installation = new ostratest::Installation;
    const std::string tagged[][3] = {
        {"Position Service Configuration File Name", "position.cfg",
         "BEGIN GROUP: RTPServiceConfiguration\r\n\tRTPType: Apci1710\r\nEND GROUP\r\n"},
        {"RTP Apci710 Configuration File Name", "apci.cfg",
         "BEGIN GROUP: RTPApci1710Configuration\r\n\tFrameRate: 30\r\nEND GROUP\r\n"},
        {"Scan Hardware Configuration File Name", "hardware.cfg",
         "BEGIN GROUP: ScanHWConfig\r\n\tFrameCounterType: 1\r\nEND GROUP\r\n"},
    };
    for (const auto& file : tagged) {
      const std::string path = installation->File(file[1]);
      installation->SetValue(MString(file[0].c_str()), path);
      files.emplace_back(path, file[2]);
    }
    const std::string calibration = installation->File("calibration.cal");
    const std::string deviceInfo = installation->File("roze.cfg");
    installation->WriteProfile(calibration, deviceInfo);
    files.emplace_back(calibration, std::string());
    files.emplace_back(deviceInfo, "BEGIN GROUP: DeviceInfo\r\nEND GROUP\r\n");
    files.emplace_back(installation->File("ScannerService.cfg"),
                       ostratest::FileBytes(installation->File("ScannerService.cfg")));
    Restore();

    CComObject<CCoMFileTransfer>* made = nullptr;
    CComObject<CCoMFileTransfer>::CreateInstance(&made);
    holder = static_cast<DIFileTransfer*>(made);
    transfer = made;
  }
  void Restore() const {
    for (const auto& [path, bytes] : files) ostratest::WriteFileBytes(path, bytes);
  }
  bool Unchanged() const {
    for (const auto& [path, bytes] : files) {
      if (ostratest::FileBytes(path) != bytes) return false;
    }
    return true;
  }

  ostratest::Installation* installation = nullptr;  // kept to the end of the process
  std::vector<std::pair<std::string, std::string>> files;
  CComPtr<DIFileTransfer> holder;
  CCoMFileTransfer* transfer = nullptr;
};

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostra_fuzz_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_root = pattern;
  setenv("QUORIN_ROOT", g_root.c_str(), 1);
  std::atexit(RemoveRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* fixture = new Fixture;
  if (size == 0) return 0;
  // Types 1 to 6; 5 is unused and takes anything.
  const LONG type = 1 + data[0] % 6;
  VARIANT stream = ostratest::ByteArray(
      std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const HRESULT set = fixture->transfer->SetConfigurationFile(type, stream);
  VariantClear(&stream);
  if (set != S_OK || type == 5) {
    if (!fixture->Unchanged()) std::abort();
    return 0;
  }
  CComVariant back;
  const HRESULT get = fixture->transfer->GetConfigurationFile(type, &back);
  if (get != S_OK && get != E_FAIL) std::abort();
  fixture->Restore();
  return 0;
}
