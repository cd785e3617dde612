// MFiler: the sequential filer handle handed to every ReadBinary/WriteBinary. It holds an
// optional reader and an optional writer, owning neither; an operation without the side it
// needs returns false.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "platform/types/wintypes.h"

class MFiler {
 public:
  MFiler(IInFiler* reader, IOutFiler* writer) : m_reader(reader), m_writer(writer) {}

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

  // The class version as one Byte at the start of a class's binary form. The class name is
  // neither written nor used. ReadVersion returns 0 without a reader or when the read fails.
  bool WriteVersion(const TCHAR* className, BYTE version);
  BYTE ReadVersion(const TCHAR* className);

 private:
  IInFiler* m_reader;
  IOutFiler* m_writer;
};
