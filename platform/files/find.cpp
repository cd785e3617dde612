/*
 * Searches a folder by wildcard from a snapshot taken once. The first call maps the pattern,
 * splits it into a folder and a name pattern, then reads, filters, stats and sorts the matching
 * entries and keeps them behind a HANDLE. Later calls only step through that list, so files added
 * or removed in between do not show up in a running search. The narrow and wide entry points share
 * the same templates and differ in how a name is measured and converted.
 */
#include "platform/files/find.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/errors.h"
#include "platform/files/path.h"
#include "platform/chars/utf.h"
#include "platform/sync/handle.h"

using platform::files::Fail;

namespace {

struct FoundEntry {
  std::string name;
  // Describes the target of a link, or the link itself when the target cannot be reached.
  struct stat st;
};

class FindObject : public PlatformObject {
 public:
  explicit FindObject(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
  // The pointer leads into entries_, which is not changed after construction, so it holds as long
  // as the object does.
  const FoundEntry* Next() { return next_ < entries_.size() ? &entries_[next_++] : nullptr; }

 private:
  std::vector<FoundEntry> entries_;
  std::size_t next_ = 0;
};

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Counts 100 ns ticks from 1601, where Unix time starts at 1970. One second and 500 ns after the
// Unix epoch gives 116444736010000005. A tv_sec before 1970 wraps as unsigned, and adding the
// difference wraps it back to the right value for dates since 1601.
FILETIME ToFileTime(const timespec& t) {
  constexpr ULONGLONG kEpochDifference = 11644473600ULL;
  ULONGLONG ticks = (static_cast<ULONGLONG>(t.tv_sec) + kEpochDifference) * 10000000ULL +
                    static_cast<ULONGLONG>(t.tv_nsec) / 100;
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

template <class Data, class Char>
void Fill(const FoundEntry& entry, const std::basic_string<Char>& name, Data* data) {
  *data = Data{};
  data->dwFileAttributes = S_ISDIR(entry.st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                           : S_ISREG(entry.st.st_mode) ? 0
                                                       : FILE_ATTRIBUTE_DEVICE;
  if (!(entry.st.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // NORMAL stands alone: it is set just for a regular file its owner may write.
  if (!data->dwFileAttributes) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  data->ftCreationTime = ToFileTime(entry.st.st_ctim);
  data->ftLastAccessTime = ToFileTime(entry.st.st_atim);
  data->ftLastWriteTime = ToFileTime(entry.st.st_mtim);
  auto size = static_cast<ULONGLONG>(entry.st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  // copy writes no terminator. The zeroed Data supplies it, and List has already dropped names
  // that would fill the whole array.
  name.copy(data->cFileName, name.size());
}

void Deliver(const FoundEntry& entry, WIN32_FIND_DATAA* data) { Fill(entry, entry.name, data); }

void Deliver(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
  Fill(entry, platform::Utf8ToUtf16(entry.name), data);
}

// The unused second argument picks the unit: "é" counts 2 as char but 1 as char16_t.
std::size_t NameLength(const std::string& name, char) { return name.size(); }
std::size_t NameLength(const std::string& name, char16_t) {
  return platform::Utf8ToUtf16(name).size();
}

template <class Char>
std::vector<FoundEntry> List(const std::string& folder, std::string_view pattern, int* error) {
  std::vector<FoundEntry> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    *error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                 : static_cast<int>(platform::Win32ErrorFromErrno(errno));
    return entries;
  }
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    // A name may have at most 259 units, which leaves one for the terminator.
    if (!platform::MatchesWildcard(pattern, name) || NameLength(name, Char{}) >= MAX_PATH) continue;
    FoundEntry entry{name, {}};
    // Following the link first makes a link to a folder count as a folder. A dangling link falls
    // back to its own record, and an entry that fails both ways, such as one just deleted, is left
    // out.
    if (fstatat(dirfd(dir), d->d_name, &entry.st, 0) != 0 &&
        fstatat(dirfd(dir), d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  *error = entries.empty() ? ERROR_FILE_NOT_FOUND : 0;
  return entries;
}

template <class Char, class Data>
HANDLE FindFirst(const std::string& mapped, Data* data) {
  if (!data) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // A refused path maps to empty, and a trailing slash leaves no name to search for.
  if (mapped.empty() || mapped.back() == '/') return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  auto slash = mapped.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : mapped.substr(0, slash);
  std::string_view pattern = std::string_view(mapped).substr(slash == std::string::npos ? 0 : slash + 1);
  int error = 0;
  std::vector<FoundEntry> entries = List<Char>(folder, pattern, &error);
  if (error) return Fail(error, INVALID_HANDLE_VALUE);
  auto object = std::make_shared<FindObject>(std::move(entries));
  // Next cannot return null here, because List reports an error for an empty result.
  Deliver(*object->Next(), data);
  HANDLE handle = platform::RegisterHandle(object);
  SetLastError(0);
  return handle;
}

template <class Data>
BOOL FindNext(HANDLE find, Data* data) {
  if (!data) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto object = platform::LookupHandleAs<FindObject>(find);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  const FoundEntry* entry = object->Next();
  if (!entry) return Fail(ERROR_NO_MORE_FILES, FALSE);
  Deliver(*entry, data);
  return TRUE;
}

// Wildcard match with one back-track point: the last `*` seen.
bool Match(std::string_view pattern, std::string_view name) {
  // Going back to the last star is enough, since an earlier one gains nothing by taking more. With
  // "a*c" on "abcc", the star first takes nothing, then "b", then "bc", until the final "c" ends
  // both strings.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

namespace platform {

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Match would demand a dot, so "*.*" would miss a name such as "README" without this case.
  return pattern == "*.*" ? true : Match(pattern, name);
}

}  // namespace platform

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  return FindFirst<char>(platform::MapPath(std::string_view(pattern)), data);
}

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data) {
  if (!pattern) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  return FindFirst<char16_t>(platform::MapPath(std::u16string_view(pattern)), data);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) { return FindNext(find, data); }
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return FindNext(find, data); }

BOOL FindClose(HANDLE find) {
  // The type check keeps a handle of another kind, such as an open file, from being closed here.
  if (!platform::LookupHandleAs<FindObject>(find)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  return CloseHandle(find);
}
