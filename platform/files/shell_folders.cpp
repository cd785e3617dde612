/*
 * Answers Windows requests for well-known folders with private folders under the platform root,
 * created on demand. Both kinds of request go through KnownFolder and then convert the path to the
 * caller's character type. Their buffer rules differ: folder paths assume room for MAX_PATH units,
 * while the temp path honours the size passed in.
 */
#include "platform/files/shell_folders.h"

#include <string>

#include "platform/files/errors.h"
#include "platform/files/root.h"
#include "platform/chars/utf.h"

using platform::files::Fail;

namespace {

const char* FolderName(int folder) {
  // The create flag is masked off and has no other effect, since KnownFolder creates the folder
  // either way.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_COMMON_APPDATA: return "/ProgramData";
    case CSIDL_APPDATA: return "/AppData/Roaming";
    case CSIDL_LOCAL_APPDATA: return "/AppData/Local";
    case CSIDL_PERSONAL: return "/Documents";
    case CSIDL_PROGRAM_FILES: return "/Program Files";
    default: return nullptr;
  }
}

// The folder's path, created when missing; empty with the last error set on failure.
std::string KnownFolder(const char* name) {
  std::string path = platform::RootFolder() + name;
  if (!platform::EnsurePrivateFolder(path)) return Fail(ERROR_PATH_NOT_FOUND, std::string());
  return path;
}

template <class Char>
HRESULT CopyFolder(int folder, Char* out, std::basic_string<Char> (*convert)(std::string)) {
  if (!out) return E_INVALIDARG;
  const char* name = FolderName(folder);
  if (!name) return E_INVALIDARG;
  std::string path = KnownFolder(name);
  // Relies on the last error KnownFolder has just set, so no call that may change it belongs in
  // between.
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  std::basic_string<Char> text = convert(path);
  // The caller passes no size, so the limit is 259 units plus the terminator.
  if (text.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  text.copy(out, text.size());
  out[text.size()] = 0;
  return S_OK;
}

template <class Char>
DWORD CopyTemp(DWORD size, Char* buffer, std::basic_string<Char> (*convert)(std::string)) {
  std::string path = KnownFolder("/Temp");
  if (path.empty()) return 0;
  std::basic_string<Char> text = convert(path + "/");
  // For "/r/Temp/", 8 units long, a size of 8 returns 9 and writes nothing, while a size of 9
  // copies the text and returns 8.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::string Same(std::string s) { return s; }
std::u16string Wide(std::string s) { return platform::Utf8ToUtf16(s); }

}  // namespace

HRESULT SHGetFolderPathA(const void*, int folder, HANDLE, DWORD, char* path) {
  return CopyFolder<char>(folder, path, Same);
}

HRESULT SHGetFolderPathW(const void*, int folder, HANDLE, DWORD, char16_t* path) {
  return CopyFolder<char16_t>(folder, path, Wide);
}

DWORD GetTempPathA(DWORD size, char* buffer) { return CopyTemp<char>(size, buffer, Same); }
DWORD GetTempPathW(DWORD size, char16_t* buffer) { return CopyTemp<char16_t>(size, buffer, Wide); }
