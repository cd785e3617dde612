/*
 * Tests class membership by walking the base records, and gives MDynObject's do-nothing defaults.
 */
#include "framework/core/mdynobject.h"

bool MDynClass::IsKindOf(const MDynClass& other) const {
  const MString name = other.GetName();
  for (const MDynClass* record = this; record != nullptr; record = record->GetBase()) {
    // Names are compared, not addresses.
    if (record->GetName() == name) return true;
  }
  return false;
}

void MDynObject::Hook(void*) {}

MDynObject* MDynObject::Clone() const { return nullptr; }

MDynObject* MDynObject::CreateNew() const { return nullptr; }
