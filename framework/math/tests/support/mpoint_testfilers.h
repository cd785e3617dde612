// In-memory filers for the math tests: a byte-stream binary filer and a tagged filer that
// keeps values by group path, so that tests can drop or inspect single entries.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/filers/filerinterfaces.h"
#include "framework/filers/mfilertagged.h"

// One object serves as both writer and reader. Values are copied as raw bytes in the machine's own
// order, without type marks or padding, so reads must follow the order and widths of the writes.
class TestBinaryFiler : public IInFiler, public IOutFiler {
 public:
  bool WriteULonglong(ULONGLONG v) override { return Put(&v, 8); }
  bool WriteLonglong(LONGLONG v) override { return Put(&v, 8); }
  // Strings are not supported: the call fails and stores nothing.
  bool WriteString(const MString&) override { return false; }
  bool WriteChar(char v) override { return Put(&v, 1); }
  bool WriteDouble(double v) override { return Put(&v, 8); }
  bool WriteFloat(float v) override { return Put(&v, 4); }
  bool WriteBool(bool v) override { return Put(&v, 1); }
  bool WriteByte(BYTE v) override { return Put(&v, 1); }
  bool WriteUShort(USHORT v) override { return Put(&v, 2); }
  bool WriteShort(SHORT v) override { return Put(&v, 2); }
  // The literal sizes fix the stored widths, so a ULONG or LONG takes four bytes in the stream.
  bool WriteULong(ULONG v) override { return Put(&v, 4); }
  bool WriteLong(LONG v) override { return Put(&v, 4); }
  bool ReadULonglong(ULONGLONG* v) override { return Get(v, 8); }
  bool ReadLonglong(LONGLONG* v) override { return Get(v, 8); }
  bool ReadString(MString*) override { return false; }
  bool ReadChar(char* v) override { return Get(v, 1); }
  bool ReadDouble(double* v) override { return Get(v, 8); }
  bool ReadFloat(float* v) override { return Get(v, 4); }
  bool ReadBool(bool* v) override { return Get(v, 1); }
  bool ReadByte(BYTE* v) override { return Get(v, 1); }
  bool ReadUShort(USHORT* v) override { return Get(v, 2); }
  bool ReadShort(SHORT* v) override { return Get(v, 2); }
  bool ReadULong(ULONG* v) override { return Get(v, 4); }
  bool ReadLong(LONG* v) override { return Get(v, 4); }

  // The reference is writable, so a test can change or cut the stream as well as count it.
  std::vector<std::uint8_t>& Bytes() { return m_bytes; }
  std::size_t Position() const { return m_pos; }

 private:
  bool Put(const void* p, std::size_t n);
  bool Get(void* p, std::size_t n);
  std::vector<std::uint8_t> m_bytes;
  // Offset of the next byte to read. Writing does not move it, so a reader attached after the
  // writes starts at the first byte.
  std::size_t m_pos = 0;
};

// Every stored value becomes a double under its path, so the type is not remembered: reading with
// another type converts the number instead of failing.
class TestTaggedFiler : public IInFilerTagged, public IOutFilerTagged {
 public:
  using Key = std::basic_string<TCHAR>;

  bool WriteChar(const MString& t, char v) override { return Set(t, v); }
  bool WriteString(const MString&, const MString&) override { return false; }
  bool WriteDouble(const MString& t, double v) override { return Set(t, v); }
  bool WriteFloat(const MString& t, float v) override { return Set(t, v); }
  bool WriteBool(const MString& t, bool v) override { return Set(t, v); }
  bool WriteByte(const MString& t, BYTE v) override { return Set(t, v); }
  bool WriteUShort(const MString& t, USHORT v) override { return Set(t, v); }
  bool WriteShort(const MString& t, SHORT v) override { return Set(t, v); }
  bool WriteULong(const MString& t, ULONG v) override { return Set(t, v); }
  bool WriteLong(const MString& t, LONG v) override { return Set(t, v); }
  bool WriteSubDocument(const MString&, const MString&) override { return false; }
  // No string is ever stored, so the default is handed back with the result of a missing entry.
  bool ReadString(const MString&, MString* v, const MString& d) override {
    *v = d;
    return false;
  }
  bool ReadChar(const MString& t, char* v, char d) override { return Lookup(t, v, d); }
  bool ReadDouble(const MString& t, double* v, double d) override { return Lookup(t, v, d); }
  bool ReadFloat(const MString& t, float* v, float d) override { return Lookup(t, v, d); }
  bool ReadBool(const MString& t, bool* v, bool d) override { return Lookup(t, v, d); }
  bool ReadByte(const MString& t, BYTE* v, BYTE d) override { return Lookup(t, v, d); }
  bool ReadUShort(const MString& t, USHORT* v, USHORT d) override { return Lookup(t, v, d); }
  bool ReadShort(const MString& t, SHORT* v, SHORT d) override { return Lookup(t, v, d); }
  bool ReadULong(const MString& t, ULONG* v, ULONG d) override { return Lookup(t, v, d); }
  bool ReadLong(const MString& t, LONG* v, LONG d) override { return Lookup(t, v, d); }
  // Unlike ReadString, this leaves the target untouched.
  bool ReadSubDocument(const MString&, MString*) override { return false; }
  // Writing records the group; reading succeeds only for a recorded group.
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;

  // Values by path: group names and the tag joined by '/'.
  std::map<Key, double>& Values() { return m_values; }
  // Full paths of the groups entered while writing.
  std::set<Key>& Groups() { return m_groups; }
  // Groups open at present.
  std::size_t Depth() const { return m_stack.size(); }
  // Switches between the writing side (true) and the reading side.
  void SetWriting(bool writing) { m_writing = writing; }

 private:
  // With groups A and B open, tag T gives A/B/T; with none open it gives just T.
  Key Path(const MString& tag) const;
  template <class T>
  bool Set(const MString& tag, T v) {
    // A second write to the same path replaces the first. A double holds 32-bit integers and
    // floats exactly, so these come back unchanged.
    m_values[Path(tag)] = static_cast<double>(v);
    return true;
  }
  template <class T>
  bool Lookup(const MString& tag, T* v, T d) {
    // The search does not create an entry, so a failed read leaves the map as it was, and the
    // caller gets the default and false.
    auto it = m_values.find(Path(tag));
    if (it == m_values.end()) {
      *v = d;
      return false;
    }
    *v = static_cast<T>(it->second);
    return true;
  }

  // Only BeginGroup looks at this flag; storing and looking up values work the same on both sides.
  bool m_writing = true;
  // Names of the open groups, outermost first.
  std::vector<Key> m_stack;
  std::map<Key, double> m_values;
  // Kept apart from the values, so a group can still be entered after a test has erased entries
  // from it.
  std::set<Key> m_groups;
};

// A writer-only and a reader-only handle over one tagged test filer.
inline MFilerTagged TaggedWriter(TestTaggedFiler& f) {
  // The side is a state of the filer, not of the handle: making a reader also switches any writer
  // over the same filer, so finish writing first. The handle gets the address of f, which must
  // outlive it.
  f.SetWriting(true);
  return MFilerTagged(nullptr, &f);
}
inline MFilerTagged TaggedReader(TestTaggedFiler& f) {
  // Groups that were not written are refused from here on.
  f.SetWriting(false);
  return MFilerTagged(&f, nullptr);
}
