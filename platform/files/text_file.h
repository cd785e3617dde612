// C run-time file streams with Windows line ends.
//
// OpenFile takes the fopen modes "r", "w", "a" (each with "+"), plus "b" (binary) or "t" (text,
// the default as on Windows), plus ", ccs=UTF-8". Paths go through platform::MapPath.
// Text mode writes "\n" as CR LF and reads CR LF back as "\n" (a CR alone stays); binary mode
// leaves the bytes as they are. With ccs=UTF-8 a file opened for writing that is new or empty
// starts with the UTF-8 byte-order mark, and a byte-order mark at the start of a file opened for
// reading is skipped; the text itself is already UTF-8.
// In text mode, positions (ftell/fseek) count file bytes; they are exact at the start, the end
// and after a seek.
// On failure the result is null with errno set.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

FILE* OpenFile(std::string_view path, std::string_view mode);
FILE* OpenFile(std::u16string_view path, std::u16string_view mode);

// As OpenFile for the write modes "w" and "a" (with "b"/"t"/"ccs=UTF-8"), for files holding
// process memory or logs: a new file is 0600, a link at the path is refused (O_NOFOLLOW), and an
// existing file must be a regular file of this user; it is set to 0600.
// Folders are not created.
FILE* OpenPrivateFile(std::string_view path, std::string_view mode);
FILE* OpenPrivateFile(std::u16string_view path, std::u16string_view mode);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Writes the byte-order mark when `file` is positioned at its start; true on success.
bool WriteUtf8Bom(FILE* file);
// Skips a byte-order mark at the current position; true when one was there.
bool SkipUtf8Bom(FILE* file);

// Reads one line without its "\n" and without a CR before it; false at the end of the file
// when nothing was read.
bool ReadLine(FILE* file, std::string& line);

}  // namespace platform

FILE* _wfopen(const char16_t* path, const char16_t* mode);
inline FILE* _tfopen(const char* path, const char* mode) {
  return path && mode ? platform::OpenFile(std::string_view(path), std::string_view(mode))
                      : nullptr;
}
inline FILE* _tfopen(const char16_t* path, const char16_t* mode) { return _wfopen(path, mode); }
