/*
 * Answers file version queries by turning a file name into a flat block of bytes and then picking
 * single values out of such a block. The A and W entry points map the name and meet in SizeOf and
 * Fill, which both build the block through VersionBlockOf. Nothing is kept between the size call
 * and the fill call, so each builds the block anew. Query works on a block that Fill has written
 * before, and failures leave their reason in the last error.
 */
#include "platform/resources/version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/path.h"
#include "platform/resources/code_modules.h"
#include "platform/resources/data_modules.h"
#include "platform/resources/utf.h"
#include "platform/resources/version_block.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace res = platform::resources;

namespace {

// The version block of the file `mapped`: a resource data file, or the file of a loaded
// module. Empty with the last error set when there is none.
std::string VersionBlockOf(const std::string& mapped) {
  // An empty name skips realpath, so errno is consulted only after realpath itself has failed.
  char* resolved = mapped.empty() ? nullptr : realpath(mapped.c_str(), nullptr);
  if (!resolved) {
    SetLastError(mapped.empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : platform::Win32ErrorFromErrno(errno));
    return {};
  }
  const std::string path(resolved);
  std::free(resolved);
  DWORD error = 0;
  std::string block;
  // A resource data file is tried first. ERROR_BAD_FORMAT alone leads on to the loaded modules;
  // another error ends the search and is reported as it is.
  if (auto data = res::ReadResourceDataFile(path, error)) {
    if (data->table().version) block = res::BuildVersionBlock(*data->table().version);
  } else if (error != ERROR_BAD_FORMAT) {
    SetLastError(error);
    return {};
  } else if (HMODULE module = res::FindCodeModuleByPath(path); module && res::AddCodeModuleReference(module, false)) {
    // The reference taken in the condition holds the module while its table is read. The block is
    // a copy, so it outlives FreeCodeModule.
    const platform::ResourceTable* table = res::CodeModuleTable(module);
    if (table && table->version) block = res::BuildVersionBlock(*table->version);
    res::FreeCodeModule(module);
  }
  if (block.empty()) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return block;
}

// A result of 0 means failure, with the last error set by VersionBlockOf. The handle carries no
// information and is just zeroed.
DWORD SizeOf(const std::string& mapped, LPDWORD handle) {
  if (handle) *handle = 0;
  return static_cast<DWORD>(VersionBlockOf(mapped).size());
}

BOOL Fill(const std::string& mapped, DWORD length, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string block = VersionBlockOf(mapped);
  if (block.empty()) return FALSE;
  // A larger buffer is accepted, and the bytes past the block are left untouched. A smaller one
  // receives nothing at all.
  if (block.size() > length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL Query(LPCVOID block, std::u16string_view query, bool wide, LPVOID* buffer, UINT* length) {
  if (!block || !buffer || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (res::QueryVersionBlock(block, query, wide, buffer, length)) return TRUE;
  *buffer = nullptr;
  *length = 0;
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}

std::string Mapped(LPCSTR name) { return name ? platform::MapPath(name) : std::string(); }
std::string Mapped(LPCWSTR name) {
  return name ? platform::MapPath(std::u16string_view(name)) : std::string();
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) { return SizeOf(Mapped(fileName), handle); }
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) { return SizeOf(Mapped(fileName), handle); }

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
  return Fill(Mapped(fileName), length, data);
}
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
  return Fill(Mapped(fileName), length, data);
}

// Malformed UTF-8 is refused like a null query. Passing false to Query makes texts come back as
// UTF-8, with lengths counted in bytes.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  const auto query = subBlock ? res::Utf8ToUtf16(subBlock) : std::nullopt;
  if (!query) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Query(block, *query, false, buffer, length);
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!subBlock) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Query(block, subBlock, true, buffer, length);
}
