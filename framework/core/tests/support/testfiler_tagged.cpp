/*
 * Turns typed values into a tree of named text nodes and reads them back from such a tree. The
 * Write methods for values and groups go through Add, which appends a node to the innermost open
 * group and applies the write limit. The reader works on its own copy of the tree and keeps a
 * stack of levels, where a level remembers which child comes next. Value reads go through Take,
 * which moves on only when both tag and type match, so reads must follow the order of the writes.
 */
#include "framework/core/tests/support/testfiler_tagged.h"

#include "framework/core/mlocale.h"
#include "framework/core/strfuncs.h"

TestOutFilerTagged::TestOutFilerTagged() { m_open.push_back(&m_root); }

TestTaggedNode* TestOutFilerTagged::Add(const MString& tag, const char* type, const MString& value) {
  // A negative limit means no limit and is never counted down. With a limit of 2 the counter goes
  // 2, 1, 0, and the third call returns null before touching the tree.
  if (m_limit == 0) return nullptr;
  if (m_limit > 0) --m_limit;
  auto node = std::make_unique<TestTaggedNode>();
  node->name = tag;
  node->type = type;
  node->value = value;
  // The pointer is taken before the move empties node. It stays valid while the children vector
  // grows, because the node itself lives on the heap; m_open relies on this.
  TestTaggedNode* added = node.get();
  m_open.back()->children.push_back(std::move(node));
  return added;
}

bool TestOutFilerTagged::WriteChar(const MString& tag, char value) {
  // The character is stored as its number, so 'A' becomes "65", which ReadChar parses back in base
  // 10.
  return Add(tag, "char", m_locale.Format(_T("%d"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteString(const MString& tag, const MString& text) {
  return Add(tag, "string", text) != nullptr;
}
bool TestOutFilerTagged::WriteDouble(const MString& tag, double value) {
  // 17 significant digits bring any finite double back exactly; for a float, 9 are enough.
  return Add(tag, "float", m_locale.Format(_T("%.17g"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteFloat(const MString& tag, float value) {
  return Add(tag, "float", m_locale.Format(_T("%.9g"), static_cast<double>(value))) != nullptr;
}
bool TestOutFilerTagged::WriteBool(const MString& tag, bool value) {
  return Add(tag, "bool", value ? _T("1") : _T("0")) != nullptr;
}
bool TestOutFilerTagged::WriteByte(const MString& tag, BYTE value) {
  return Add(tag, "byte", m_locale.Format(_T("%u"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteUShort(const MString& tag, USHORT value) {
  return Add(tag, "uint", m_locale.Format(_T("%u"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteShort(const MString& tag, SHORT value) {
  return Add(tag, "int", m_locale.Format(_T("%d"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteULong(const MString& tag, ULONG value) {
  return Add(tag, "uint", m_locale.Format(_T("%lu"), value)) != nullptr;
}
bool TestOutFilerTagged::WriteLong(const MString& tag, LONG value) {
  return Add(tag, "int", m_locale.Format(_T("%ld"), value)) != nullptr;
}
bool TestOutFilerTagged::BeginGroup(const MString& name) {
  // The empty type marks a group and keeps value reads from taking it. A group uses up one unit of
  // the write limit, like a value.
  TestTaggedNode* group = Add(name, "", MString());
  if (group == nullptr) return false;
  m_open.push_back(group);
  return true;
}
bool TestOutFilerTagged::EndGroup() {
  // The root stays on the stack, so Add can rely on m_open.back().
  if (m_open.size() <= 1) return false;
  m_open.pop_back();
  return true;
}
bool TestOutFilerTagged::WriteSubDocument(const MString&, const MString&) { return false; }

namespace {

// A deep copy, so that the reader does not depend on the writer's lifetime.
std::unique_ptr<TestTaggedNode> CopyNode(const TestTaggedNode& node) {
  auto copy = std::make_unique<TestTaggedNode>();
  copy->name = node.name;
  copy->type = node.type;
  copy->value = node.value;
  for (const auto& child : node.children) copy->children.push_back(CopyNode(*child));
  return copy;
}

}  // namespace

TestInFilerTagged::TestInFilerTagged(const TestTaggedNode& root) {
  m_document.children.push_back(CopyNode(root));
  // The position starts at 1 because the root, the document's single child, is already entered by
  // the next line. After the root is left, nothing remains to be read at this level.
  m_levels.push_back({&m_document, 1});
  m_levels.push_back({m_document.children[0].get(), 0});
}

const TestTaggedNode* TestInFilerTagged::Take(const MString& tag, const char* type) {
  Level& level = m_levels.back();
  if (level.next >= level.group->children.size()) return nullptr;
  const TestTaggedNode* node = level.group->children[level.next].get();
  // A mismatch does not move the position, so the caller can try the same element again with
  // another tag or type.
  if (!(node->name == tag) || node->type != type) return nullptr;
  ++level.next;
  return node;
}

template <class T>
bool TestInFilerTagged::ReadInteger(const MString& tag, const char* type, T* value, T deflt) {
  *value = deflt;
  const TestTaggedNode* node = Take(tag, type);
  // An element with empty text fails too, but Take has already consumed it; the default stays in
  // *value.
  if (node == nullptr || node->value.GetLength() == 0) return false;
  *value = static_cast<T>(StrToLong(node->value, nullptr, 10));
  return true;
}

bool TestInFilerTagged::ReadString(const MString& tag, MString* value, const MString& deflt) {
  *value = deflt;
  const TestTaggedNode* node = Take(tag, "string");
  if (node == nullptr) return false;
  *value = node->value;
  return true;
}
bool TestInFilerTagged::ReadChar(const MString& tag, char* value, char deflt) {
  return ReadInteger(tag, "char", value, deflt);
}
bool TestInFilerTagged::ReadDouble(const MString& tag, double* value, double deflt) {
  *value = deflt;
  const TestTaggedNode* node = Take(tag, "float");
  return node != nullptr && m_locale.StringToDouble(node->value, value);
}
bool TestInFilerTagged::ReadFloat(const MString& tag, float* value, float deflt) {
  // WriteFloat and WriteDouble both store type "float", so the double reader serves here. After a
  // failure the default is stored, whatever x then holds.
  double x = deflt;
  const bool ok = ReadDouble(tag, &x, deflt);
  *value = ok ? static_cast<float>(x) : deflt;
  return ok;
}
bool TestInFilerTagged::ReadBool(const MString& tag, bool* value, bool deflt) {
  // Reading into a LONG lets any nonzero number count as true.
  LONG x = 0;
  const bool ok = ReadInteger(tag, "bool", &x, static_cast<LONG>(deflt));
  *value = ok ? x != 0 : deflt;
  return ok;
}
bool TestInFilerTagged::ReadByte(const MString& tag, BYTE* value, BYTE deflt) {
  return ReadInteger(tag, "byte", value, deflt);
}
bool TestInFilerTagged::ReadUShort(const MString& tag, USHORT* value, USHORT deflt) {
  return ReadInteger(tag, "uint", value, deflt);
}
bool TestInFilerTagged::ReadShort(const MString& tag, SHORT* value, SHORT deflt) {
  return ReadInteger(tag, "int", value, deflt);
}
bool TestInFilerTagged::ReadULong(const MString& tag, ULONG* value, ULONG deflt) {
  return ReadInteger(tag, "uint", value, deflt);
}
bool TestInFilerTagged::ReadLong(const MString& tag, LONG* value, LONG deflt) {
  return ReadInteger(tag, "int", value, deflt);
}

bool TestInFilerTagged::BeginGroup(const MString& name) {
  Level& level = m_levels.back();
  // The search passes over values and other groups. With the position at 0 and the group at index
  // 2, the position becomes 3 and the two skipped elements can no longer be read. A failed search
  // leaves the position alone.
  for (std::size_t i = level.next; i < level.group->children.size(); ++i) {
    const TestTaggedNode* node = level.group->children[i].get();
    if (node->name == name && node->type.empty()) {
      // This must come before push_back, which may reallocate m_levels and leave the reference
      // level dangling.
      level.next = i + 1;
      m_levels.push_back({node, 0});
      return true;
    }
  }
  return false;
}

bool TestInFilerTagged::EndGroup() {
  if (m_levels.size() <= 1) return false;
  // Unread children of the group are dropped. The parent goes on behind the group, because
  // BeginGroup has already moved its position.
  m_levels.pop_back();
  return true;
}

bool TestInFilerTagged::ReadSubDocument(const MString&, MString*) { return false; }
