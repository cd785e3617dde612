// The object root, the class records and the class registry.
#include "scanserver/KeskDscanner/link/kanyobject.h"

#include <algorithm>
#include <memory>
#include <string>

#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

constexpr int kIndexSize = 15000;
constexpr int kPlaces = 600;
constexpr std::uint16_t kUnused = kPlaces;

struct Registry {
  std::uint16_t index[kIndexSize];
  KClassInfo* places[kPlaces] = {};
  int count = 0;
  std::vector<std::unique_ptr<KAnyObject>> prototypes;

  Registry() { std::fill(std::begin(index), std::end(index), kUnused); }
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // lives to process exit with its prototypes
  return *registry;
}

void Enter(KClassInfo* record, int classId) {
  Registry& r = TheRegistry();
  if (classId < 0 || classId >= kIndexSize) return;
  if (r.count >= kPlaces - 1 || r.index[classId] != kUnused) return;
  r.index[classId] = static_cast<std::uint16_t>(r.count);
  r.places[r.count++] = record;
}

// The link's classes, registered on first use of the registry.
Registry& Registered() {
  static Registry& registry = [] () -> Registry& {
    KRegisterLinkClasses();
    return TheRegistry();
  }();
  return registry;
}

}  // namespace

// Called by the class table for each of its rows, before the registry is consulted.
void KEnterLinkClass(KClassInfo* record, KAnyObject* prototype) {
  TheRegistry().prototypes.emplace_back(prototype);
  record->prototype = prototype;
  Enter(record, record->id);
}

KClassInfo KAnyObject::s_classInfo{"KAnyObject", 10, nullptr, nullptr};

bool KClassInfo::IsKindOf(int baseId) const {
  const KClassInfo* record = this;
  while (record->id != baseId && record->id != 10 && record->parent) record = record->parent;
  return record->id == baseId;
}

void KAnyObject::AttachObserver(KAnyObject* observer) { m_observers.push_back(observer); }

int KAnyObject::DetachObserversOfClass(int classId) {
  std::erase_if(m_observers, [&](KAnyObject* o) { return o->GetClassId() == classId; });
  return 0;
}

void KAnyObject::DetachObserver(KAnyObject* observer) { std::erase(m_observers, observer); }

int KAnyObject::Notify() {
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

void KAnyObject::CopyFrom(const KAnyObject&) {}

int KAnyObject::ReadObject(KArchive*) { return 0; }

int KAnyObject::WriteObject(KArchive*) const { return 0; }

void KAnyObject::RegisterClass(KClassInfo* record, int classId) {
  Registered();
  Enter(record, classId);
}

const KClassInfo* KAnyObject::FindClass(int classId) {
  Registry& r = Registered();
  if (classId < 0 || classId >= kIndexSize || r.index[classId] == kUnused) return nullptr;
  return r.places[r.index[classId]];
}

KAnyObject* KAnyObject::CreateObject(int classId) {
  if (classId < 0 || classId > kIndexSize - 2) return nullptr;
  const KClassInfo* record = FindClass(classId);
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

int KAnyObject::GetRegisteredCount() { return Registered().count; }
