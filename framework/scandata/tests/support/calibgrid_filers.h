// Round trips through the in-memory binary filers and the tagged ASCII filers, for the tests of
// the grid calibration classes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfilertext.h"

namespace calibgrid_test {

// The bytes that write(filer) produces; write's result in *ok.
template <class F>
std::vector<std::uint8_t> WriteThrough(F write, bool* ok = nullptr) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  const bool result = write(filer);
  if (ok) *ok = result;
  return out.Bytes();
}

// read(filer) over the bytes; *consumed receives the bytes read.
template <class F>
bool ReadThrough(const std::vector<std::uint8_t>& bytes, F read, std::size_t* consumed = nullptr) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool result = read(filer);
  if (consumed) *consumed = in.Position();
  return result;
}

// Writes a tagged ASCII file (in the test's QUORIN_ROOT folder) through write(filer); returns
// its name for ReadTaggedText. The tagged ASCII form is the one of calibration files, and it
// takes keys such as the matrix elements "00" ... "33".
template <class F>
MString WriteTaggedText(F write, bool* ok = nullptr) {
  static int serial = 0;
  const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/tagged" + std::to_string(++serial) + ".asc";
  const MString name(MTaggedXmlFromUtf8(path));
  {
    IOutFilerTaggedAscii out(name);
    MFilerTagged filer(nullptr, &out);
    const bool result = write(filer);
    if (ok) *ok = result;
  }
  return name;
}

template <class F>
bool ReadTaggedText(const MString& name, F read) {
  IInFilerTaggedAsciiSeq in(name);
  MFilerTagged filer(&in, nullptr);
  return read(filer);
}

// Little-endian byte builder for hand-made records.
class RecordBytes {
 public:
  RecordBytes& Byte(std::uint8_t b) {
    m_bytes.push_back(b);
    return *this;
  }
  RecordBytes& Bool(bool b) { return Byte(b ? 1 : 0); }
  RecordBytes& Long(std::int32_t v) { return Raw(&v, 4); }
  RecordBytes& UShort(std::uint16_t v) { return Raw(&v, 2); }
  RecordBytes& Double(double v) { return Raw(&v, 8); }
  RecordBytes& Append(const std::vector<std::uint8_t>& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  RecordBytes& Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), c, c + n);
    return *this;
  }
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace calibgrid_test
