// IOutFilerBinary and IInFilerBinary: the binary form written to and read from a file. A filer
// constructed from a name opens the file in binary mode and closes it when destroyed; one given
// an open file leaves it open. A file that cannot be opened makes every operation fail.
#pragma once

#include <cstdio>

#include "framework/core/mstring.h"
#include "framework/filers/mbinaryfilerbase.h"

class IOutFilerBinary : public MBinaryWriter {
 public:
  explicit IOutFilerBinary(FILE* file);
  // Appends ("ab") when append is true, else writes from empty ("wb").
  IOutFilerBinary(const MString& name, bool append);
  ~IOutFilerBinary() override;
  IOutFilerBinary(const IOutFilerBinary&) = delete;
  IOutFilerBinary& operator=(const IOutFilerBinary&) = delete;

 protected:
  bool Put(const void* bytes, std::size_t n) override;

 private:
  FILE* m_file;
  bool m_ownsFile;
};

class IInFilerBinary : public MBinaryReader {
 public:
  explicit IInFilerBinary(FILE* file);
  // Opens the file for binary reading ("rb").
  explicit IInFilerBinary(const MString& name);
  ~IInFilerBinary() override;
  IInFilerBinary(const IInFilerBinary&) = delete;
  IInFilerBinary& operator=(const IInFilerBinary&) = delete;

 protected:
  bool Get(void* out, std::size_t n) override;
  // Reads in pieces, so that a corrupt count fails at the end of the file instead of sizing
  // a buffer.
  bool GetUnits(std::size_t count, std::u16string* units) override;
  std::uint64_t Remaining() const override { return UINT64_MAX; }

 private:
  FILE* m_file;
  bool m_ownsFile;
};
