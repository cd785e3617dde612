/*
 * Allocates, replaces and frees length-prefixed strings on the malloc heap. The pointer handed out
 * lies just past the prefix, so freeing and length queries step back by sizeof(UINT) to reach the
 * start of the block. The SysAlloc functions get their block from AllocBytes, which bounds the
 * size; the SysReAlloc functions build a new string and swap it in through Replace.
 */
#include "platform/oleaut/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Largest byte length we hand out; keeps the prefix and the allocation size far from wrapping.
constexpr std::uint64_t kMaxBytes = 0x7FFFFFF0u;

// Allocates prefix + bytes + NUL OLECHAR, stores the prefix and the terminator.
char* AllocBytes(std::uint64_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  const std::size_t total = sizeof(UINT) + static_cast<std::size_t>(bytes) + sizeof(OLECHAR);
  auto* block = static_cast<char*>(std::malloc(total));
  if (!block) return nullptr;
  const UINT prefix = static_cast<UINT>(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  char* data = block + sizeof(UINT);
  // The byte length may be odd, so the terminator can fall on an odd address; memset writes it
  // without needing alignment.
  std::memset(data + bytes, 0, sizeof(OLECHAR));
  return data;
}

std::size_t Length(const OLECHAR* psz) {
  std::size_t n = 0;
  while (psz[n]) ++n;
  return n;
}

// Frees the old string only once the new one exists, which is what lets a source point into
// *pbstr.
bool Replace(BSTR* pbstr, BSTR fresh) {
  if (!fresh) return false;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return true;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const std::size_t n = Length(psz);
  // Tested before the cast, which would otherwise cut a length above 32 bits down to a small one.
  if (n > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT len) {
  const std::uint64_t bytes = std::uint64_t{len} * sizeof(OLECHAR);
  char* data = AllocBytes(bytes);
  if (!data) return nullptr;
  if (strIn) {
    std::memcpy(data, strIn, bytes);
  } else {
    std::memset(data, 0, bytes);
  }
  return reinterpret_cast<BSTR>(data);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) {
  char* data = AllocBytes(len);
  if (!data) return nullptr;
  if (psz) {
    std::memcpy(data, psz, len);
  } else {
    std::memset(data, 0, len);
  }
  return reinterpret_cast<BSTR>(data);
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // A null source yields an allocated empty string here, whereas SysAllocString returns null for
  // it.
  const std::size_t n = psz ? Length(psz) : 0;
  if (n > kMaxBytes / sizeof(OLECHAR)) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  return Replace(pbstr, SysAllocStringLen(psz, len)) ? TRUE : FALSE;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(reinterpret_cast<char*>(bstrString) - sizeof(UINT));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  UINT prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(bstr) - sizeof(UINT), sizeof prefix);
  return prefix;
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
