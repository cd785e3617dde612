// MDynObject, the root of the framework's dynamic objects, and MDynClass, the static record of
// a class (its name and its base's record) through which callers test an object's class.
#pragma once

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"

class MDynClass {
 public:
  constexpr MDynClass(const TCHAR* name, const MDynClass* base) : m_name(name), m_base(base) {}

  MString GetName() const { return MString(m_name); }
  const MDynClass* GetBase() const { return m_base; }
  // True when this record or one of its bases has the name of other's record.
  bool IsKindOf(const MDynClass& other) const;

 private:
  const TCHAR* m_name;
  const MDynClass* m_base;
};

class MDynObject {
 public:
  static constexpr MDynClass kDynClass{_T("MDynObject"), nullptr};

  MDynObject() = default;
  MDynObject(const MDynObject&) = default;
  MDynObject& operator=(const MDynObject&) = default;
  virtual ~MDynObject() = default;

  virtual const MDynClass& GetDynClass() const = 0;
  // Does nothing in every class of the framework.
  virtual void Hook(void* argument);
  // A new heap copy; null here and when storage runs out.
  virtual MDynObject* Clone() const;
  // A new default-constructed object of the same class; null here and when storage runs out.
  virtual MDynObject* CreateNew() const;

  // 1 in a new object, carried along by copies.
  int GetRefCount() const { return m_refCount; }

  bool IsKindOf(const MDynClass& type) const { return GetDynClass().IsKindOf(type); }

 private:
  int m_refCount = 1;
};
