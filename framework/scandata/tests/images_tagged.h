// An in-memory tagged writer and reader for the image and position tests. The writer records
// every value under its full path ("Group/Sub/Tag") in the order written; the reader finds a
// value by its path and type, so a test can drop or change single values. Numbers are held
// as doubles (exact for every 32-bit integer).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

namespace images_test {

using TPath = std::basic_string<TCHAR>;

// The letter is part of the match on reading: a value written with WriteULong is not found by
// ReadLong. Widths are not told apart, so BYTE, USHORT and ULONG share 'u', and float and double
// share 'd'.
struct TaggedValue {
  char type;  // 'i' signed, 'u' unsigned, 'b' bool, 'd' double
  double value;
};

// Holds the current group as a prefix ending in '/', with the earlier prefix lengths on a stack.
// Entering "Group" and then "Sub" gives "Group/Sub/" and the lengths 0 and 6; leaving once cuts
// the prefix back to "Group/".
class TaggedPath {
 public:
  TPath Of(const MString& tag) const { return m_prefix + static_cast<const TCHAR*>(tag); }
  void Enter(const MString& name) {
    // The length is saved before the name is appended. Leave can then cut back without searching
    // for a separator, even if a name contains '/'.
    m_stack.push_back(m_prefix.size());
    m_prefix += static_cast<const TCHAR*>(name);
    m_prefix += TCHAR('/');
  }
  bool Leave() {
    // Leaving without an open group changes nothing and returns false, which EndGroup hands on to
    // its caller.
    if (m_stack.empty()) return false;
    m_prefix.resize(m_stack.back());
    m_stack.pop_back();
    return true;
  }
  const TPath& Prefix() const { return m_prefix; }

 private:
  TPath m_prefix;
  std::vector<std::size_t> m_stack;
};

class MemoryTaggedWriter : public IOutFilerTagged {
 public:
  // A vector keeps the write order and also values written twice under one path. IndexOf then
  // returns the first of them.
  std::vector<std::pair<TPath, TaggedValue>> values;

  // Characters, strings and sub-documents are refused, so an object that checks its write results
  // fails here if it uses them.
  bool WriteChar(const MString&, char) override { return false; }
  bool WriteString(const MString&, const MString&) override { return false; }
  bool WriteDouble(const MString& tag, double v) override { return Put(tag, 'd', v); }
  bool WriteFloat(const MString& tag, float v) override { return Put(tag, 'd', v); }
  bool WriteBool(const MString& tag, bool v) override { return Put(tag, 'b', v ? 1.0 : 0.0); }
  bool WriteByte(const MString& tag, BYTE v) override { return Put(tag, 'u', v); }
  bool WriteUShort(const MString& tag, USHORT v) override { return Put(tag, 'u', v); }
  bool WriteShort(const MString& tag, SHORT v) override { return Put(tag, 'i', v); }
  bool WriteULong(const MString& tag, ULONG v) override { return Put(tag, 'u', v); }
  bool WriteLong(const MString& tag, LONG v) override { return Put(tag, 'i', v); }
  bool BeginGroup(const MString& name) override {
    m_path.Enter(name);
    return true;
  }
  bool EndGroup() override { return m_path.Leave(); }
  bool WriteSubDocument(const MString&, const MString&) override { return false; }

  // The index of the value at path in write order, or -1.
  int IndexOf(const TPath& path) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].first == path) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  bool Put(const MString& tag, char type, double v) {
    values.emplace_back(m_path.Of(tag), TaggedValue{type, v});
    return true;
  }
  TaggedPath m_path;
};

class MemoryTaggedReader : public IInFilerTagged {
 public:
  // Copies the values, so later changes to the writer do not reach the reader. If a path was
  // written twice, the map keeps the first value.
  explicit MemoryTaggedReader(const MemoryTaggedWriter& written)
      : values(written.values.begin(), written.values.end()) {}

  std::map<TPath, TaggedValue> values;

  bool ReadString(const MString&, MString* value, const MString& d) override {
    *value = d;
    return false;
  }
  bool ReadChar(const MString&, char* value, char d) override {
    *value = d;
    return false;
  }
  bool ReadDouble(const MString& tag, double* value, double d) override {
    return Get(tag, 'd', value, d);
  }
  bool ReadFloat(const MString& tag, float* value, float d) override {
    return Get(tag, 'd', value, d);
  }
  bool ReadBool(const MString& tag, bool* value, bool d) override {
    double v = 0;
    const bool ok = Get(tag, 'b', &v, d ? 1.0 : 0.0);
    *value = v != 0.0;
    return ok;
  }
  bool ReadByte(const MString& tag, BYTE* value, BYTE d) override { return Get(tag, 'u', value, d); }
  bool ReadUShort(const MString& tag, USHORT* value, USHORT d) override {
    return Get(tag, 'u', value, d);
  }
  bool ReadShort(const MString& tag, SHORT* value, SHORT d) override {
    return Get(tag, 'i', value, d);
  }
  bool ReadULong(const MString& tag, ULONG* value, ULONG d) override {
    return Get(tag, 'u', value, d);
  }
  bool ReadLong(const MString& tag, LONG* value, LONG d) override { return Get(tag, 'i', value, d); }
  // A group exists when some value lies under it.
  bool BeginGroup(const MString& name) override {
    // The group is tried on a copy of the path. When it does not exist, the position stays where
    // it was and there is no group to end.
    TaggedPath probe = m_path;
    probe.Enter(name);
    // The map is sorted, so paths beginning with the prefix directly follow the place where the
    // prefix itself would be. Checking one entry is enough: for "A/" with only "AB" stored, the
    // search finds "AB", whose start differs, and the group does not exist. A group written
    // without values is not found either.
    const auto it = values.lower_bound(probe.Prefix());
    if (it == values.end() || it->first.compare(0, probe.Prefix().size(), probe.Prefix()) != 0) {
      return false;
    }
    m_path = probe;
    return true;
  }
  bool EndGroup() override { return m_path.Leave(); }
  bool ReadSubDocument(const MString&, MString*) override { return false; }

 private:
  template <class V, class D>
  bool Get(const MString& tag, char type, V* value, D d) {
    *value = static_cast<V>(d);
    const auto it = values.find(m_path.Of(tag));
    // The default is already in *value at this point, so a caller gets a defined value both for an
    // absent path and for a value of another type.
    if (it == values.end() || it->second.type != type) return false;
    *value = static_cast<V>(it->second.value);
    return true;
  }
  TaggedPath m_path;
};

inline TPath Path(const TCHAR* text) { return TPath(text); }

}  // namespace images_test
