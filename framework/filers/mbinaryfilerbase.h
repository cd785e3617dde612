// The binary encoding shared by every sequential binary filer: values as their little-endian
// bytes without padding; a string as a Long count n of UTF-16 units, then (for n > 0) the n
// units and a terminating 0 unit, which the reader checks (a string without it is refused). The narrow build converts its UTF-8 text to and from UTF-16,
// so both builds produce the same bytes.
//
// MBinaryWriter and MBinaryReader implement the typed operations over one byte sink or source
// that each concrete filer provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

// The UTF-16 units of text (without terminator); false when the narrow text is not UTF-8.
bool MBinaryTextToUnits(const MString& text, std::u16string* units);
// The text of n UTF-16 units (the wide build stops at the first 0 unit); false when the units
// do not convert (narrow build: an unpaired surrogate).
bool MBinaryUnitsToText(const char16_t* units, std::size_t n, MString* text);

class MBinaryWriter : public IOutFiler {
 public:
  bool WriteULonglong(ULONGLONG value) override { return Put(&value, sizeof value); }
  bool WriteLonglong(LONGLONG value) override { return Put(&value, sizeof value); }
  bool WriteString(const MString& text) override;
  bool WriteChar(char value) override { return Put(&value, sizeof value); }
  bool WriteDouble(double value) override { return Put(&value, sizeof value); }
  bool WriteFloat(float value) override { return Put(&value, sizeof value); }
  bool WriteBool(bool value) override { return Put(&value, sizeof value); }
  bool WriteByte(BYTE value) override { return Put(&value, sizeof value); }
  bool WriteUShort(USHORT value) override { return Put(&value, sizeof value); }
  bool WriteShort(SHORT value) override { return Put(&value, sizeof value); }
  bool WriteULong(ULONG value) override { return Put(&value, sizeof value); }
  bool WriteLong(LONG value) override { return Put(&value, sizeof value); }
  // n raw bytes in one Put.
  bool WriteBytes(const void* bytes, std::size_t n) { return Put(bytes, n); }

 protected:
  // Writes n bytes; true when all of them were written.
  virtual bool Put(const void* bytes, std::size_t n) = 0;
};

class MBinaryReader : public IInFiler {
 public:
  bool ReadULonglong(ULONGLONG* value) override { return Get(value, sizeof *value); }
  bool ReadLonglong(LONGLONG* value) override { return Get(value, sizeof *value); }
  bool ReadString(MString* value) override;
  bool ReadChar(char* value) override { return Get(value, sizeof *value); }
  bool ReadDouble(double* value) override { return Get(value, sizeof *value); }
  bool ReadFloat(float* value) override { return Get(value, sizeof *value); }
  bool ReadBool(bool* value) override;
  bool ReadByte(BYTE* value) override { return Get(value, sizeof *value); }
  bool ReadUShort(USHORT* value) override { return Get(value, sizeof *value); }
  bool ReadShort(SHORT* value) override { return Get(value, sizeof *value); }
  bool ReadULong(ULONG* value) override { return Get(value, sizeof *value); }
  bool ReadLong(LONG* value) override { return Get(value, sizeof *value); }
  // n raw bytes in one Get.
  bool ReadBytes(void* out, std::size_t n) { return Get(out, n); }

 protected:
  // Reads n bytes into out; false (without moving) when fewer remain or out is null.
  virtual bool Get(void* out, std::size_t n) = 0;
  // Reads the n + 1 units of a string body; false when they are not all there. The default
  // checks the bytes remaining first, so a corrupt count never sizes a buffer.
  virtual bool GetUnits(std::size_t count, std::u16string* units);
  // The bytes left to read, or SIZE_MAX when unknown.
  virtual std::uint64_t Remaining() const = 0;
};
