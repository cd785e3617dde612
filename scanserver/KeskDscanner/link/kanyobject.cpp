// The object root, the class records and the class registry.
#include "scanserver/KeskDscanner/link/kanyobject.h"

#include <algorithm>
#include <memory>
#include <string>

#include "framework/k/kclasstable.h"
#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

// At most 599 classes.
using ClassTable = KClassTable<KClassInfo, 599>;

struct Registry {
  ClassTable table;
  std::vector<std::unique_ptr<KAnyObject>> prototypes;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // lives to process exit with its prototypes
  return *registry;
}

// Goes to TheRegistry directly, not Registered, because it also runs while Registered is still
// filling the table.
void Enter(KClassInfo* record, int classId) { TheRegistry().table.Enter(classId, record); }

// The link's classes, registered on first use of the registry.
Registry& Registered() {
  // The static is initialised once, even with several threads calling. Registration must not call
  // Registered again, which would re-enter this unfinished initialisation.
  static Registry& registry = [] () -> Registry& {
    KRegisterLinkClasses();
    return TheRegistry();
  }();
  return registry;
}

}  // namespace

// Called by the class table for each of its rows, before the registry is consulted.
void KEnterLinkClass(KClassInfo* record, KAnyObject* prototype) {
  // The registry takes ownership here. The prototype is kept even if the table ignores the record
  // for a taken id, so record->prototype stays valid.
  TheRegistry().prototypes.emplace_back(prototype);
  record->prototype = prototype;
  Enter(record, record->id);
}

// The null parent ends the walk in KClassInfo::IsKindOf.
KClassInfo KAnyObject::s_classInfo{"KAnyObject", 10, nullptr, nullptr};

// A class counts as its own kind. From 160 the walk goes 160, 150, 10, so baseId 150 answers true,
// while 151 runs on to 10 and answers false.
bool KClassInfo::IsKindOf(int baseId) const {
  const KClassInfo* record = this;
  while (record->id != baseId && record->id != 10 && record->parent) record = record->parent;
  return record->id == baseId;
}

void KAnyObject::AttachObserver(KAnyObject* observer) { m_observers.push_back(observer); }

int KAnyObject::DetachObserversOfClass(int classId) {
  // Matches the exact class id only; DetachObserversOfKind also removes observers of derived
  // classes.
  std::erase_if(m_observers, [&](KAnyObject* o) { return o->GetClassId() == classId; });
  return 0;
}

void KAnyObject::DetachObserver(KAnyObject* observer) { std::erase(m_observers, observer); }

int KAnyObject::Notify() {
  // Update must not attach or detach observers on this object, since that would invalidate the
  // loop's iterators.
  for (KAnyObject* observer : m_observers) {
    if (observer->Update(this) != 0) {
      KErrorHandler::GetForCurrentThread()->SetError(
          1001, std::string(GetClassName()) + "->Notify(): Error (KANYOBJECT_ERROR_NOTIFY)");
      return 1001;
    }
  }
  SetChanged(0);
  return 0;
}

KAnyObject* KAnyObject::SetChanged(int changed) {
  m_changed = changed;
  return this;
}

int KAnyObject::HasObserverOfClass(int classId) const {
  return std::any_of(m_observers.begin(), m_observers.end(),
                     [&](KAnyObject* o) { return o->GetClassId() == classId; })
             ? 1
             : 0;
}

void KAnyObject::DetachObserversOfKind(int classId) {
  std::erase_if(m_observers, [&](KAnyObject* o) { return IsKindOf(*o, classId); });
}

int KAnyObject::Update(KAnyObject*) { return 0; }

// Copies nothing, so Clone yields a plain default instance for a class that does not override
// this.
void KAnyObject::CopyFrom(const KAnyObject&) {}

int KAnyObject::ReadObject(KArchive*) { return 0; }

int KAnyObject::WriteObject(KArchive*) const { return 0; }

void KAnyObject::RegisterClass(KClassInfo* record, int classId) {
  // Puts the link's own classes in first, so a later registration cannot take one of their ids.
  Registered();
  Enter(record, classId);
}

const KClassInfo* KAnyObject::FindClass(int classId) { return Registered().table.Find(classId); }

KAnyObject* KAnyObject::CreateObject(int classId) {
  if (classId < 0 || classId > ClassTable::kIdCount - 2) return nullptr;
  const KClassInfo* record = FindClass(classId);
  // The prototype's virtual CreateInstance picks the concrete type; the caller owns the result.
  return record && record->prototype ? record->prototype->CreateInstance() : nullptr;
}

bool KAnyObject::IsKindOf(int classId, int baseId) {
  const KClassInfo* record = FindClass(classId);
  return record && record->IsKindOf(baseId);
}

bool KAnyObject::IsKindOf(const KAnyObject& object, int baseId) {
  return IsKindOf(object.GetClassId(), baseId);
}

KAnyObject* KAnyObject::Clone(const KAnyObject& object) {
  KAnyObject* copy = CreateObject(object.GetClassId());
  if (copy) copy->CopyFrom(object);
  return copy;
}

int KAnyObject::GetRegisteredCount() { return Registered().table.GetCount(); }
