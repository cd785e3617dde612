// KAnyObject, the root of the link's object classes, with its class records and the
// process-wide class registry. Every class has one static record (name, id, parent in the
// class tree, root) and answers its id and name from it; the registry maps class ids 0 to
// 14999 to records, takes at most 599 classes, and keeps the first registration of an id.
// The link's own classes are all registered before the registry is first consulted.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

class KAnyObject;
class KArchive;

struct KClassInfo {
  constexpr KClassInfo(const char* className, std::uint16_t classId, const KClassInfo* parentRecord,
                       const KClassInfo* rootRecord)
      : name(className), id(classId), parent(parentRecord), root(rootRecord) {}

  // Walks from this record towards the root (id 10): true when it meets baseId on the way.
  bool IsKindOf(int baseId) const;

  const char* name;
  std::uint16_t id;
  const KClassInfo* parent;
  const KClassInfo* root;
  const KAnyObject* prototype = nullptr;  // set when the class is registered
};

// The members every concrete class of the link declares: its record, the record accessor and
// the default-instance factory. The record itself is defined in the class table.
#define K_CLASS(Class)                                                                  \
 public:                                                                                \
  static KClassInfo s_classInfo;                                                        \
  const KClassInfo& GetClassInfo() const override { return s_classInfo; }               \
  KAnyObject* CreateInstance() const override { return new (std::nothrow) Class(); }

class KAnyObject {
 public:
  static KClassInfo s_classInfo;

  KAnyObject() = default;
  KAnyObject(const KAnyObject&) = delete;
  KAnyObject& operator=(const KAnyObject&) = delete;
  virtual ~KAnyObject() = default;

  // Observers (not owned; duplicates allowed).
  virtual void AttachObserver(KAnyObject* observer);
  virtual int DetachObserversOfClass(int classId);
  virtual void DetachObserver(KAnyObject* observer);
  // Calls Update of each observer in order; the first non-zero result appends 1001 to the
  // calling thread's error tree and answers 1001 with the changed flag kept; otherwise the
  // flag is cleared and 0 returned.
  virtual int Notify();
  virtual int IsChanged() const { return m_changed; }
  virtual KAnyObject* SetChanged(int changed);
  virtual int HasObserverOfClass(int classId) const;
  virtual void DetachObserversOfKind(int classId);
  virtual int Update(KAnyObject* notifier);

  virtual const KClassInfo& GetClassInfo() const { return s_classInfo; }
  std::uint16_t GetClassId() const { return GetClassInfo().id; }
  const char* GetClassName() const { return GetClassInfo().name; }
  // A new default instance of the object's own class (owned by the caller); null when memory
  // runs out.
  virtual KAnyObject* CreateInstance() const { return new (std::nothrow) KAnyObject(); }
  virtual void CopyFrom(const KAnyObject& other);
  virtual int ReservedQuery() { return 0; }
  virtual int ReadObject(KArchive* archive);
  virtual int WriteObject(KArchive* archive) const;

  // The registry. RegisterClass ignores an id already taken and any class beyond the 599th.
  static void RegisterClass(KClassInfo* record, int classId);
  // A new default instance of the class registered under classId; null for an id outside 0 to
  // 14998 or not registered.
  static KAnyObject* CreateObject(int classId);
  // Whether the class registered under classId derives from baseId; false for an id outside
  // 0 to 14999 or not registered.
  static bool IsKindOf(int classId, int baseId);
  static bool IsKindOf(const KAnyObject& object, int baseId);
  // A new instance of object's class, with CopyFrom the object.
  static KAnyObject* Clone(const KAnyObject& object);
  // The record registered under classId, or null.
  static const KClassInfo* FindClass(int classId);
  static int GetRegisteredCount();

 private:
  std::vector<KAnyObject*> m_observers;
  int m_changed = 0;
};

// Registers the link's classes (its one class table); called once, before the registry is
// first consulted.
void KRegisterLinkClasses();
