// In-memory filers for the math tests: a byte stream (sequential) and a tag map (tagged).
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/filers/filerinterfaces.h"

// Keeps written values in memory so that later reads can be answered without a file. The stream
// class appends the raw bytes of each number and hands them back from the front, so reads must
// repeat the types and the order of the writes. The tagged class files each number under a key
// made from the open groups and the tag, so reads may come in another order but need the same
// group path. Both refuse strings by returning false.
class MemoryStreamFiler : public IOutFiler, public IInFiler {
 public:
  std::vector<unsigned char> bytes;
  // Read offset into bytes. Only Get advances it and writes go to the end regardless, so one
  // object can be written first and then read from its start.
  size_t position = 0;

  template <class V>
  bool Put(V v) {
    // Copies the value's bytes as they lie in memory, without a type mark, so Get must be called
    // with a type of the same size and layout.
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(V));
    return true;
  }
  template <class V>
  bool Get(V* v) {
    // Checked before the copy, so a refused read changes neither *v nor position: with 6 bytes and
    // position 4, a 4-byte read needs 8 and fails.
    if (position + sizeof(V) > bytes.size()) return false;
    std::memcpy(v, bytes.data() + position, sizeof(V));
    position += sizeof(V);
    return true;
  }

  bool WriteULonglong(ULONGLONG v) override { return Put(v); }
  bool WriteLonglong(LONGLONG v) override { return Put(v); }
  bool WriteString(const MString&) override { return false; }
  bool WriteChar(char v) override { return Put(v); }
  bool WriteDouble(double v) override { return Put(v); }
  bool WriteFloat(float v) override { return Put(v); }
  bool WriteBool(bool v) override { return Put(v); }
  bool WriteByte(BYTE v) override { return Put(v); }
  bool WriteUShort(USHORT v) override { return Put(v); }
  bool WriteShort(SHORT v) override { return Put(v); }
  bool WriteULong(ULONG v) override { return Put(v); }
  bool WriteLong(LONG v) override { return Put(v); }

  bool ReadULonglong(ULONGLONG* v) override { return Get(v); }
  bool ReadLonglong(LONGLONG* v) override { return Get(v); }
  bool ReadString(MString*) override { return false; }
  bool ReadChar(char* v) override { return Get(v); }
  bool ReadDouble(double* v) override { return Get(v); }
  bool ReadFloat(float* v) override { return Get(v); }
  bool ReadBool(bool* v) override { return Get(v); }
  bool ReadByte(BYTE* v) override { return Get(v); }
  bool ReadUShort(USHORT* v) override { return Get(v); }
  bool ReadShort(SHORT* v) override { return Get(v); }
  bool ReadULong(ULONG* v) override { return Get(v); }
  bool ReadLong(LONG* v) override { return Get(v); }
};

// Values by full tag path ("group/tag"); numbers kept as doubles.
class MemoryTaggedFiler : public IOutFilerTagged, public IInFilerTagged {
 public:
  std::map<std::basic_string<TCHAR>, double> values;
  // Stack of open groups, shared by reads and writes. A group left open by one side would
  // therefore prefix the keys of the other.
  std::vector<std::basic_string<TCHAR>> groups;

  // Joins the open groups from the outermost inwards, then the tag: group "Spline" and tag "Knot2"
  // give "Spline/Knot2".
  std::basic_string<TCHAR> Key(const MString& tag) const {
    std::basic_string<TCHAR> key;
    for (const auto& g : groups) key += g + _T("/");
    return key + static_cast<const TCHAR*>(tag);
  }
  bool Put(const MString& tag, double v) {
    // A second write under the same key replaces the first value.
    values[Key(tag)] = v;
    return true;
  }
  template <class V>
  bool Get(const MString& tag, V* v, V d) {
    // Looks up with find, because operator[] would insert a zero for a missing tag and make it
    // appear present.
    auto it = values.find(Key(tag));
    if (it == values.end()) {
      *v = d;
      return false;
    }
    *v = static_cast<V>(it->second);
    return true;
  }

  bool WriteChar(const MString& t, char v) override { return Put(t, v); }
  bool WriteString(const MString&, const MString&) override { return false; }
  bool WriteDouble(const MString& t, double v) override { return Put(t, v); }
  bool WriteFloat(const MString& t, float v) override { return Put(t, v); }
  bool WriteBool(const MString& t, bool v) override { return Put(t, v); }
  bool WriteByte(const MString& t, BYTE v) override { return Put(t, v); }
  bool WriteUShort(const MString& t, USHORT v) override { return Put(t, v); }
  bool WriteShort(const MString& t, SHORT v) override { return Put(t, v); }
  bool WriteULong(const MString& t, ULONG v) override { return Put(t, v); }
  bool WriteLong(const MString& t, LONG v) override { return Put(t, v); }
  bool WriteSubdocument(const MString&, const MString&) override { return false; }

  bool ReadString(const MString&, MString*, const MString&) override { return false; }
  bool ReadChar(const MString& t, char* v, char d) override { return Get(t, v, d); }
  bool ReadDouble(const MString& t, double* v, double d) override { return Get(t, v, d); }
  bool ReadFloat(const MString& t, float* v, float d) override { return Get(t, v, d); }
  bool ReadBool(const MString& t, bool* v, bool d) override { return Get(t, v, d); }
  bool ReadByte(const MString& t, BYTE* v, BYTE d) override { return Get(t, v, d); }
  bool ReadUShort(const MString& t, USHORT* v, USHORT d) override { return Get(t, v, d); }
  bool ReadShort(const MString& t, SHORT* v, SHORT d) override { return Get(t, v, d); }
  bool ReadULong(const MString& t, ULONG* v, ULONG d) override { return Get(t, v, d); }
  bool ReadLong(const MString& t, LONG* v, LONG d) override { return Get(t, v, d); }
  bool ReadSubdocument(const MString&, MString*) override { return false; }

  // Use one side per MFilerTagged (reader or writer), so that each group call arrives once.
  bool BeginGroup(const MString& name) override {
    groups.push_back(static_cast<const TCHAR*>(name));
    return true;
  }
  bool EndGroup() override {
    // Popping an empty vector is undefined behaviour, so an EndGroup without a matching BeginGroup
    // is reported as false instead.
    if (groups.empty()) return false;
    groups.pop_back();
    return true;
  }
};
