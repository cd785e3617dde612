/*
 * Serves typed reads from a file of compressed blocks, unpacking one block at a time into memory.
 * Reads go through ReadRaw, which calls LoadBlock when the current block has too little left;
 * ReadString makes two such reads, count then characters. m_position never passes m_rawSize, and
 * both start at zero, so the first read loads the first block.
 */
#include "scanserver/Ostra/iinfilerbinarycompressed.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "framework/filers/mbinaryfilerbase.h"
#include "framework/filers/mopenfile.h"

namespace {

ULONG LittleEndian32(const BYTE* bytes) {
  // Combining the bytes by value makes the host's byte order irrelevant: 00 00 10 00 gives
  // 0x100000, which is 1048576.
  return static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 |
         static_cast<ULONG>(bytes[2]) << 16 | static_cast<ULONG>(bytes[3]) << 24;
}

}  // namespace

IInFilerBinaryCompressed::IInFilerBinaryCompressed(const MString& name)
    : m_file(OpenFileOrNull(name, _T("rb"))),
      m_ownsFile(true),
      m_data(new BYTE[kBlockCapacity]),
      m_packed(new BYTE[kBlockCapacity]) {}

IInFilerBinaryCompressed::IInFilerBinaryCompressed(FILE* file)
    : m_file(file),
      m_ownsFile(false),
      m_data(new BYTE[kBlockCapacity]),
      m_packed(new BYTE[kBlockCapacity]) {}

IInFilerBinaryCompressed::~IInFilerBinaryCompressed() {
  if (m_ownsFile && m_file != nullptr) std::fclose(m_file);
}

bool IInFilerBinaryCompressed::LoadBlock() {
  BYTE header[8];
  if (std::fread(header, 1, sizeof header, m_file) != sizeof header) return false;
  const ULONG rawSize = LittleEndian32(header);
  const ULONG packedSize = LittleEndian32(header + 4);
  if (rawSize > kBlockCapacity || packedSize > kBlockCapacity) return false;
  if (std::fread(m_packed.get(), 1, packedSize, m_file) != packedSize) return false;
  // uncompress takes the buffer's size in length and returns the unpacked size there, so a stream
  // that would outgrow m_data fails instead of overrunning it.
  uLongf length = kBlockCapacity;
  if (uncompress(m_data.get(), &length, m_packed.get(), packedSize) != Z_OK) return false;
  if (length != rawSize) return false;
  m_rawSize = rawSize;
  m_position = 0;
  return true;
}

bool IInFilerBinaryCompressed::ReadRaw(void* out, ULONG width) {
  if (m_file == nullptr || out == nullptr) return false;
  // With 10 bytes in the block and 8 used, a 4-byte value finds 2 left, so the next block is
  // loaded.
  if (width > m_rawSize - m_position) {
    // The rest of the current block is skipped; the value must lie whole in the next one.
    if (!LoadBlock() || width > m_rawSize) {
      // A failed load may have overwritten m_data, so the block is marked empty to keep later
      // reads off its bytes.
      m_rawSize = m_position = 0;
      return false;
    }
  }
  std::memcpy(out, m_data.get() + m_position, width);
  m_position += width;
  return true;
}

bool IInFilerBinaryCompressed::ReadBool(bool* value) {
  BYTE b = 0;
  if (value == nullptr || !ReadRaw(&b, 1)) return false;
  *value = b != 0;
  return true;
}

bool IInFilerBinaryCompressed::ReadString(MString* value) {
  LONG count = 0;
  if (value == nullptr || !ReadLong(&count)) return false;
  // A zero count stands alone: no terminator is read after it.
  if (count == 0) {
    *value = MString();
    return true;
  }
  // The count and the terminator must fit one block.
  if (count < 0 || static_cast<ULONG>(count) >= kBlockCapacity / 2) return false;
  // The largest count, 524287, makes 524288 units with the terminator, exactly 1048576 bytes.
  std::u16string units(static_cast<size_t>(count) + 1, u'\0');
  if (!ReadRaw(units.data(), static_cast<ULONG>(units.size() * sizeof(char16_t)))) return false;
  if (!MBinaryUnitsToText(units.data(), static_cast<size_t>(count), value)) *value = MString();
  return true;
}
