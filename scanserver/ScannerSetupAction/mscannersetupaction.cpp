/*
 * Puts the installation folder into the service's configuration when the installer commits. Commit
 * derives the folder from the module's own path, reads the whole file into memory, passes it
 * through ReplaceInstallPath and swaps the result in by a move. Each failure it detects itself is
 * logged through Log and ends in ERROR_INSTALL_FAILURE; exceptions pass to the caller. No state is
 * kept between calls.
 */
#include "scanserver/ScannerSetupAction/mscannersetupaction.h"

#include <cstdarg>
#include <cstdio>

#include "framework/core/mtextfile.h"
#include "platform/files/fileapi.h"
#include "platform/resources/module.h"
#include "platform/time/last_error.h"

namespace {

constexpr DWORD kModulePathCapacity = 260;
constexpr size_t kLogCapacity = 1000;
const char kConfigurationFile[] = "\\configuration\\ScannerService.cfg";

}  // namespace

void MScannerSetupAction::Log(MSIHANDLE install, const char* format, ...) {
  char text[kLogCapacity];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const MSIHANDLE record = MsiCreateRecord(1);
  // Without a record the message is dropped, so logging cannot change the action's outcome.
  if (record == 0) return;
  // Field 0 is the template and "[1]" stands for field 1. Passed as the template itself, a text
  // with square brackets would be read as field references.
  MsiRecordSetStringA(record, 0, "[1]");
  MsiRecordSetStringA(record, 1, text);
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

UINT MScannerSetupAction::Install(MSIHANDLE install) {
  Log(install, "Install executed");
  return kActionSucceeded;
}

std::string MScannerSetupAction::ReplaceInstallPath(const std::string& text,
                                                    const std::string& folder) {
  // The token is ASCII: in UTF-8 it never matches inside a multibyte character.
  const std::string token = kInstallPathToken;
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    result.append(text, from, at - from);
    result += folder;
    // The search goes on in the source text, never in the result, so a token inside the folder is
    // not expanded again. With "a=_M_INSTALL_PATH_M_;" and "/q", the token is found at 2, from
    // becomes 20, and the result is "a=/q;".
    from = at + token.size();
  }
  return result.append(text, from, std::string::npos);
}

UINT MScannerSetupAction::Commit(MSIHANDLE install, HMODULE module) {
  char path[kModulePathCapacity] = {};
  SetLastError(0);
  const DWORD length = GetModuleFileNameA(module, path, kModulePathCapacity);
  // A return equal to the capacity means the path was cut: 259 characters and the terminator are
  // the most that fit.
  if (length == 0 || length == kModulePathCapacity) {
    Log(install, "GetModuleFileName failed (ret: %lu, error: %lu)",
        static_cast<unsigned long>(length), static_cast<unsigned long>(GetLastError()));
    return ERROR_INSTALL_FAILURE;
  }
  const std::string modulePath(path, length);
  const size_t separator = modulePath.find_last_of("\\/");
  const std::string folder =
      separator == std::string::npos ? std::string() : modulePath.substr(0, separator);
  const MString file = MString(folder.c_str()) + kConfigurationFile;

  MString text;
  {
    MTextFile in(file, MTextFile::kRead);
    if (!in.Open()) {
      Log(install, "Cannot read %s", static_cast<const char*>(file));
      return ERROR_INSTALL_FAILURE;
    }
    in.ReadString(text);
  }
  const std::string replaced =
      ReplaceInstallPath(std::string(text, static_cast<size_t>(text.GetLength())), folder);
  // Written beside the file first, so that a failed write leaves the file as it was.
  const MString written = file + _T(".new");
  {
    MTextFile out(written, MTextFile::kWrite);
    if (!out.Open()) {
      Log(install, "Cannot write %s", static_cast<const char*>(written));
      return ERROR_INSTALL_FAILURE;
    }
    out.WriteString(MString(replaced.c_str()));
  }
  if (!MoveFileExA(written, file, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(written);
    Log(install, "Cannot write %s", static_cast<const char*>(file));
    return ERROR_INSTALL_FAILURE;
  }
  return kActionSucceeded;
}
