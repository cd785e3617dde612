// A scanner service installation for the scan runtime's tests: its folder, the registry values
// naming its configuration files, the files' contents, the scanner profile with the files it
// names, and the administrators group named as this process's own group.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/Ostra/mcalleraccess.h"
#include "scanserver/Ostra/mconfigurationroot.h"
#include "scanserver/interfaces/scannerservice.h"

namespace ostratest {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of a byte-array VARIANT; "<not bytes>" for anything else.
inline std::string Bytes(const VARIANT& stream) {
  if (stream.vt != (VT_ARRAY | VT_UI1) || SafeArrayGetDim(stream.parray) != 1) {
    return "<not bytes>";
  }
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(stream.parray, 1, &lower);
  SafeArrayGetUBound(stream.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(stream.parray, &data);
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(upper - lower + 1));
  SafeArrayUnaccessData(stream.parray);
  return bytes;
}

// A new byte array VARIANT holding the bytes (the caller clears it).
inline VARIANT ByteArray(const std::string& bytes) {
  VARIANT stream;
  VariantInit(&stream);
  stream.vt = VT_ARRAY | VT_UI1;
  stream.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(stream.parray, &data);
  std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
  SafeArrayUnaccessData(stream.parray);
  return stream;
}

class Installation {
 public:
  Installation() : m_folder(MConfigurationRoot::Folder()) {
    for (size_t at = m_folder.find('/', 1); at != std::string::npos;
         at = m_folder.find('/', at + 1)) {
      mkdir(m_folder.substr(0, at).c_str(), 0700);
    }
    mkdir(m_folder.c_str(), 0700);
    mkdir((m_folder + "/Configuration").c_str(), 0700);
    const group* own = getgrgid(getegid());
    SetValue(kAdministratorGroupValue, own ? own->gr_name : "");
  }

  // The installation folder and a file of its Configuration folder.
  const std::string& Folder() const { return m_folder; }
  std::string File(const std::string& name) const { return m_folder + "/Configuration/" + name; }

  void SetValue(const TCHAR* value, const std::string& text) {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") +
                                     kConfigurationSubKey);
    registry.SetRootKey(1);
    registry.WriteString(value, MString(text.c_str()));
  }
  // The scanner service configuration with the profile that names the two files.
  void WriteProfile(const std::string& calibration, const std::string& deviceInfo) {
    const std::string configuration = File("ScannerService.cfg");
    SetValue(kConfigurationFileValue, configuration);
    IOutFilerTaggedAscii writer(MString(configuration.c_str()));
    MFilerTagged filer(nullptr, &writer);
    MScannerProfile profile;
    profile.SetCalibrationMapFileName(MString(calibration.c_str()));
    profile.SetROZEDeviceInfoFileName(MString(deviceInfo.c_str()));
    profile.Write(filer, _T("Scanner Profile"));
  }

 private:
  std::string m_folder;
};

}  // namespace ostratest
