/*
 * Builds a small reference-counted tree: a coclass node that owns a node for its default interface
 * and, if asked for, one for its source interface. A caller reads cImplTypes through GetTypeAttr,
 * turns an index into a handle with GetRefTypeOfImplType and the handle into a child node with
 * GetRefTypeInfo. The children are attached before the coclass is handed out and stay fixed from
 * then on, so only the reference count has to be atomic.
 */
#include "platform/oleaut/typeinfo.h"

#include <atomic>
#include <new>
#include <vector>

#include "platform/types/hresult.h"

namespace {

class TypeInfo final : public ITypeInfo {
 public:
  struct Implemented {
    TypeInfo* info;  // owns a reference
    INT flags;
  };

  TypeInfo(const GUID& guid, TYPEKIND kind) : m_attr{} {
    m_attr.guid = guid;
    m_attr.typekind = kind;
    m_attr.memidConstructor = DISPID_UNKNOWN;
    m_attr.memidDestructor = DISPID_UNKNOWN;
  }

  // Takes the reference of info.
  bool Implement(TypeInfo* info, INT flags) {
    try {
      m_implemented.push_back({info, flags});
    } catch (const std::bad_alloc&) {
      // The reference was passed in, so it is dropped here too; on either result the caller has
      // nothing left to release.
      info->Release();
      return false;
    }
    // GetTypeAttr copies m_attr without looking at the vector, so the count has to follow each
    // insertion.
    m_attr.cImplTypes = static_cast<WORD>(m_implemented.size());
    return true;
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *object = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    // The count is kept in a local because m_references is gone once the object has deleted
    // itself.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetTypeAttr(TYPEATTR** typeAttr) override {
    if (typeAttr == nullptr) return E_INVALIDARG;
    *typeAttr = new (std::nothrow) TYPEATTR(m_attr);
    return *typeAttr ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseTypeAttr(TYPEATTR* typeAttr) override { delete typeAttr; }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* refType) override {
    if (refType == nullptr) return E_INVALIDARG;
    if (index >= m_implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *refType = index;  // a handle is the implemented type's index
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* implTypeFlags) override {
    if (implTypeFlags == nullptr) return E_INVALIDARG;
    if (index >= m_implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *implTypeFlags = m_implemented[index].flags;
    return S_OK;
  }
  HRESULT GetRefTypeInfo(HREFTYPE refType, ITypeInfo** typeInfo) override {
    if (typeInfo == nullptr) return E_INVALIDARG;
    *typeInfo = nullptr;
    if (refType >= m_implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *typeInfo = m_implemented[refType].info;
    (*typeInfo)->AddRef();
    return S_OK;
  }

 private:
  // Private, so that an object ends only through Release. A child that a caller still holds
  // outlives its parent.
  ~TypeInfo() {
    for (const Implemented& implemented : m_implemented) implemented.info->Release();
  }

  // Starts at one: the creator owns the first reference and passes it on, to Implement or to the
  // caller.
  std::atomic<ULONG> m_references{1};
  TYPEATTR m_attr;
  std::vector<Implemented> m_implemented;
};

}  // namespace

HRESULT CreateCoClassTypeInfo(REFCLSID clsid, REFIID defaultInterface, const IID* defaultSource,
                              ITypeInfo** typeInfo) {
  if (typeInfo == nullptr) return E_INVALIDARG;
  *typeInfo = nullptr;
  auto* coclass = new (std::nothrow) TypeInfo(clsid, TKIND_COCLASS);
  if (coclass == nullptr) return E_OUTOFMEMORY;
  auto* primary = new (std::nothrow) TypeInfo(defaultInterface, TKIND_INTERFACE);
  bool made = primary != nullptr && coclass->Implement(primary, IMPLTYPEFLAG_FDEFAULT);
  if (made && defaultSource != nullptr) {
    auto* source = new (std::nothrow) TypeInfo(*defaultSource, TKIND_DISPATCH);
    made = source != nullptr &&
           coclass->Implement(source, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  }
  if (!made) {
    // Drops the only reference; the destructor then releases a primary that was already attached.
    coclass->Release();
    return E_OUTOFMEMORY;
  }
  *typeInfo = coclass;
  return S_OK;
}
