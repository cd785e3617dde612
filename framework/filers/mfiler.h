// MFiler: the sequential filer handle handed to every ReadBinary/WriteBinary. It holds an
// optional reader and an optional writer, owning neither; an operation without the side it
// needs returns false.
#pragma once

#include <cstddef>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "platform/types/wintypes.h"

class MBinaryReader;
class MBinaryWriter;

class MFiler {
 public:
  MFiler(IInFiler* reader, IOutFiler* writer);

  IInFiler* GetReader() const { return m_reader; }
  IOutFiler* GetWriter() const { return m_writer; }

  bool WriteLong(LONG value);
  bool WriteULong(ULONG value);
  bool WriteShort(SHORT value);
  bool WriteUShort(USHORT value);
  bool WriteByte(BYTE value);
  bool WriteBool(bool value);
  bool WriteFloat(float value);
  bool WriteDouble(double value);
  bool WriteLonglong(LONGLONG value);
  bool WriteULonglong(ULONGLONG value);
  bool WriteChar(char value);
  bool WriteString(const MString& text);
  // n raw bytes as they stand: one block for a binary writer (MBinaryWriter), else one
  // WriteByte per byte.
  bool WriteBytes(const void* bytes, std::size_t n);

  bool ReadLong(LONG* value);
  bool ReadULong(ULONG* value);
  bool ReadShort(SHORT* value);
  bool ReadUShort(USHORT* value);
  bool ReadByte(BYTE* value);
  bool ReadBool(bool* value);
  bool ReadFloat(float* value);
  bool ReadDouble(double* value);
  bool ReadLonglong(LONGLONG* value);
  bool ReadULonglong(ULONGLONG* value);
  bool ReadChar(char* value);
  bool ReadString(MString* value);
  // n raw bytes into out: one block for a binary reader (MBinaryReader), which fails without
  // moving when fewer remain; else one ReadByte per byte, which may stop part way.
  bool ReadBytes(void* out, std::size_t n);

  // The class version as one Byte at the start of a class's binary form. The class name is
  // neither written nor used. ReadVersion returns 0 without a reader or when the read fails.
  bool WriteVersion(const TCHAR* className, BYTE version);
  BYTE ReadVersion(const TCHAR* className);

 private:
  IInFiler* m_reader;
  IOutFiler* m_writer;
  // The sides again when they are binary filers, else null; found once, at construction.
  MBinaryReader* m_binaryReader;
  MBinaryWriter* m_binaryWriter;
};
