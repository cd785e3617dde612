/*
 * Supplies the file end of the binary form: the base classes encode typed values and strings, and
 * Put and Get move the resulting blocks with fwrite and fread. The constructor used decides
 * m_ownsFile, and with it whether the destructor closes the file.
 */
#include "framework/filers/mbinaryfiler.h"

#include <algorithm>

#include "platform/files/text_file.h"

namespace {

FILE* OpenNamed(const MString& name, const TCHAR* mode) {
  if (name.GetLength() == 0) return nullptr;
  return _tfopen(static_cast<const TCHAR*>(name), mode);
}

}  // namespace

IOutFilerBinary::IOutFilerBinary(FILE* file) : m_file(file), m_ownsFile(false) {}

IOutFilerBinary::IOutFilerBinary(const MString& name, bool append)
    : m_file(OpenNamed(name, append ? _T("ab") : _T("wb"))), m_ownsFile(true) {}

IOutFilerBinary::~IOutFilerBinary() {
  if (m_ownsFile && m_file != nullptr) std::fclose(m_file);
}

bool IOutFilerBinary::Put(const void* bytes, std::size_t n) {
  // The block is one item of n bytes, so a partial write counts as failure; n of 0 also gives
  // false, because fwrite then returns 0.
  return m_file != nullptr && std::fwrite(bytes, n, 1, m_file) == 1;
}

IInFilerBinary::IInFilerBinary(FILE* file) : m_file(file), m_ownsFile(false) {}

IInFilerBinary::IInFilerBinary(const MString& name)
    : m_file(OpenNamed(name, _T("rb"))), m_ownsFile(true) {}

IInFilerBinary::~IInFilerBinary() {
  if (m_ownsFile && m_file != nullptr) std::fclose(m_file);
}

bool IInFilerBinary::Get(void* out, std::size_t n) {
  return m_file != nullptr && out != nullptr && std::fread(out, n, 1, m_file) == 1;
}

// A count of 70000 is read as 65536 units and then 4464. The buffer grows by one piece before each
// read, so it is never more than a piece ahead of what the file delivered.
bool IInFilerBinary::GetUnits(std::size_t count, std::u16string* units) {
  constexpr std::size_t kPiece = 1 << 16;
  units->clear();
  while (units->size() < count) {
    const std::size_t at = units->size();
    const std::size_t piece = std::min(kPiece, count - at);
    units->resize(at + piece);
    if (!Get(units->data() + at, piece * sizeof(char16_t))) return false;
  }
  return true;
}
