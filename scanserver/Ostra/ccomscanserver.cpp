/*
 * Answers version queries from constants and maps the logging properties to registry values. The
 * property methods are thin: they pass a value name to a typed helper, which goes through
 * ReadLogging or WriteLogging to open the key and turn the filer's result into an HRESULT.
 * WriteLogging is the one place where callers are checked before a write, so new setters should go
 * through it. Nothing is cached between calls, and the log folder is additionally validated before
 * it is stored.
 */
#include "scanserver/Ostra/ccomscanserver.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/oleaut/bstr.h"
#include "scanserver/Ostra/mcalleraccess.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

constexpr LONG kScanVersionMajor = 5;
constexpr LONG kScanVersionMinor = 4;
constexpr LONG kScanVersionBuild = 0;

MString LoggingKey() { return MString(kScannerServiceKey) + _T("\\Logging\\Modules"); }

// The callback receives a filer already opened on the logging key and returns whether its write
// succeeded. The name serves only the access check, so the callback must name the registry value
// itself.
template <class Write>
HRESULT WriteLogging(const TCHAR* name, Write write) {
  if (!MCallerAccess::Admit(std::string("put ") + name)) return E_ACCESSDENIED;
  IOutFilerTaggedRegistry registry(LoggingKey());
  registry.SetRootKey(1);
  MFilerTagged filer(nullptr, &registry);
  return write(filer) ? S_OK : E_FAIL;
}

template <class Read>
HRESULT ReadLogging(Read read) {
  IInFilerTaggedRegistry registry(LoggingKey());
  registry.SetRootKey(1);
  MFilerTagged filer(&registry, nullptr);
  return read(filer) ? S_OK : E_FAIL;
}

HRESULT GetBool(const TCHAR* name, VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  // Reads into a local variable, so the caller's value stays as it was when the read fails.
  bool read = false;
  const HRESULT hr = ReadLogging([&](MFilerTagged& filer) { return filer.ReadBool(name, &read, false); });
  if (SUCCEEDED(hr)) *value = read ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT PutBool(const TCHAR* name, VARIANT_BOOL value) {
  return WriteLogging(name, [&](MFilerTagged& filer) {
    // VARIANT_TRUE is -1, so a client passing 1 stores false.
    return filer.WriteBool(name, value == VARIANT_TRUE);
  });
}

HRESULT GetText(const TCHAR* name, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  MString read;
  const HRESULT hr =
      ReadLogging([&](MFilerTagged& filer) { return filer.ReadString(name, &read, MString()); });
  if (FAILED(hr)) return hr;
  // The registry text is treated as UTF-8. The BSTR allocated from it belongs to the caller, who
  // frees it with SysFreeString; an empty text gives an empty BSTR, not null.
  const std::u16string text = platform::Utf8ToUtf16(static_cast<const TCHAR*>(read));
  *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::string LoggingText(BSTR text) {
  if (text == nullptr) return {};
  return platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

HRESULT PutText(const TCHAR* name, const std::string& text) {
  return WriteLogging(name, [&](MFilerTagged& filer) {
    return filer.WriteString(name, MString(text.c_str()));
  });
}

// An existing folder under the common application data folder or the temporary folder,
// named by an absolute path without ".." and reached without links below that root.
bool IsAllowedLogFolder(const std::string& folder) {
  // Accepts a drive path such as C:\Temp, or a path starting with a slash. A bare C: is too short,
  // and C:Temp has no separator in third place.
  const bool absolute = folder.size() >= 3 && folder[1] == ':' &&
                        (folder[2] == '\\' || folder[2] == '/');
  if (!absolute && (folder.empty() || folder[0] != '/')) return false;
  // Only a whole path component of two dots is refused: C:\Temp\..\x fails, while C:\Temp\a..b
  // passes. Advancing by one character also examines overlapping dots.
  for (size_t at = 0; (at = folder.find("..", at)) != std::string::npos; ++at) {
    const bool starts = at == 0 || folder[at - 1] == '\\' || folder[at - 1] == '/';
    const bool ends = at + 2 == folder.size() || folder[at + 2] == '\\' || folder[at + 2] == '/';
    if (starts && ends) return false;
  }
  std::string mapped = platform::MapPath(std::string_view(folder));
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  for (const char* allowed : {"C:\\ProgramData", "C:\\Temp"}) {
    // The added slash makes the comparison end at a component boundary, so C:\Temp2 does not pass
    // as C:\Temp. Adding one to mapped as well lets the root itself match.
    const std::string root = platform::MapPath(std::string_view(allowed)) + "/";
    if ((mapped + "/").compare(0, root.size(), root) != 0) continue;
    // The root itself, then each folder below it.
    for (size_t end = root.size() - 1;;) {
      struct stat info {};
      // lstat describes a link itself rather than its target, so a link to a folder is not S_ISDIR
      // and is refused, as is a missing component.
      if (lstat(mapped.substr(0, end).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
      }
      if (end >= mapped.size()) return true;
      // Steps to the end of the next component. With root /t/ and mapped /t/a/b, end takes the
      // values 2, 4 and 6, checking /t, /t/a and /t/a/b.
      end = std::min(mapped.find('/', end + 1), mapped.size());
    }
  }
  return false;
}

}  // namespace

HRESULT CCoMScanServer::GetVersion(LONG* major, LONG* minor, LONG* build) {
  if (major == nullptr || minor == nullptr || build == nullptr) return E_POINTER;
  *major = kScanVersionMajor;
  *minor = kScanVersionMinor;
  *build = kScanVersionBuild;
  return S_OK;
}

HRESULT CCoMScanServer::get_ClearLogFileUponStart(VARIANT_BOOL* value) {
  return GetBool(_T("ClearLogFileUponStart"), value);
}

HRESULT CCoMScanServer::put_ClearLogFileUponStart(VARIANT_BOOL value) {
  return PutBool(_T("ClearLogFileUponStart"), value);
}

HRESULT CCoMScanServer::get_LogAllModules(VARIANT_BOOL* value) {
  return GetBool(_T("LogAllModules"), value);
}

HRESULT CCoMScanServer::put_LogAllModules(VARIANT_BOOL value) {
  return PutBool(_T("LogAllModules"), value);
}

HRESULT CCoMScanServer::get_LoggingDevice(BSTR* value) { return GetText(_T("LoggingDevice"), value); }

HRESULT CCoMScanServer::put_LoggingDevice(BSTR value) {
  return PutText(_T("LoggingDevice"), LoggingText(value));
}

HRESULT CCoMScanServer::get_LogOutputFolder(BSTR* value) {
  return GetText(_T("LogOutputFolder"), value);
}

HRESULT CCoMScanServer::put_LogOutputFolder(BSTR value) {
  const std::string folder = LoggingText(value);
  // The folder is checked before the caller, so an unacceptable folder gives E_INVALIDARG whoever
  // calls.
  if (!IsAllowedLogFolder(folder)) return E_INVALIDARG;
  return PutText(_T("LogOutputFolder"), folder);
}

HRESULT CCoMScanServer::get_Severity(LONG* value) {
  if (value == nullptr) return E_POINTER;
  // Passes the caller's pointer straight to the filer, unlike GetBool and GetText, so value can
  // change even when the call returns E_FAIL.
  return ReadLogging([&](MFilerTagged& filer) { return filer.ReadLong(_T("Severity"), value, 0); });
}

HRESULT CCoMScanServer::put_Severity(LONG value) {
  return WriteLogging(_T("Severity"),
                      [&](MFilerTagged& filer) { return filer.WriteLong(_T("Severity"), value); });
}
