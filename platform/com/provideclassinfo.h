// Class information of COM objects: GetClassInfo gives the type information of the
// object's coclass (its default interface and, for an object with events, its default source
// interface), made on the first request and kept for the life of the module;
// IProvideClassInfo2 names the default source interface too.
#pragma once

#include "platform/com/connectionpoint.h"
#include "platform/oleaut/typeinfo.h"

template <const CLSID* kClsid, const IID* kDefault, const IID* kSource = nullptr>
HRESULT GetCoClassInfo(ITypeInfo** typeInfo) {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  // Kept for the life of the module: this reference is never released.
  static ITypeInfo* const kept = [] {
    ITypeInfo* made = nullptr;
    CreateCoClassTypeInfo(*kClsid, *kDefault, kSource, &made);
    return made;
  }();
  if (kept == nullptr) return E_OUTOFMEMORY;
  kept->AddRef();
  *typeInfo = kept;
  return S_OK;
}

template <const CLSID* kClsid, const IID* kDefault>
class IProvideClassInfoImpl : public IProvideClassInfo {
 public:
  HRESULT GetClassInfo(ITypeInfo** typeInfo) override {
    return GetCoClassInfo<kClsid, kDefault>(typeInfo);
  }
};

template <const CLSID* kClsid, const IID* kDefault, const IID* kSourceIid>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  HRESULT GetClassInfo(ITypeInfo** typeInfo) override {
    return GetCoClassInfo<kClsid, kDefault, kSourceIid>(typeInfo);
  }
  // E_POINTER for a null guid; E_INVALIDARG for a kind other than the default source.
  HRESULT GetGUID(DWORD guidKind, GUID* guid) override {
    if (guid == nullptr) return E_POINTER;
    if (guidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = GUID{};
      return E_INVALIDARG;
    }
    *guid = *kSourceIid;
    return S_OK;
  }
};
