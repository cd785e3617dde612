// Filers for the calibration tests: a binary byte buffer and a tagged ASCII file, with
// helpers to edit the text between a write and a read.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace calibtest {

using testtext::T;

using testtext::Utf8;

// Bytes written through an MFiler and read back through another.
class FilerBytes {
 public:
  template <class F>
  bool Write(F&& write) {
    m_bytes.assign(1 << 20, 0);
    IOutFilerStreamBinary out(m_bytes.data(), m_bytes.size());
    MFiler filer(nullptr, &out);
    const bool ok = write(filer);
    m_bytes.resize(out.GetPosition());
    return ok;
  }
  template <class F>
  bool Read(F&& read) const {
    IInFilerStreamBinary in(m_bytes.data(), m_bytes.size());
    MFiler filer(&in, nullptr);
    return read(filer);
  }
  std::vector<unsigned char>& Get() { return m_bytes; }

  // Little-endian appenders for hand-built records.
  void Byte(unsigned char b) { m_bytes.push_back(b); }
  void Long(int v) { Raw(&v, 4); }
  void Double(double v) { Raw(&v, 8); }
  void Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    m_bytes.insert(m_bytes.end(), c, c + n);
  }

 private:
  std::vector<unsigned char> m_bytes;
};

// A tagged ASCII (.cfg) file written through an MFilerTagged, editable as text between the
// write and the read.
class CfgDocument {
 public:
  CfgDocument() : m_path(std::string(std::getenv("QUORIN_ROOT")) + "/calibmap_" + std::to_string(++Counter()) + ".cfg") {}

  template <class F>
  bool Write(F&& write) {
    bool ok = false;
    {
      IOutFilerTaggedAscii out(T(m_path));
      MFilerTagged filer(nullptr, &out);
      ok = write(filer);
    }
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    m_text = text.str();
    return ok;
  }
  template <class F>
  bool Read(F&& read) const {
    {
      std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
      out << m_text;
    }
    IInFilerTaggedAsciiSeq in(T(m_path));
    MFilerTagged filer(&in, nullptr);
    return read(filer);
  }
  std::string& Text() { return m_text; }
  // Removes the first line "<name>: ..." at or after the first occurrence of after; true when
  // one was removed.
  bool RemoveValue(const std::string& name, const std::string& after = std::string()) {
    std::size_t from = after.empty() ? 0 : m_text.find(after);
    while (from != std::string::npos) {
      const std::size_t at = m_text.find(name + ": ", from);
      if (at == std::string::npos) return false;
      const std::size_t start = m_text.find_last_of('\n', at) == std::string::npos ? 0 : m_text.find_last_of('\n', at) + 1;
      if (m_text.find_first_not_of('\t', start) == at) {
        const std::size_t end = m_text.find('\n', at);
        m_text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        return true;
      }
      from = at + 1;
    }
    return false;
  }

 private:
  static int& Counter() {
    static int n = 0;
    return n;
  }
  std::string m_path;
  std::string m_text;
};

}  // namespace calibtest
