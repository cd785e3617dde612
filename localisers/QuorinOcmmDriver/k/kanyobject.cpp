// The object root, its observers and the class registry.
#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

#include <algorithm>
#include <string>

#include "framework/k/kclasstable.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kclassids.h"

namespace {

using Registry = KClassTable<const KClassInfo, 600>;

// Keeps the class registry and the root object's default behaviour. The registry is a local
// static, built on first use, so registrations run by static initialisers in any source file find
// it ready. CreateObject, IsKindOf and Clone all start from the record found under a class id;
// creation goes through the record's prototype and kinship through its parent links.
Registry& TheRegistry() {
  static Registry registry;  // filled during start-up, read-only afterwards
  return registry;
}

constexpr int kNotify = 1001;

const KAnyObject s_prototypeKAnyObject{};

}  // namespace

const KClassInfo KAnyObject::s_classInfo{"KAnyObject", kClassKAnyObject, &s_prototypeKAnyObject,
                                         nullptr};
[[maybe_unused]] static const int s_registeredKAnyObject =
    KAnyObject::RegisterClass(kClassKAnyObject, &KAnyObject::s_classInfo);

void KAnyObject::AddObserver(KAnyObject* observer) { m_observers.push_back(observer); }

void KAnyObject::RemoveObserversOfClass(std::int16_t classId) {
  // Only the exact class matches; observers of derived classes stay, unlike in
  // RemoveObserversOfKind.
  std::erase_if(m_observers, [&](KAnyObject* o) { return o->GetClassId() == classId; });
}

// Removes every entry for this observer, so one call undoes repeated additions.
void KAnyObject::RemoveObserver(KAnyObject* observer) { std::erase(m_observers, observer); }

int KAnyObject::Notify() {
  // The loop walks the live list, so an Update must not add or remove observers of the sender.
  for (KAnyObject* observer : m_observers) {
    if (observer->Update(this) != 0) return K_CASCADE_ERROR(kNotify, this);
  }
  SetChanged(0);
  return 0;
}

bool KAnyObject::HasObserverOfClass(std::int16_t classId) const {
  return std::any_of(m_observers.begin(), m_observers.end(),
                     [&](KAnyObject* o) { return o->GetClassId() == classId; });
}

void KAnyObject::RemoveObserversOfKind(std::int16_t classId) {
  // An observer whose own class is not registered is kept, because IsKindOf answers false for it.
  std::erase_if(m_observers, [&](KAnyObject* o) { return IsKindOf(o->GetClassId(), classId); });
}

int KAnyObject::Update(KAnyObject*) { return 0; }

void KAnyObject::CopyFrom(const KAnyObject&) {}

int KAnyObject::ReadObject(KArchive&) { return 0; }

int KAnyObject::WriteObject(KArchive&) { return 0; }

int KAnyObject::RegisterClass(std::int16_t classId, const KClassInfo* record) {
  return TheRegistry().Enter(classId, record) ? 1 : 0;
}

const KClassInfo* KAnyObject::GetClassInfo(std::int16_t classId) {
  return TheRegistry().Find(classId);
}

KAnyObject* KAnyObject::CreateObject(std::int16_t classId) {
  if (classId > Registry::kIdCount - 2) return nullptr;
  const KClassInfo* record = GetClassInfo(classId);
  // NewInstance is virtual, so the prototype yields an object of its own class.
  return record ? record->prototype->NewInstance() : nullptr;
}

bool KAnyObject::IsKindOf(std::int16_t classId, std::int16_t baseId) {
  const KClassInfo* record = GetClassInfo(classId);
  if (!record) return false;
  // The climb stops at a match, at the root or where no parent is left, and the comparison after
  // it decides. A class directly under KAnyObject takes no step to match itself and one to match
  // the root.
  while (record->classId != baseId && record->classId != s_classInfo.classId && record->parent) {
    record = record->parent;
  }
  return record->classId == baseId;
}

KAnyObject* KAnyObject::Clone(const KAnyObject& object) {
  KAnyObject* copy = CreateObject(object.GetClassId());
  // A class that does not override CopyFrom clones to a default instance, as the base copies
  // nothing.
  if (copy) copy->CopyFrom(object);
  return copy;
}

int KAnyObject::GetRegisteredCount() { return TheRegistry().GetCount(); }
