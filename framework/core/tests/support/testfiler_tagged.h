// An in-memory tagged writer and reader for tests, shaped like the tagged XML filers: values
// are elements with a type, groups are elements without one. The reader takes values strictly
// in order within a group, finds groups by searching forward, and starts inside the root
// element, which sits in a document level of its own (so one EndGroup more than the groups
// opened still succeeds, as leaving the root does).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

struct TestTaggedNode {
  MString name;
  std::string type;  // empty for a group
  MString value;
  std::vector<std::unique_ptr<TestTaggedNode>> children;
};

class TestOutFilerTagged : public IOutFilerTagged {
 public:
  TestOutFilerTagged();
  const TestTaggedNode& Root() const { return m_root; }
  // Writes fail after this many more values and groups (no limit by default).
  void SetWriteLimit(int limit) { m_limit = limit; }

  bool WriteChar(const MString& tag, char value) override;
  bool WriteString(const MString& tag, const MString& text) override;
  bool WriteDouble(const MString& tag, double value) override;
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, BYTE value) override;
  bool WriteUShort(const MString& tag, USHORT value) override;
  bool WriteShort(const MString& tag, SHORT value) override;
  bool WriteULong(const MString& tag, ULONG value) override;
  bool WriteLong(const MString& tag, LONG value) override;
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool WriteSubDocument(const MString& tag, const MString& text) override;

 private:
  TestTaggedNode* Add(const MString& tag, const char* type, const MString& value);

  TestTaggedNode m_root;
  std::vector<TestTaggedNode*> m_open;
  int m_limit = -1;
};

class TestInFilerTagged : public IInFilerTagged {
 public:
  explicit TestInFilerTagged(const TestTaggedNode& root);

  bool ReadString(const MString& tag, MString* value, const MString& deflt) override;
  bool ReadChar(const MString& tag, char* value, char deflt) override;
  bool ReadDouble(const MString& tag, double* value, double deflt) override;
  bool ReadFloat(const MString& tag, float* value, float deflt) override;
  bool ReadBool(const MString& tag, bool* value, bool deflt) override;
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) override;
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) override;
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) override;
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) override;
  bool ReadLong(const MString& tag, LONG* value, LONG deflt) override;
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool ReadSubDocument(const MString& tag, MString* text) override;

 private:
  struct Level {
    const TestTaggedNode* group;
    std::size_t next;
  };
  // The next element when it is a value of tag and type; it is then consumed.
  const TestTaggedNode* Take(const MString& tag, const char* type);
  template <class T>
  bool ReadInteger(const MString& tag, const char* type, T* value, T deflt);

  TestTaggedNode m_document;
  std::vector<Level> m_levels;
};
