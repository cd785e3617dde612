// IInFilerBinaryCompressed: the reader of the compressed binary filer form, a sequence of
// blocks (raw size, packed size, one zlib stream of the packed size) whose concatenated raw
// data is the binary filer's byte stream, with no value straddling two blocks: a value that
// does not fit the rest of the current block is read from the start of the next one. A
// string's count and its characters are two such values. Both sizes are refused above
// kBlockCapacity before the packed data is read, as is a string whose count is negative or
// whose characters cannot fit a block.
#pragma once

#include <cstdio>
#include <memory>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

class IInFilerBinaryCompressed : public IInFiler {
 public:
  static constexpr ULONG kBlockCapacity = 1048576;

  // Opens the file for binary reading and closes it at destruction; a file that cannot be
  // opened makes every read fail.
  explicit IInFilerBinaryCompressed(const MString& name);
  // Reads from an open stream, which it leaves open.
  explicit IInFilerBinaryCompressed(FILE* file);
  ~IInFilerBinaryCompressed() override;
  IInFilerBinaryCompressed(const IInFilerBinaryCompressed&) = delete;
  IInFilerBinaryCompressed& operator=(const IInFilerBinaryCompressed&) = delete;

  bool ReadULonglong(ULONGLONG* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadLonglong(LONGLONG* value) override { return ReadRaw(value, sizeof *value); }
  // A text whose characters do not convert reads as the empty string (true).
  bool ReadString(MString* value) override;
  bool ReadChar(char* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadDouble(double* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadFloat(float* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadBool(bool* value) override;
  bool ReadByte(BYTE* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadUShort(USHORT* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadShort(SHORT* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadULong(ULONG* value) override { return ReadRaw(value, sizeof *value); }
  bool ReadLong(LONG* value) override { return ReadRaw(value, sizeof *value); }

 private:
  // The next block into the data buffer; false when it is short, too large or does not
  // decompress to its raw size.
  bool LoadBlock();
  // width bytes of one value, from the next block when the current one has fewer left.
  bool ReadRaw(void* out, ULONG width);

  FILE* m_file;
  bool m_ownsFile;
  ULONG m_position = 0;
  ULONG m_rawSize = 0;
  std::unique_ptr<BYTE[]> m_data;
  std::unique_ptr<BYTE[]> m_packed;
};
