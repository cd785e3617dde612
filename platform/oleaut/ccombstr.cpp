/*
 * Builds, assigns, joins and compares text held in one owned BSTR. UTF-8 input is converted first
 * and then takes the same allocation path as UTF-16 input. Assignment from text and Append finish
 * the new string before Attach frees the old one, so the source may lie inside the current text.
 * Moves and Detach hand the pointer over and leave null behind, which keeps a single owner per
 * string.
 */
#include "platform/oleaut/ccombstr.h"

#include <memory>
#include <utility>

#include "platform/chars/utf.h"

namespace {

using platform::Utf8ToUtf16;

std::size_t TextLength(LPCOLESTR s) {
  std::size_t n = 0;
  if (s) {
    while (s[n]) ++n;
  }
  return n;
}

// An empty view gives an allocated empty string, not null, even when its data pointer is null.
BSTR AllocView(std::u16string_view v) {
  if (v.size() > 0xFFFFFFFFu) return nullptr;
  return SysAllocStringLen(v.data(), static_cast<UINT>(v.size()));
}

}  // namespace

CComBSTR::CComBSTR(int nSize) : m_str(nSize > 0 ? SysAllocStringLen(nullptr, nSize) : nullptr) {}

CComBSTR::CComBSTR(int nSize, LPCOLESTR sz)
    : m_str(nSize > 0 ? SysAllocStringLen(sz, nSize) : nullptr) {}

CComBSTR::CComBSTR(LPCOLESTR pSrc) : m_str(SysAllocString(pSrc)) {}

CComBSTR::CComBSTR(std::u16string_view src) : m_str(AllocView(src)) {}

CComBSTR::CComBSTR(const char* pSrc) : m_str(pSrc ? AllocView(Utf8ToUtf16(pSrc)) : nullptr) {}

CComBSTR::CComBSTR(const std::string& src) : m_str(AllocView(Utf8ToUtf16(src))) {}

CComBSTR::CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}

CComBSTR::CComBSTR(CComBSTR&& src) noexcept : m_str(std::exchange(src.m_str, nullptr)) {}

CComBSTR::~CComBSTR() { SysFreeString(m_str); }

CComBSTR& CComBSTR::operator=(const CComBSTR& src) {
  if (this != std::addressof(src)) Attach(src.Copy());
  return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& src) noexcept {
  if (this != std::addressof(src)) Attach(std::exchange(src.m_str, nullptr));
  return *this;
}

CComBSTR& CComBSTR::operator=(LPCOLESTR pSrc) {
  // Assigning the held pointer to itself is skipped; copying it would cut the text at an embedded
  // NUL.
  if (pSrc != m_str) Attach(SysAllocString(pSrc));
  return *this;
}

CComBSTR& CComBSTR::operator=(const char* pSrc) {
  Attach(CComBSTR(pSrc).Detach());
  return *this;
}

CComBSTR& CComBSTR::operator=(std::nullptr_t) {
  Empty();
  return *this;
}

BSTR CComBSTR::Copy() const {
  if (!m_str) return nullptr;
  // Copies by byte length, so embedded NULs and an odd last byte survive.
  return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR* pbstr) const {
  if (!pbstr) return E_POINTER;
  *pbstr = Copy();
  // A null result counts as a failure only when there was a string to copy.
  return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
}

void CComBSTR::Attach(BSTR src) {
  // Without this test, attaching the held string would free it and keep the dangling pointer.
  if (m_str == src) return;
  SysFreeString(m_str);
  m_str = src;
}

BSTR CComBSTR::Detach() { return std::exchange(m_str, nullptr); }

void CComBSTR::Empty() {
  SysFreeString(m_str);
  m_str = nullptr;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz) { return Append(lpsz, static_cast<int>(TextLength(lpsz))); }

HRESULT CComBSTR::Append(LPCOLESTR lpsz, int nLen) {
  if (nLen < 0) return E_INVALIDARG;
  if (!lpsz || nLen == 0) return S_OK;
  const UINT old = Length();
  // Summed in 64 bits so that the limit test sees the true total and not a wrapped one.
  const std::uint64_t total = std::uint64_t{old} + static_cast<std::uint64_t>(nLen);
  if (total > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(total));
  if (!joined) return E_OUTOFMEMORY;
  std::char_traits<char16_t>::copy(joined, View().data(), old);
  std::char_traits<char16_t>::copy(joined + old, lpsz, static_cast<std::size_t>(nLen));
  Attach(joined);
  return S_OK;
}

HRESULT CComBSTR::Append(const char* utf8) {
  if (!utf8) return S_OK;
  const std::u16string wide = Utf8ToUtf16(utf8);
  if (wide.size() > 0x7FFFFFFFu) return E_OUTOFMEMORY;
  return Append(wide.data(), static_cast<int>(wide.size()));
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& src) {
  Append(src);
  return *this;
}

CComBSTR& CComBSTR::operator+=(LPCOLESTR src) {
  Append(src);
  return *this;
}

bool CComBSTR::operator==(LPCOLESTR other) const {
  // Compares the full stored length, so a string holding "a", NUL, "b" differs from "a".
  return View() == std::u16string_view(other ? other : u"", TextLength(other));
}
