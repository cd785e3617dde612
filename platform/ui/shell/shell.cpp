/*
 * Answers shell file queries and drive listings from the local file system. The wide and narrow
 * entry points share one template each: Fill lets Classify choose the image, attributes and name,
 * then writes them in the caller's character type, and CopyDrives converts the list that Drives
 * builds afresh on every call. Text stays UTF-16 until that last conversion. The image lists are
 * the only state kept between calls.
 */
#include "platform/ui/shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/files/root.h"

namespace platform::ui {
namespace {

// Both lists are made on the first call, whichever size it asks for, and every later call hands
// out the same handles, so a caller must not destroy them. The image count is set at once so that
// indexes 0 to 3 exist before any icon is put in.
HIMAGELIST SystemList(bool small) {
  static const auto make = [](int size) {
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 4, 0);
    ImageList_SetImageCount(list, 4);
    return list;
  };
  static HIMAGELIST const smallList = make(16);
  static HIMAGELIST const largeList = make(32);
  return small ? smallList : largeList;
}

// Takes "C:", "c:\" and "C:/" but not "C:\x". The size test comes first and keeps the indexing in
// range.
bool IsDriveRoot(const std::u16string& path) {
  return (path.size() == 2 || path.size() == 3) && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
         (path.size() == 2 || path[2] == u'\\' || path[2] == u'/');
}

// "C:\docs\a.txt\" gives "a.txt" and "C:\" gives "C:". A path without separators comes back whole;
// one of separators alone gives an empty name.
std::u16string DisplayName(const std::u16string& path) {
  if (IsDriveRoot(path)) return path.substr(0, 2);
  std::u16string trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == u'\\' || trimmed.back() == u'/')) trimmed.pop_back();
  const auto slash = trimmed.find_last_of(u"\\/");
  return slash == std::u16string::npos ? trimmed : trimmed.substr(slash + 1);
}

struct Found {
  int image;
  DWORD attributes;
  std::u16string name;
};

// False when the path does not exist and no attributes stand for it.
bool Classify(const std::u16string& path, DWORD attributes, UINT flags, Found& found) {
  bool folder = false;
  // Tested before the flags, so a drive root gets the drive image even when the caller's
  // attributes describe a plain file.
  if (IsDriveRoot(path)) {
    found = {kShellDriveImage, FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL, DisplayName(path)};
    return true;
  }
  // Here the caller's attributes decide and the disk is not read, so the path need not exist.
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL) != 0;
  } else {
    // A trailing separator names the entry itself, file or folder, as the shell takes it.
    std::u16string entry = path;
    while (entry.size() > 1 && (entry.back() == u'\\' || entry.back() == u'/')) entry.pop_back();
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (stat(platform::MapPath(entry).c_str(), &st) != 0) return false;
    folder = S_ISDIR(st.st_mode);
  }
  const int image = !folder ? kShellFileImage : (flags & SHGFI_OPENICON) ? kShellOpenFolderImage : kShellFolderImage;
  found = {image, folder ? FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL : 0u, DisplayName(path)};
  return true;
}

// A null `info` is allowed: the result still tells whether the path was found.
template <class Info, class Char>
DWORD_PTR Fill(const std::u16string& path, DWORD attributes, Info* info, UINT flags) {
  Found found{};
  if (!Classify(path, attributes, flags, found)) return 0;
  if (info) {
    info->hIcon = nullptr;
    info->iIcon = found.image;
    info->dwAttributes = found.attributes;
    const std::basic_string<Char> name = platform::ToTString<Char>(std::u16string_view(found.name));
    // At most 259 characters, which leaves the last of the 260 places for the NUL.
    const std::size_t n = std::min<std::size_t>(name.size(), 259);
    std::copy_n(name.c_str(), n, info->szDisplayName);
    info->szDisplayName[n] = 0;
    const std::basic_string<Char> type = platform::ToTString<Char>(
        std::string_view(found.image == kShellFileImage ? "File" : found.image == kShellDriveImage ? "Local Disk" : "File folder"));
    std::copy_n(type.c_str(), type.size() + 1, info->szTypeName);
  }
  if (flags & SHGFI_SYSICONINDEX) return reinterpret_cast<DWORD_PTR>(SystemList((flags & SHGFI_SMALLICON) != 0));
  return TRUE;
}

std::u16string Drives() {
  std::u16string out = u"C:\\";
  out.push_back(u'\0');
  // Makes is_directory report through `ec` instead of throwing; a folder that cannot be examined
  // is left out.
  std::error_code ec;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // C: is already at the front and needs no folder. With folders b and d the list is C:, B:, D:.
    if (letter == 'c') continue;
    const auto folder = std::filesystem::path(platform::RootFolder()) / "drives" / std::string(1, letter);
    if (!std::filesystem::is_directory(folder, ec)) continue;
    out.push_back(static_cast<char16_t>(letter - 'a' + 'A'));
    out += u":\\";
    out.push_back(u'\0');
  }
  return out;
}

// For C: and D: the list holds 8 characters, each drive's NUL included. A size of 8 returns 9, the
// size needed; a size of 9 copies and returns 8. So a result above `size` means that nothing was
// written.
template <class Char>
DWORD CopyDrives(DWORD size, Char* buffer) {
  const std::basic_string<Char> drives = platform::ToTString<Char>(std::u16string_view(Drives()));
  if (!buffer || size < drives.size() + 1) return static_cast<DWORD>(drives.size() + 1);
  std::copy(drives.begin(), drives.end(), buffer);
  // Follows the last drive's own NUL, giving the double NUL that ends the list.
  buffer[drives.size()] = 0;
  return static_cast<DWORD>(drives.size());
}

}  // namespace
}  // namespace platform::ui

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT, UINT flags) {
  if (!path) return 0;
  return platform::ui::Fill<SHFILEINFOW, char16_t>(path, attributes, info, flags);
}

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT, UINT flags) {
  if (!path) return 0;
  return platform::ui::Fill<SHFILEINFOA, char>(platform::Utf8ToUtf16(path), attributes, info, flags);
}

DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer) { return platform::ui::CopyDrives(size, buffer); }
DWORD GetLogicalDriveStringsA(DWORD size, LPSTR buffer) { return platform::ui::CopyDrives(size, buffer); }
