/*
 * Answers an interface request by scanning the object's COM map in order, so the first entry with
 * a matching IID wins.
 */
#include "platform/com/objectroot.h"

namespace platform {

HRESULT InternalQueryInterface(void* object, const ComMapEntry* entries, REFIID riid,
                               void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!entries[0].iid) return E_NOINTERFACE;
  for (const ComMapEntry* e = entries; e->iid; ++e) {
    if (*e->iid == riid) {
      *ppv = e->cast(object);
      break;
    }
  }
  // Needed only when no entry lists IUnknown itself.
  if (!*ppv && riid == IID_IUnknown) *ppv = entries[0].cast(object);
  if (!*ppv) return E_NOINTERFACE;
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

}  // namespace platform
