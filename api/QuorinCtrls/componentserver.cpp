/*
 * Looks up the file that a COM class is registered to run from and tests the permission bits of
 * that file and its folder. A ProgID is first resolved to its CLSID, and both public functions
 * then share the same test. Where no class or no server file is found, the answer is true and
 * activation is left to report the failure.
 */
#include "api/QuorinCtrls/componentserver.h"

#include <sys/stat.h>

#include <string>

#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"

namespace {

// The server file a class key names, without the quotes around it; empty when none.
std::u16string ServerFileOf(const CLSID& clsid) {
  // A GUID in braces takes 38 characters, plus the terminating null.
  char16_t id[39] = {};
  StringFromGUID2(clsid, id, 39);
  // The in-process server is looked up first; the local server is read only if that lookup fails.
  for (const char16_t* server : {u"\\InprocServer32", u"\\LocalServer32"}) {
    const std::u16string key = std::u16string(u"CLSID\\") + id + server;
    char16_t text[1024] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS) {
      continue;
    }
    std::u16string path = text;
    if (!path.empty() && path.front() == u'"') {
      // A quoted path ends at its closing quote, so arguments after it are dropped: "/opt/a b/srv"
      // /x gives /opt/a b/srv.
      const std::size_t end = path.find(u'"', 1);
      path = path.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
    }
    return path;
  }
  return {};
}

bool OthersMayWrite(const std::string& path, MString* reason, const TCHAR* what) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;  // activation reports a missing file
  // Write permission for either the group or all others is enough to refuse.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  if (reason) {
    *reason = MString(what) + MString(platform::ToTString<TCHAR>(path).c_str()) +
              _T(" may be written by others than its owner");
  }
  return true;
}

}  // namespace

bool IsComponentServerProtected(const CLSID& clsid, MString* reason) {
  const std::string file = platform::Utf16ToUtf8(ServerFileOf(clsid));
  if (file.empty()) return true;
  const std::size_t slash = file.find_last_of('/');
  // For /opt/q/srv.so the folder is /opt/q. For /srv.so the slash is at 0 and one character is
  // kept, giving the root; a bare name gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash ? slash : 1);
  // The folder counts too, since whoever may write to it can replace the file. The file is tested
  // first, so reason names the file when both fail.
  return !OthersMayWrite(file, reason, _T("the server file ")) &&
         !OthersMayWrite(folder, reason, _T("the server folder "));
}

bool IsComponentProgIdProtected(const char16_t* progId, MString* reason) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return true;
  return IsComponentServerProtected(clsid, reason);
}
