/*
 * Holds the parts of the static settings' file handling that do not depend on the settings type,
 * so that the template in the header only adds the XML conversion and the order of steps. Paths
 * and text pass through as strings, and each function opens and closes what it uses.
 */
#include "framework/driverfw/mstaticsettingsbase.h"

#include "framework/core/mtextfile.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/files/fileapi.h"
#include "platform/files/shell_folders.h"

FLOW_CLASS(MStaticSettingsBase);

namespace static_settings_detail {
namespace {

constexpr TCHAR kClass[] = _T("MStaticSettingsBase");

// The method passed in is the template's, ReadFromFile or WriteToFile, so the error names the
// operation the caller knows and not the helper.
[[noreturn]] void RaiseFileError(const TCHAR* method, const MString& path) {
  MError error(kClass, method, _T("OpenFile"));
  error.AddParameter(_T("fileName"), path);
  ThrowException(MException(error));
}

}  // namespace

MString DefaultFolder(const TCHAR* folder) {
  TCHAR path[MAX_PATH] = {};
  const HRESULT hr =
      SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(hr)) {
    ThrowComError(hr, nullptr, kClass, _T("GetDefaultSettingsFolder"), _T("SHGetFolderPath"));
  }
  // The folder must bring its own leading backslash, as none is inserted: "C:\ProgramData" and
  // "\A\B\" give "C:\ProgramData\A\B\".
  return MString(path) + folder;
}

bool FileExists(const MString& path) {
  // OPEN_EXISTING keeps this probe from creating the file it looks for.
  HANDLE file = CreateFile(static_cast<const TCHAR*>(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

MString ReadText(const MString& path) {
  MTextFile file(path, MTextFile::kRead);
  if (!file.Open()) RaiseFileError(_T("ReadFromFile"), path);
  MString text;
  file.ReadString(text);
  return text;
}

void WriteText(const MString& path, const MString& text) {
  MTextFile file(path, MTextFile::kWrite);
  if (!file.Open()) RaiseFileError(_T("WriteToFile"), path);
  file.WriteString(text);
}

void Raise(const TCHAR* method, const TCHAR* error) { ThrowError(kClass, method, error); }

void KeepBackup(const MString& path) {
  const MString backup = path + _T(".bak");
  // FALSE lets the copy replace an earlier backup, so only the latest one is kept.
  CopyFile(static_cast<const TCHAR*>(path), static_cast<const TCHAR*>(backup), FALSE);
}

// Called from inside the template's catch block, whose method name it logs under.
void LogDismissed(const MException&) {
  FLOW_STATIC_METHOD(MStaticSettingsBase, "ReadOrGenerateFileWithDefaultsIfNotExist");
  FLOW_DISMISSED();
}

}  // namespace static_settings_detail
