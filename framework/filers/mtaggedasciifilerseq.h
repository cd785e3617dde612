// IInFilerTaggedAsciiSeq: the tagged reader of .cfg files, strictly in file order, one line at
// a time. A read looks at the held line (fetching the next one when the held line was
// consumed): it must be "<tag>: <value>" with exactly the tag asked for, else the read fails
// and the line stays held for the next read. BeginGroup skips forward to the line
// "BEGIN GROUP: <name>" of exactly that name; EndGroup consumes one line, whatever it holds.
// Lines are read whole, so the tail of a long value never reads as a line of its own; a line
// of more than kMaxLineBytes bytes is held as a blank line, which no read takes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

class IInFilerTaggedAsciiSeq : public IInFilerTagged {
 public:
  static constexpr std::size_t kMaxLineBytes = 1 << 20;

  explicit IInFilerTaggedAsciiSeq(const MString& name);
  ~IInFilerTaggedAsciiSeq() override;
  IInFilerTaggedAsciiSeq(const IInFilerTaggedAsciiSeq&) = delete;
  IInFilerTaggedAsciiSeq& operator=(const IInFilerTaggedAsciiSeq&) = delete;

  bool ReadString(const MString& tag, MString* value, const MString& deflt) override {
    return ReadString(tag, value, deflt, false);
  }
  bool ReadChar(const MString& tag, char* value, char deflt) override {
    return ReadChar(tag, value, deflt, false);
  }
  bool ReadDouble(const MString& tag, double* value, double deflt) override {
    return ReadDouble(tag, value, deflt, false);
  }
  bool ReadFloat(const MString& tag, float* value, float deflt) override {
    return ReadFloat(tag, value, deflt, false);
  }
  bool ReadBool(const MString& tag, bool* value, bool deflt) override {
    return ReadBool(tag, value, deflt, false);
  }
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) override {
    return ReadByte(tag, value, deflt, false);
  }
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) override {
    return ReadUShort(tag, value, deflt, false);
  }
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) override {
    return ReadShort(tag, value, deflt, false);
  }
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) override {
    return ReadULong(tag, value, deflt, false);
  }
  bool ReadLong(const MString& tag, LONG* value, LONG deflt) override {
    return ReadLong(tag, value, deflt, false);
  }
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool ReadSubDocument(const MString&, MString*) override { return false; }

  // With search true the read looks ahead for its tag over the following value lines of the
  // group (stopping at a blank line or a line without ": ", which stays held).
  bool ReadString(const MString& tag, MString* value, const MString& deflt, bool search);
  bool ReadChar(const MString& tag, char* value, char deflt, bool search);
  bool ReadDouble(const MString& tag, double* value, double deflt, bool search);
  bool ReadFloat(const MString& tag, float* value, float deflt, bool search);
  bool ReadBool(const MString& tag, bool* value, bool deflt, bool search);
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt, bool search);
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt, bool search);
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt, bool search);
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt, bool search);
  bool ReadLong(const MString& tag, LONG* value, LONG deflt, bool search);

 private:
  // Reads the next line, whole and without its line end, into the buffer; false at the end.
  bool Fetch();
  // Matches the held line (or, searching, the following lines) against tag; on success the
  // line is consumed and m_value holds its value text.
  bool Match(const MString& tag, bool search);
  // Splits the held line into m_tag and m_value; false for a blank line or one without ": ".
  bool SplitHeld();
  // Scans m_value with format into out (one conversion expected).
  bool Scan(const TCHAR* format, void* out) const;

  FILE* m_file;
  std::basic_string<TCHAR> m_line;
  bool m_consumed = true;
  MString m_tag;
  MString m_value;
};
