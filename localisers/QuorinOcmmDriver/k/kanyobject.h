// KAnyObject, the root of the optical-CMM link's persistent and transmittable classes (settings
// documents, probe models, messages), with its class records and the process-wide class
// registry. Every registered class has one static record (name, id, prototype, parent) and
// answers its id and name from it; the registry maps class ids 0 to 14999 to records, holds at
// most 600 of them, keeps the first registration of an id and is filled while the program
// starts (K_REGISTER_CLASS), before any lookup. Lookups take no lock.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kclassids.h"

class KAnyObject;
class KArchive;

struct KClassInfo {
  const char* name;
  std::int16_t classId;
  const KAnyObject* prototype;  // the one static instance of the class
  const KClassInfo* parent;     // the direct base's record; none for KAnyObject
};

// The members every registered class declares: its record, the class-information operations
// and the default-instance factory. K_REGISTER_CLASS defines the record.
#define K_DECLARE_CLASS(Class)                                             \
 public:                                                                   \
  static const KClassInfo s_classInfo;                                     \
  std::int16_t GetClassId() const override { return s_classInfo.classId; } \
  const char* GetClassName() const override { return s_classInfo.name; }   \
  KAnyObject* NewInstance() const override { return new (std::nothrow) Class(); }

class KAnyObject {
 public:
  static const KClassInfo s_classInfo;

  KAnyObject() = default;
  // A copy starts with no observers, the changed flag 0 and archive reference 0; assignment
  // keeps the object's own.
  KAnyObject(const KAnyObject&) {}
  KAnyObject& operator=(const KAnyObject&) { return *this; }
  virtual ~KAnyObject() = default;

  // Observers are not owned; duplicates are allowed and kept in the order added.
  virtual void AddObserver(KAnyObject* observer);
  virtual void RemoveObserversOfClass(std::int16_t classId);
  virtual void RemoveObserver(KAnyObject* observer);
  // Calls Update of each observer in order with this object. The first non-zero result
  // appends 1001 to the calling thread's error tree and answers 1001, the changed flag and the
  // observers after it untouched; otherwise the flag is cleared and 0 returned.
  virtual int Notify();
  virtual int IsChanged() const { return m_changed; }
  virtual void SetChanged(int changed) { m_changed = changed; }
  virtual bool HasObserverOfClass(std::int16_t classId) const;
  // Removes every observer whose class is classId or derives from it.
  virtual void RemoveObserversOfKind(std::int16_t classId);
  // The observer's side of Notify; 0: handled.
  virtual int Update(KAnyObject* sender);
  virtual std::int16_t GetClassId() const { return s_classInfo.classId; }
  virtual const char* GetClassName() const { return s_classInfo.name; }
  // A new default instance of the object's own class, owned by the caller; null when memory
  // runs out.
  virtual KAnyObject* NewInstance() const { return new (std::nothrow) KAnyObject(); }
  // Copies the class's own contents from other, of the same class; the base copies nothing.
  virtual void CopyFrom(const KAnyObject& other);
  // The object's contents from and to an archive; 0 or a K error code. The base reads and
  // writes nothing.
  virtual int ReadObject(KArchive& archive);
  virtual int WriteObject(KArchive& archive);

  // The number the XML archive gives the object when it writes it; 0 after construction.
  int GetArchiveReference() const { return m_archiveReference; }
  void SetArchiveReference(int reference) { m_archiveReference = reference; }

  // The registry. RegisterClass enters record under classId unless the id is taken or outside
  // 0 to 14999, or 600 classes are registered; the result only lets a static variable be
  // initialised by it.
  static int RegisterClass(std::int16_t classId, const KClassInfo* record);
  // The record under classId, or null.
  static const KClassInfo* GetClassInfo(std::int16_t classId);
  // A new default instance of the class registered under classId (owned by the caller); null
  // for an id above 14998 or not registered.
  static KAnyObject* CreateObject(std::int16_t classId);
  // Whether the class registered under classId is baseId or derives from it (along the
  // parents up to KAnyObject); false for an id that is not registered.
  static bool IsKindOf(std::int16_t classId, std::int16_t baseId);
  // A new object of object's class filled by CopyFrom; null when the class is not registered.
  static KAnyObject* Clone(const KAnyObject& object);
  static int GetRegisteredCount();

 private:
  int m_changed = 0;
  std::vector<KAnyObject*> m_observers;
  int m_archiveReference = 0;
};

// Defines Class's record and registers Class under id with Parent as its direct base, with a
// prototype built by its default constructor; for the file that implements Class.
#define K_REGISTER_CLASS(Class, Parent, id)                                                   \
  namespace {                                                                                 \
  const Class s_prototype##Class{};                                                           \
  }                                                                                           \
  const KClassInfo Class::s_classInfo{#Class, id, &s_prototype##Class, &Parent::s_classInfo}; \
  [[maybe_unused]] static const int s_registered##Class =                                     \
      KAnyObject::RegisterClass(id, &Class::s_classInfo)
