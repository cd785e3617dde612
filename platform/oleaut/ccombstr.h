// CComBSTR: owns one BSTR (m_str, may be null). A null and an empty string compare equal.
// Allocation failures leave m_str null in constructors and return E_OUTOFMEMORY elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/oleaut/bstr.h"
#include "platform/types/hresult.h"

class CComBSTR {
 public:
  BSTR m_str = nullptr;

  CComBSTR() = default;
  CComBSTR(std::nullptr_t) {}
  // nSize characters, zeroed (null for 0, as with ATL).
  explicit CComBSTR(int nSize);
  // The first nSize characters of sz (null for 0).
  CComBSTR(int nSize, LPCOLESTR sz);
  CComBSTR(LPCOLESTR pSrc);
  CComBSTR(std::u16string_view src);
  // From UTF-8 text; invalid sequences become U+FFFD.
  CComBSTR(const char* pSrc);
  CComBSTR(const std::string& src);
  CComBSTR(const CComBSTR& src);
  CComBSTR(CComBSTR&& src) noexcept;
  ~CComBSTR();

  CComBSTR& operator=(const CComBSTR& src);
  CComBSTR& operator=(CComBSTR&& src) noexcept;
  CComBSTR& operator=(LPCOLESTR pSrc);
  CComBSTR& operator=(const char* pSrc);
  CComBSTR& operator=(std::nullptr_t);

  operator BSTR() const { return m_str; }
  // For out parameters: the address of m_str, which must be null (as with ATL).
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  UINT Length() const { return SysStringLen(m_str); }
  UINT ByteLength() const { return SysStringByteLen(m_str); }
  std::u16string_view View() const { return {m_str ? m_str : u"", Length()}; }

  // A new BSTR with the same content (null for null); the caller frees it.
  BSTR Copy() const;
  HRESULT CopyTo(BSTR* pbstr) const;
  void Attach(BSTR src);
  BSTR Detach();
  void Empty();

  HRESULT Append(const CComBSTR& src) { return Append(src.m_str, src.Length()); }
  HRESULT Append(LPCOLESTR lpsz);
  HRESULT Append(LPCOLESTR lpsz, int nLen);
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  HRESULT Append(const char* utf8);
  HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(SysStringLen(p))); }
  CComBSTR& operator+=(const CComBSTR& src);
  CComBSTR& operator+=(LPCOLESTR src);

  // Code-unit comparison; null equals empty.
  bool operator==(const CComBSTR& other) const { return View() == other.View(); }
  bool operator==(LPCOLESTR other) const;
  bool operator==(std::nullptr_t) const { return m_str == nullptr; }
  bool operator<(const CComBSTR& other) const { return View() < other.View(); }
};

